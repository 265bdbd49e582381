/*
 * Keeps time from the monotonic clock and derives the tick count from a single look at the wall
 * clock. Both public waits end in wait(), which sleeps in ppoll and runs the machine's wait
 * sources as they become ready, then works out the remaining time afresh. Only wait_until heeds a
 * stop.
 */
#include "ctl/ctl_clock.h"

#include <poll.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "ctl/stop_signals.h"
#include "machine/machine.h"
#include "machine/terminal/day_ticks.h"

namespace qv::ctl {
namespace {

uint64_t monotonic()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Fractions of a microsecond are dropped: 2 s and 1999 ns give 2000001.
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

}  // namespace

// The wall clock and UTC offset are read only here. ticks() adds monotonic time to them, so
// setting the system clock later does not make the ticks jump.
CtlClock::CtlClock() : start_us_(monotonic())
{
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local{};
    const time_t seconds = wall.tv_sec;
    localtime_r(&seconds, &local);
    start_of_day_us_ = us_since_local_midnight(wall.tv_sec, wall.tv_nsec / 1000, local.tm_gmtoff);
}

uint64_t CtlClock::now_us()
{
    return monotonic();
}

uint32_t CtlClock::ticks()
{
    return bios_ticks_after_midnight(start_of_day_us_ + (monotonic() - start_us_));
}

void CtlClock::sleep_until(uint64_t t_us)
{
    wait(t_us, false);
}

bool CtlClock::wait_until(uint64_t t_us)
{
    return wait(t_us, true);
}

bool CtlClock::wait(uint64_t t_us, bool stoppable)
{
    for (;;) {
        // Tested before the deadline, so a stop wins even when the time is already up.
        if (stoppable && stop_signal() != 0)
            return false;
        const uint64_t now = monotonic();
        if (now >= t_us)
            return true;
        // A copy: a service may change the list.
        const std::vector<WaitSource> sources = machine().waits.list;
        // Entry 0 belongs to the stop, and a descriptor of -1 there makes ppoll ignore it. Source
        // i is therefore entry i + 1.
        std::vector<pollfd> fds;
        // Once a stop has come its descriptor stays readable: only a wait
        // that ends on it may watch it.
        fds.push_back(pollfd{stoppable ? stop_fd() : -1, POLLIN, 0});
        for (const WaitSource& s : sources)
            fds.push_back(pollfd{s.fd, POLLIN, 0});
        // Cannot wrap, since now is below t_us here. 2500000 µs left become 2 s and 500000000 ns.
        const uint64_t left = t_us - now;
        const timespec timeout{static_cast<time_t>(left / 1'000'000), static_cast<long>(left % 1'000'000) * 1000};
        // A timeout and an interrupting signal both go back to the top, where the stop and the
        // deadline are looked at again.
        if (ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0)
            continue;
        // POLLHUP counts too, so a source whose other end has closed is still served.
        for (size_t i = 0; i < sources.size(); ++i)
            if ((fds[1 + i].revents & (POLLIN | POLLHUP)) && sources[i].service)
                sources[i].service(sources[i].context);
    }
}

}  // namespace qv::ctl
