#include "ctl/session/ctl_clock.h"

#include <poll.h>

#include <ctime>
#include <vector>

#include "ctl/base/stop_signals.h"
#include "machine/machine.h"

namespace qv::ctl {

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
        if (stoppable && stop_signal() != 0)
            return false;
        const uint64_t now = now_us();
        if (now >= t_us)
            return true;
        // A copy: a service may change the list.
        const std::vector<WaitSource> sources = machine().waits.list;
        std::vector<pollfd> fds;
        // Once a stop has come its descriptor stays readable: only a wait
        // that ends on it may watch it.
        fds.push_back(pollfd{stoppable ? stop_fd() : -1, POLLIN, 0});
        // A pipe's write end shows POLLERR once its reader has gone.
        fds.push_back(pollfd{stoppable ? watched_output_fd() : -1, 0, 0});
        for (const WaitSource& s : sources)
            fds.push_back(pollfd{s.fd, POLLIN, 0});
        const uint64_t left = t_us - now;
        const timespec timeout{static_cast<time_t>(left / 1'000'000), static_cast<long>(left % 1'000'000) * 1000};
        if (ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0)
            continue;
        if (fds[1].revents & POLLERR)
            output_closed();
        for (size_t i = 0; i < sources.size(); ++i)
            if ((fds[2 + i].revents & (POLLIN | POLLHUP)) && sources[i].service)
                sources[i].service(sources[i].context);
    }
}

}  // namespace qv::ctl
