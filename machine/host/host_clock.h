#pragma once
// The time of a real run: monotonic microseconds, and the BIOS tick count
// from local midnight, fixed once at start so that a tick read is a
// clock_gettime and some arithmetic. Each program's clock adds its waits.

#include <cstdint>

#include "machine/backend.h"

namespace qv {

class HostClock : public Clock {
public:
    HostClock();
    uint64_t now_us() override;
    uint32_t ticks() override;
    // clock_nanosleep to `t_us`; a signal ends it early.
    void nap_until(uint64_t t_us) override;
    uint64_t next_tick_us() override;

private:
    uint64_t start_us_;           // monotonic time at start
    uint64_t start_of_day_us_;    // local time of day at start
};

}  // namespace qv
