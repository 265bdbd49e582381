#pragma once
// What the entry point needs to run on a real terminal: the clock, the
// terminal, the tone backend, and the ways out.
//
//     if (Status s = stdio_is_terminal(); !s) { report(s.error()); return 2; }
//     ToneChoice tone = make_tone(std::getenv("QV7734_TONE"));
//     if (!tone) { report(tone.error()); return 2; }
//     install_signal_handlers();
//     Machine& m = machine();
//     RealClock clock(m.waits);
//     CursesTerminal terminal(m.waits);
//     if (Status s = terminal.init(); !s) { report(s.error()); return 2; }
//     m.clock = &clock; m.terminal = &terminal; m.tone = tone->get();
//     int status = qv::run_polling_loop(argc, argv);
//     if (stopping()) status = 128 + stop_signal();
//     shutdown_terminal();
//     return status;
//
// `report` puts the program's name in front of the message.

#include "machine/host/real_clock.h"
#include "machine/host/signals.h"
#include "machine/result.h"
#include "machine/terminal/curses_terminal.h"
#include "machine/terminal/tone_choice.h"

namespace qv {

// Both standard input and standard output are terminals; an error says
// which of them is not.
Status stdio_is_terminal();

}  // namespace qv
