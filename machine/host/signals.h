#pragma once
// Signals and the way out. Handlers only note what arrived and write a byte
// to a self-pipe: an exit signal becomes a request to stop (machine/stop.h),
// which every wait sees, so the program returns through its loops and ends
// as after a quit. Restoring the terminal is one guard that runs at most
// once, whether the program ends normally, on a signal or on a crash.

#include <termios.h>

#include <string_view>

namespace qv {

// Once, before the terminal is started (so curses installs none of its own).
void install_signal_handlers();

// Readable when a signal has arrived; -1 before the handlers are installed.
int signal_pipe_fd();

// Empties the self-pipe and calls the resize handler on a window change.
void service_signals();
bool resize_pending();

// Restores everything once (speaker off, terminal back), then exits.
[[noreturn]] void leave_program(int status);

// The normal end: restores everything once. Safe to call again.
void shutdown_terminal();

// ---- registration by the backends ----

// `restore` brings the terminal back in the normal way. When the program
// crashes instead, `crash_output` is written as it stands and `modes` (the
// terminal modes from before the terminal was started) are set back, with
// async-signal-safe calls only.
void set_terminal_restore(void (*restore)(), std::string_view crash_output, const termios& modes);

// Called first when the program crashes, to save what a crash would lose
// (the bus trace's buffer); it may use async-signal-safe calls only.
void set_crash_flush(void (*flush)() noexcept);

// The speaker device, silenced on every way out; -1 forgets it.
void set_speaker_fd(int fd);

// Has a suspend (Ctrl-Z) silence the speaker before the handler already in
// place for it (the terminal's, which gives the terminal back and takes it
// again on resume) or the default stop. Call after that handler is set.
void silence_speaker_on_suspend();

// `leaving` is written to the terminal before a suspend, `back` after the
// resume (modes of the terminal's own that curses knows nothing of).
void set_suspend_output(std::string_view leaving, std::string_view back);

// A resume after a suspend redraws the screen, as a window change does.
void redraw_on_resume();

void set_resize_handler(void (*handler)(void* context), void* context);

}  // namespace qv
