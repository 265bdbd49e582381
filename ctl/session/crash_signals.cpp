#include "ctl/session/crash_signals.h"

#include <csignal>

#include "machine/gpio/gpio_lines.h"
#include "machine/signal_sets.h"
#include "machine/sim/control_pipe.h"
#include "machine/trace/bus_trace.h"

namespace qv::ctl {
namespace {

// Async-signal-safe calls only; the handler was reset on entry, so raising
// the signal again ends the process by it.
void on_crash(int sig)
{
    BusTrace::flush_from_signal();
    GpioLines::release_from_signal();
    ControlPipe::remove_from_signal();
    std::raise(sig);
}

}  // namespace

void install_crash_handlers()
{
    struct sigaction sa {};
    sa.sa_handler = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : crash_signals)
        sigaction(sig, &sa, nullptr);
}

}  // namespace qv::ctl
