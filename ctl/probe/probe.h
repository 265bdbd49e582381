#pragma once
// qv7734ctl probe: what the link sees of the adapter on the selected port.
// For a while it performs slots of each kind through register reads and
// their closing resets (never a write, never the mode train) and reports
// what one port access costs, how long the adapter takes to answer a strobe
// and holds its handshake, by slot kind, how many handshakes came and went
// between two looks, how many deadlines were renewed, the reset verdicts,
// and whether the program can follow this adapter on this port.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ctl/session/output.h"

namespace qv::ctl {

// Microseconds as the link measured them: the smallest, the median, the
// largest; nothing measured when `count` is 0.
struct Spread {
    size_t count = 0;
    uint64_t min = 0, median = 0, max = 0;
};
Spread spread_of(std::vector<uint64_t> values);

// What one port access costs, from the times of batches of accesses (ns
// per access each): a low percentile, as a batch that ran while another
// program had the processor only ever comes out slower.
double typical_access_ns(std::vector<double> batches);

struct SlotTimes {
    size_t slots = 0;
    Spread take_us;        // strobe to the look that saw the line low
    Spread handshake_us;   // that look to the one that saw it released
    size_t missed = 0;     // handshakes that may have come and gone between two looks
};

struct ProbeReport {
    int port = 1;
    uint16_t base = 0;                    // 0 for GPIO lines, which have none
    std::string name = "LPT1 0x378";      // as every message names the port
    std::string kind = "sim";             // as detect gives it
    std::string device = "0x378";
    double seconds = 0;
    double access_ns = 0;                 // one status read
    std::array<SlotTimes, 4> kinds{};     // by SlotKind
    size_t resets_answered = 0, resets_unanswered = 0;
    size_t deadlines_renewed = 0;
    size_t reads = 0;                     // register reads the part answered
    size_t set_point_disagreements = 0;   // TH or TL read unlike its first read
    bool follows = false;
    std::string verdict;                  // one line: what the program makes of it, and what to change
};

// Judges what was measured: `follows` and the verdict.
void judge(ProbeReport& r);

std::string probe_text(const ProbeReport& r);
std::string probe_json(const ProbeReport& r);

// The probe on the selected port for `seconds`, printed; 0 when the
// program can follow the adapter, 3 otherwise.
int run_probe(const Output& o, double seconds);

}  // namespace qv::ctl
