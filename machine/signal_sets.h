#pragma once
// The signals whose default action ends the process, by how both programs
// take them (SIGKILL and SIGSTOP aside, which nothing can catch). The
// real-time signals, SIGRTMIN to SIGRTMAX, are exit signals too; their
// numbers are known only at run time.

#include <csignal>

namespace qv {

// Asks the program to stop: it ends as after a quit, then by the signal.
inline constexpr int exit_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                       SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
// A crash, or a trap a debugger or the kernel raised: what must not be left
// behind is put right with async-signal-safe calls, and the default action
// follows, core dump included.
inline constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
// Ignored: a write to a pipe nobody reads, or beyond the file size limit,
// then fails with EPIPE or EFBIG, which the program reports.
inline constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

// Has `handler` take every exit signal, the real-time ones included, and
// the ignored ones ignored: what both programs do with the signals that
// are no crash.
inline void take_exit_signals(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : exit_signals)
        sigaction(sig, &sa, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        sigaction(sig, &sa, nullptr);
    for (int sig : ignored_signals)
        std::signal(sig, SIG_IGN);
}

}  // namespace qv
