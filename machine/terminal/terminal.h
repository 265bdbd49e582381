#pragma once
// What the entry point needs to run on a real terminal: the clock, the
// terminal, the tone backend, and the ways out.
//
//     if (!stdio_is_terminal()) return refuse_non_terminal();
//     ToneChoice tone = make_tone(std::getenv("QV7734_TONE"));
//     if (!tone.tone) { std::fprintf(stderr, "%s\n", tone.error.c_str()); return 2; }
//     install_signal_handlers();
//     Machine& m = machine();
//     RealClock clock(m.waits);
//     CursesTerminal terminal(m.waits);
//     if (auto error = terminal.init()) { std::fprintf(stderr, "%s\n", error->c_str()); return 2; }
//     m.clock = &clock; m.terminal = &terminal; m.tone = tone.tone.get();
//     int status = qv::main(argc, argv);
//     if (stopping()) status = 128 + stop_signal();
//     shutdown_terminal();
//     return status;

#include "machine/terminal/curses_terminal.h"
#include "machine/terminal/real_clock.h"
#include "machine/terminal/signals.h"
#include "machine/terminal/tone_choice.h"

namespace qv {

// Both standard input and standard output are terminals.
bool stdio_is_terminal();

// Says on standard error which of them is not a terminal; returns the exit status 2.
int refuse_non_terminal();

}  // namespace qv
