// The entry point on a real terminal: reads the configuration, builds the
// bench, takes over the terminal, runs the program and gives everything back.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/startup.h"
#include "control/usage.h"
#include "machine/hw/real_ports.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "machine/stop.h"
#include "machine/terminal/terminal.h"
#include "machine/trace/bus_trace.h"
#include "machine/version.h"

int main(int argc, char** argv)
{
    using namespace qv;

    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        std::string ports = describe_ports(real_ports().machine_ports());
        std::fputs(usage_text("  " + ports).c_str(), stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("qv7734 " QV7734_VERSION);
        return 0;
    }

    auto fail = [](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    };

    const Bench::Getenv getenv = [](const char* name) { return std::getenv(name); };
    Machine& m = machine();
    RealClock clock(m.waits);
    Bench bench;
    if (auto error = bench.configure(getenv, clock))
        return fail(*error);
    ToneChoice tone = make_tone(std::getenv("QV7734_TONE"));
    if (!tone.tone)
        return fail(tone.error);
    if (auto error = bench.open_trace(getenv))
        return fail(*error);
    if (!stdio_is_terminal())
        return refuse_non_terminal();

    install_signal_handlers();
    set_crash_flush(&BusTrace::flush_from_signal);
    CursesTerminal terminal(m.waits);
    if (auto error = terminal.init())
        return fail(*error);

    m.clock = &clock;
    m.terminal = &terminal;
    m.waits.add(terminal.input_source());
    m.tone = tone.tone.get();
    bench.install(m);

    int status = qv::main(argc, argv);
    // Ended by a signal or a hang-up: the same way out as a quit, with the
    // status of the signal.
    if (stopping())
        status = 128 + stop_signal();

    m.waits.remove(STDIN_FILENO);
    shutdown_terminal();
    if (auto error = bench.close())
        return fail(*error);
    return status;
}
