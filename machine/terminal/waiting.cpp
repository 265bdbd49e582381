/*
 * Blocks on one descriptor until it is readable, hangs up, reaches its deadline or the program is
 * told to stop. Meanwhile it serves signals and the machine's other wait sources, each pass
 * starting again from signals, stop flag, source list and deadline.
 */
#include "machine/terminal/waiting.h"

#include <poll.h>

#include <array>
#include <ctime>

#include "machine/machine.h"
#include "machine/stop.h"
#include "machine/terminal/signals.h"

namespace qv {

uint64_t monotonic_us()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

WaitResult wait_for(int fd, std::optional<uint64_t> deadline_us)
{
    for (;;) {
        service_signals();
        if (stopping())
            return WaitResult::stopped;
        std::array<pollfd, 2 + WaitSources::capacity> fds{};
        nfds_t n = 0;
        // Slot 0 is the caller's descriptor and slot 1 the signal pipe, so source i sits at 2 + i
        // below.
        fds[n++] = pollfd{fd, POLLIN, 0};
        fds[n++] = pollfd{signal_pipe_fd(), POLLIN, 0};
        // A copy: a service may change the list.
        WaitSources sources = machine().waits;
        for (int i = 0; i < sources.count; ++i)
            fds[n++] = pollfd{sources.list[i].fd, POLLIN, 0};

        timespec timeout{};
        timespec* limit = nullptr;
        if (deadline_us) {
            uint64_t now = monotonic_us();
            if (now >= *deadline_us)
                return WaitResult::timed_out;
            uint64_t left = *deadline_us - now;
            timeout.tv_sec = static_cast<time_t>(left / 1'000'000);
            // With 2,500,000 us left this gives 2 s and 500,000,000 ns.
            timeout.tv_nsec = static_cast<long>(left % 1'000'000) * 1000;
            limit = &timeout;
        }
        // A descriptor of -1 is skipped by ppoll.
        int ready = ppoll(fds.data(), n, limit, nullptr);
        if (ready <= 0)
            continue;  // interrupted or timed out: the loop head decides
        // Tested before the hangup bits, so that input still queued when the other end closes is
        // read first.
        if (fds[0].revents & POLLIN)
            return WaitResult::readable;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return WaitResult::hangup;
        // The signal pipe needs no case here: its wakeup leads back to service_signals() at the
        // loop head.
        for (int i = 0; i < sources.count; ++i) {
            const WaitSource& s = sources.list[i];
            if ((fds[2 + i].revents & (POLLIN | POLLHUP)) && s.service)
                s.service(s.context);
        }
    }
}

}  // namespace qv
