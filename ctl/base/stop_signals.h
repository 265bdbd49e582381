#pragma once
// Ctrl-C, SIGTERM and SIGHUP ask the companion to stop: the handler only
// notes the signal and makes a descriptor readable, so that a wait ends at
// once while a bus transaction under way is always finished. Hence a flag
// of its own: a request to stop in machine/stop.h cuts the link's slots
// and pauses short, as the full-screen program wants.

namespace qv::ctl {

void install_stop_signals();

// The signal that asked to stop, 0 while none did.
int stop_signal();

// Readable once a stop was asked for; -1 before the handlers are installed.
int stop_fd();

// Ends the process by `sig`, its default action restored, so that the shell
// or the service manager that started it sees the signal.
[[noreturn]] void end_by_signal(int sig);

}  // namespace qv::ctl
