#pragma once
// Slot deadlines on the BIOS tick count.
//
// A deadline is the count at the start of a slot plus one, and a wait runs
// out once the count is greater. The count goes back to 0 at midnight, so a
// deadline taken in the last ticks of the day would lie above every count
// that follows. A count below the start count can only mean the day turned
// (or the clock was set back): it is taken as the next day's, one day
// further on, which ends the wait on the same one to two ticks as any
// other; a count that jumps back for another reason ends the wait at once
// rather than never.

#include <cstdint>

#include "machine/ticks.h"

namespace qv {

constexpr bool deadline_passed(uint32_t count, uint32_t deadline)
{
    const uint32_t start = deadline - 1;
    const uint64_t unwrapped = count < start ? uint64_t{count} + ticks_per_day : count;
    return unwrapped > deadline;
}

}  // namespace qv
