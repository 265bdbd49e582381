/*
 * Reads the wall clock once, at construction, and from then on adds elapsed monotonic time to that
 * local time of day, so a later change of the system's clock or UTC offset does not move the tick
 * count.
 */
#include "machine/host/host_clock.h"

#include <ctime>

#include "machine/host/day_ticks.h"
#include "machine/host/waiting.h"

namespace qv {

HostClock::HostClock()
{
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    start_us_ = monotonic_us();
    tm local{};
    time_t seconds = wall.tv_sec;
    localtime_r(&seconds, &local);
    start_of_day_us_ = us_since_local_midnight(wall.tv_sec, wall.tv_nsec / 1000, local.tm_gmtoff);
}

uint64_t HostClock::now_us()
{
    return monotonic_us();
}

uint32_t HostClock::ticks()
{
    return bios_ticks_after_midnight(start_of_day_us_ + (monotonic_us() - start_us_));
}

void HostClock::nap_until(uint64_t t_us)
{
    // A t_us of 2,500,000 becomes 2 s and 500,000,000 ns, on the same monotonic clock as now_us.
    const timespec until{static_cast<time_t>(t_us / 1'000'000), static_cast<long>(t_us % 1'000'000) * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

uint64_t HostClock::next_tick_us()
{
    const uint64_t now = monotonic_us();
    return now + us_to_next_tick(start_of_day_us_ + (now - start_us_));
}

}  // namespace qv
