#pragma once
// What serve reads from the part on one port: a feed that a lab alerts on,
// so every value in it must be live and right.
//
// Live: a part that is not converting holds its last conversion for ever,
// and a part put back in its socket wakes idle. So the feed sends START at
// its first reading, at the first one after a reading the part did not
// answer, and again once a conversion's time has passed since the last
// START (a part pulled and put back between two readings is never seen
// away). With ONESHOT set, every reading starts a conversion and reads the
// temperature once DONE shows it done. A feed told not to start leaves
// the part alone: its temperature is then the part's last conversion.
//
// Right: on a noisy line two reads that agree are not enough. A register
// is read until one value leads every other by `new_lead` reads, or by
// `kept_lead` when it is the value taken last time; until a new value
// leads so far, the one taken before is served (a part away and back
// starts afresh). Reads that disagree with the value taken are counted.

#include <array>
#include <cstdint>
#include <optional>

#include "ctl/log/log_rows.h"

namespace qv::ctl {

class PartFeed {
public:
    static constexpr int new_lead = 8;
    static constexpr int kept_lead = 2;
    static constexpr int most_reads = 64;   // a register that leads no value by then keeps the one before

    PartFeed(int port, bool keep_converting);

    // One reading of the part (it selects the port): a lost row when the
    // part did not answer, or when a register has no value taken yet.
    LogRow read();

    int port() const { return port_; }
    // Reads that disagreed with the value taken, since the feed began.
    uint64_t disagreements() const { return disagreements_; }

private:
    enum class Outcome { taken, unsettled, unanswered };
    Outcome settle(int reg);
    void keep_converting(int config);
    std::optional<int> config_now();

    int port_;
    bool keep_converting_;
    bool away_ = true;               // the last reading was not answered (or there was none)
    std::optional<uint64_t> last_start_us_;
    std::array<std::optional<int>, 4> taken_{};   // by register selector
    uint64_t disagreements_ = 0;
};

}  // namespace qv::ctl
