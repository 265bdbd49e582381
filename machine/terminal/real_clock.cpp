/*
 * Reads wall and monotonic time together once, then derives ticks from the monotonic time elapsed,
 * so setting the wall clock later does not shift them.
 */
#include "machine/terminal/real_clock.h"

#include <ctime>

#include "machine/terminal/day_ticks.h"
#include "machine/terminal/waiting.h"

namespace qv {

RealClock::RealClock(const WaitSources& waits) : waits_(waits)
{
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    start_us_ = monotonic_us();
    tm local{};
    time_t seconds = wall.tv_sec;
    localtime_r(&seconds, &local);
    start_of_day_us_ = us_since_local_midnight(wall.tv_sec, wall.tv_nsec / 1000, local.tm_gmtoff);
}

uint64_t RealClock::now_us()
{
    return monotonic_us();
}

uint32_t RealClock::ticks()
{
    return bios_ticks_after_midnight(start_of_day_us_ + (monotonic_us() - start_us_));
}

void RealClock::sleep_until(uint64_t t_us)
{
    // Any other result waits again for the same absolute time, so early wakes do not lengthen the
    // sleep.
    for (;;) {
        WaitResult r = wait_for(-1, t_us, waits_);
        if (r == WaitResult::timed_out || r == WaitResult::stopped)
            return;
    }
}

}  // namespace qv
