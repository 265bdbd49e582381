#pragma once
// Every signal whose default action ends the process and that is no crash
// (Ctrl-C, SIGTERM, SIGHUP, SIGUSR1, the real-time signals, ...) asks the
// companion to stop: the handler only notes the signal and makes a
// descriptor readable, so that a wait ends at once while a bus transaction
// under way is always finished; the command then gives the bench back and
// ends by that signal. Hence a flag of its own: a request to stop in
// machine/stop.h cuts the link's slots and pauses short, as the full-screen
// program wants.
//
// A reader of standard output that went away asks the same, as SIGPIPE
// would: every command ends quietly by SIGPIPE, as the shell's own tools do.

namespace qv::ctl {

void install_stop_signals();

// The signal that asked to stop, 0 while none did.
int stop_signal();

// Readable once a stop was asked for; -1 before the handlers are installed.
int stop_fd();

// The output's reader is gone: a stop by SIGPIPE.
void output_closed();
// After a failed write with `err`: true, and a stop by SIGPIPE, when the
// reader went away (EPIPE).
bool closed_output(int err);

// Waits watch `fd` (a pipe or a socket; anything else is not watched) for
// its reader going away, so a command that waits between writes sees it
// at once rather than at its next write.
void watch_output(int fd);
int watched_output_fd();   // -1: none

// Ends the process by `sig`, its default action restored, so that the shell
// or the service manager that started it sees the signal.
[[noreturn]] void end_by_signal(int sig);

}  // namespace qv::ctl
