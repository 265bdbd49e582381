#pragma once
// The one place where the program blocks: in ppoll() on the signal pipe,
// the machine's wait sources and, when given, one more descriptor. Signals
// and wait sources are served as they come; the wait goes on afterwards,
// unless the program is to stop.

#include <cstdint>
#include <optional>

#include "machine/wait_sources.h"

namespace qv {

uint64_t monotonic_us();

enum class WaitResult { timed_out, readable, hangup, stopped };

// Waits until `fd` (-1 for none) is readable or hung up, or until the
// monotonic time `deadline_us` (none: no limit), serving `sources`
// meanwhile, or until a request to stop comes.
WaitResult wait_for(int fd, std::optional<uint64_t> deadline_us, const WaitSources& sources);

}  // namespace qv
