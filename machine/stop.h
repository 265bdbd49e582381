#pragma once
// A request to end the program: an exit signal, or a terminal that has
// hung up. From then on every wait returns at once, no bus slot starts,
// nothing more is shown and the loops return to the entry point, which
// closes everything as after a quit and ends with 128 + the signal.

namespace qv {

// Async-signal-safe; only the first request counts.
void request_stop(int signal) noexcept;

bool stopping() noexcept;

// The signal of the request, 0 while there is none.
int stop_signal() noexcept;

// Forgets the request (a test that runs the program again).
void clear_stop() noexcept;

}  // namespace qv
