#pragma once
// The clock of a real run: monotonic microseconds, and the BIOS tick count
// from local midnight, fixed once at start so that a tick read is a
// clock_gettime and some arithmetic.

#include <cstdint>

#include "machine/backend.h"

namespace qv {

class RealClock final : public Clock {
public:
    RealClock();
    uint64_t now_us() override;
    uint32_t ticks() override;
    // Sleeps, serving signals and wait sources, until `t_us` has come or the
    // program is to stop.
    void sleep_until(uint64_t t_us) override;

private:
    uint64_t start_us_;           // monotonic time at start
    uint64_t start_of_day_us_;    // local time of day at start
};

}  // namespace qv
