// The entry point on a real terminal: reads the configuration, builds the
// bench, takes over the terminal, runs the program and gives everything back.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "control/polling.h"
#include "control/usage.h"
#include "machine/gpio/gpio_chips.h"
#include "machine/gpio/gpio_lines.h"
#include "machine/hw/real_ports.h"
#include "machine/machine.h"
#include "machine/setup/setup.h"
#include "machine/sim/control_pipe.h"
#include "machine/stop.h"
#include "machine/terminal/terminal.h"
#include "machine/trace/bus_trace.h"
#include "machine/version.h"

int main(int argc, char** argv)
{
    using namespace qv;

    // The one place where the program's name goes in front of a message.
    auto fail = [](const std::string& message) {
        std::fprintf(stderr, "qv7734: %s\n", message.c_str());
        return 2;
    };

    switch (request_of(argc, argv)) {
    case Request::help: {
        std::string ports = describe_ports(real_ports().machine_ports());
        std::string chips = describe_gpio_chips(gpio_chips());
        std::fputs(usage_text("  " + ports, "  " + chips).c_str(), stdout);
        return 0;
    }
    case Request::version:
        std::puts("qv7734 " QV7734_VERSION);
        return 0;
    case Request::bad_option:
        return fail(bad_option_message(argv[1]));
    case Request::run:
        break;
    }

    const Bench::Getenv getenv = [](const char* name) { return std::getenv(name); };
    Machine& m = machine();
    RealClock clock(m.waits);
    Bench bench;
    if (Status s = bench.configure(getenv, clock); !s)
        return fail(s.error());
    ToneChoice tone = make_tone(std::getenv("QV7734_TONE"));
    if (!tone)
        return fail(tone.error());
    if (Status s = stdio_is_terminal(); !s)
        return fail(s.error());

    install_signal_handlers();
    // A crash writes out the trace and leaves no GPIO line driven and no
    // control pipe the bench made.
    set_crash_flush([]() noexcept {
        BusTrace::flush_from_signal();
        GpioLines::release_from_signal();
        ControlPipe::remove_from_signal();
    });
    CursesTerminal terminal(m.waits);
    if (Status s = terminal.init(); !s)
        return fail(s.error());
    // Last, once every check has passed: what a refusal must not leave
    // behind (a pipe created, a trace truncated).
    if (Status s = bench.open_outputs(getenv); !s) {
        shutdown_terminal();
        return fail(s.error());
    }

    m.clock = &clock;
    m.terminal = &terminal;
    m.waits.add(terminal.input_source());
    m.tone = tone->get();
    bench.install(m);

    int status = qv::run_polling_loop(argc, argv);
    // Ended by a signal or a hang-up: the same way out as a quit, with the
    // status of the signal.
    if (stopping())
        status = 128 + stop_signal();

    m.waits.remove(STDIN_FILENO);
    shutdown_terminal();
    // A failed trace write is reported on every way out; the status of a
    // signal stays what it was.
    if (Status s = bench.close(); !s) {
        int failed = fail(s.error());
        return stopping() ? status : failed;
    }
    return status;
}
