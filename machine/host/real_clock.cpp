/*
 * Sleeps by waiting again after each wake-up, until the time is reached or the program is stopped.
 */
#include "machine/host/real_clock.h"

#include "machine/host/waiting.h"

namespace qv {

RealClock::RealClock(const WaitSources& waits) : waits_(waits) {}

void RealClock::sleep_until(uint64_t t_us)
{
    for (;;) {
        WaitResult r = wait_for(-1, t_us, waits_);
        if (r == WaitResult::timed_out || r == WaitResult::stopped)
            return;
    }
}

}  // namespace qv
