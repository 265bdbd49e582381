#pragma once
// The BIOS tick count worked out from the time of day: the count starts at
// local midnight, runs at 1,193,182 / 65,536 per second and goes back to 0
// after 1,573,040 ticks, counting on without a jump however long the
// program runs.

#include <cstdint>

namespace qv {

inline constexpr uint64_t us_per_day = 86'400'000'000;

// Microseconds since local midnight for a clock time given as seconds and
// microseconds since the epoch, `utc_offset_s` east of Greenwich.
uint64_t us_since_local_midnight(int64_t epoch_s, int64_t epoch_us_fraction, int64_t utc_offset_s);

// The count `us` microseconds after a local midnight (any number of days on).
uint32_t bios_ticks_after_midnight(uint64_t us);

// How long from `us` after a local midnight until that count next changes.
uint64_t us_to_next_tick(uint64_t us);

}  // namespace qv
