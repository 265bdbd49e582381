#pragma once
// The clock of a real run: monotonic microseconds, and the BIOS tick count
// from local midnight, fixed once at start so that a tick read is a
// clock_gettime and some arithmetic.

#include <cstdint>

#include "machine/backend.h"
#include "machine/wait_sources.h"

namespace qv {

class RealClock final : public Clock {
public:
    // `waits` are served while the clock sleeps.
    explicit RealClock(const WaitSources& waits);
    uint64_t now_us() override;
    uint32_t ticks() override;
    // Sleeps, serving signals and wait sources, until `t_us` has come or the
    // program is to stop.
    void sleep_until(uint64_t t_us) override;

private:
    const WaitSources& waits_;
    uint64_t start_us_;           // monotonic time at start
    uint64_t start_of_day_us_;    // local time of day at start
};

}  // namespace qv
