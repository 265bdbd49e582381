/*
 * Keeps the first stop signal's number in one volatile sig_atomic_t, which a signal handler may
 * set while loops poll.
 */
#include "machine/stop.h"

#include <csignal>

namespace qv {
namespace {

volatile std::sig_atomic_t requested = 0;

}  // namespace

void request_stop(int signal) noexcept
{
    if (requested == 0)
        requested = signal;
}

bool stopping() noexcept
{
    return requested != 0;
}

int stop_signal() noexcept
{
    return requested;
}

void clear_stop() noexcept
{
    requested = 0;
}

}  // namespace qv
