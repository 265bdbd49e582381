#include "machine/host/waiting.h"

#include <poll.h>

#include <ctime>
#include <vector>

#include "machine/host/signals.h"
#include "machine/stop.h"

namespace qv {

uint64_t monotonic_us()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

WaitResult wait_for(int fd, std::optional<uint64_t> deadline_us, const WaitSources& sources)
{
    std::vector<pollfd> fds;
    std::vector<WaitSource> serving;
    for (;;) {
        service_signals();
        if (stopping())
            return WaitResult::stopped;
        // A copy: a service may change the list. A source on `fd` itself is
        // left out: that descriptor is the caller's to read.
        serving.clear();
        for (const WaitSource& s : sources.list)
            if (fd < 0 || s.fd != fd)
                serving.push_back(s);
        fds.clear();
        fds.push_back(pollfd{fd, POLLIN, 0});
        fds.push_back(pollfd{signal_pipe_fd(), POLLIN, 0});
        for (const WaitSource& s : serving)
            fds.push_back(pollfd{s.fd, POLLIN, 0});

        timespec timeout{};
        timespec* limit = nullptr;
        if (deadline_us) {
            uint64_t now = monotonic_us();
            if (now >= *deadline_us)
                return WaitResult::timed_out;
            uint64_t left = *deadline_us - now;
            timeout.tv_sec = static_cast<time_t>(left / 1'000'000);
            timeout.tv_nsec = static_cast<long>(left % 1'000'000) * 1000;
            limit = &timeout;
        }
        // A descriptor of -1 is skipped by ppoll.
        int ready = ppoll(fds.data(), static_cast<nfds_t>(fds.size()), limit, nullptr);
        if (ready <= 0)
            continue;  // interrupted or timed out: the loop head decides
        if (fds[0].revents & POLLIN)
            return WaitResult::readable;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return WaitResult::hangup;
        for (size_t i = 0; i < serving.size(); ++i) {
            const WaitSource& s = serving[i];
            if ((fds[2 + i].revents & (POLLIN | POLLHUP)) && s.service)
                s.service(s.context);
        }
    }
}

}  // namespace qv
