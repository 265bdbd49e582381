#include "ctl/base/stop_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "machine/signal_sets.h"

namespace qv::ctl {
namespace {

volatile std::sig_atomic_t pending = 0;
int pipe_fds[2] = {-1, -1};
int watched_output = -1;

void wake()
{
    if (pipe_fds[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], &byte, 1);
        errno = saved;
    }
}

void on_stop(int sig)
{
    if (pending == 0)
        pending = sig;
    wake();
}

}  // namespace

void install_stop_signals()
{
    if (pipe_fds[0] < 0 && ::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipe_fds[0] = pipe_fds[1] = -1;
    // A reader that goes away (head) shows as EPIPE, and a file past
    // `ulimit -f` as EFBIG: each write says so, and the command ends on a
    // whole row.
    take_exit_signals(on_stop);
}

int stop_signal()
{
    return pending;
}

int stop_fd()
{
    return pipe_fds[0];
}

void output_closed()
{
    if (pending == 0)
        pending = SIGPIPE;
    wake();
}

bool closed_output(int err)
{
    if (err != EPIPE)
        return false;
    output_closed();
    return true;
}

void watch_output(int fd)
{
    struct stat st {};
    watched_output = ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) ? fd : -1;
}

int watched_output_fd()
{
    return watched_output;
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
