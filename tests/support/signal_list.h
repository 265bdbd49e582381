#pragma once
// The signals whose default action ends the process and that a program can
// catch, as the tests send them: by number, with a name fit for a test's.

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace qv::test {

// Every one but SIGPIPE and SIGXFSZ, which both programs ignore.
inline std::vector<int> ending_signals()
{
    std::vector<int> all{SIGHUP, SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                         SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        all.push_back(sig);
    return all;
}

inline std::string signal_name(int sig)
{
    if (sig >= SIGRTMIN)
        return "RTMIN_" + std::to_string(sig - SIGRTMIN);
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? abbrev : std::to_string(sig);
}

}  // namespace qv::test
