#pragma once
// The companion's clock: monotonic microseconds and the BIOS tick count of
// the local time of day. Its waits serve the machine's wait sources (the
// simulated bench's control pipe) and end early when a stop is asked for.

#include <cstdint>

#include "machine/backend.h"

namespace qv::ctl {

class CtlClock final : public Clock {
public:
    CtlClock();
    uint64_t now_us() override;
    uint32_t ticks() override;
    // Sleeps until `t_us` whatever arrives: the pauses inside a command
    // (a register's store) are never cut short.
    void sleep_until(uint64_t t_us) override;
    // Sleeps until `t_us` or until a stop is asked for; false on a stop.
    bool wait_until(uint64_t t_us);

private:
    bool wait(uint64_t t_us, bool stoppable);

    uint64_t start_us_;
    uint64_t start_of_day_us_;
};

}  // namespace qv::ctl
