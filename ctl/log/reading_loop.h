#pragma once
// The readings that log and serve are made of: temp, TH, TL and config of
// each port, every S seconds. Reading k is due at start + k x S, so the
// readings keep their schedule however long each takes; one that overruns
// the interval (a part that does not answer costs up to 0.2 s) lets the due
// times it overran pass. A port with no part on it, or none in the BIOS
// table, gives a lost row and the others go on; a port that loses its rows
// has its device opened again, at most once a second, so that a port or
// chip plugged back in is read again.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ctl/log/log_rows.h"
#include "ctl/session/ctl_clock.h"

namespace qv::ctl {

// One row's reading of the part on LPT `port`: temp, TH, TL and config,
// each read until two reads agree, or a lost row. Selects the port.
LogRow read_log_row(int port);

class ReadingLoop {
public:
    // Gets the rows of one due time, one per port in the order asked; false
    // ends the loop.
    using Take = std::function<bool(const std::vector<LogRow>& rows)>;
    // One port's reading, as read_log_row makes it.
    using Read = std::function<LogRow(int port)>;

    ReadingLoop(CtlClock& clock, std::vector<int> ports, double interval_s, Read read = read_log_row);

    // The rows due within this many seconds of the first, and no more.
    void set_duration(double seconds);

    // Reads at every due time until `take` says no, the duration is over or
    // a stop is asked for (the reading under way is finished first).
    void run(const Take& take);

private:
    CtlClock& clock_;
    std::vector<int> ports_;
    Read read_;
    uint64_t interval_us_;
    uint64_t duration_us_ = 0;   // 0: none set
};

}  // namespace qv::ctl
