#include "ctl/base/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace qv::ctl {
namespace {

volatile std::sig_atomic_t pending = 0;
int pipe_fds[2] = {-1, -1};

void on_stop(int sig)
{
    if (pending == 0)
        pending = sig;
    if (pipe_fds[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], &byte, 1);
        errno = saved;
    }
}

}  // namespace

void install_stop_signals()
{
    if (pipe_fds[0] < 0 && ::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipe_fds[0] = pipe_fds[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
    // A reader that goes away (head, a closed pipe) shows as a write error.
    std::signal(SIGPIPE, SIG_IGN);
}

int stop_signal()
{
    return pending;
}

int stop_fd()
{
    return pipe_fds[0];
}

void end_by_signal(int sig)
{
    std::fflush(nullptr);
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
    // A signal whose default action does not end the process.
    std::_Exit(128 + sig);
}

}  // namespace qv::ctl
