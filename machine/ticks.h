#pragma once
// The BIOS timer: 1,193,182 / 65,536 ticks per second, counted from local
// midnight and back to 0 after 1,573,040 ticks.

#include <cstdint>

namespace qv {

inline constexpr uint32_t ticks_per_day = 1'573'040;
inline constexpr uint64_t tick_numerator = 1'193'182;   // ticks = us * num / (den * 1e6)
inline constexpr uint64_t tick_denominator = 65'536;

// Whole ticks in a span of microseconds.
constexpr uint64_t ticks_in_us(uint64_t us)
{
    return us * tick_numerator / (tick_denominator * 1'000'000);
}

// Microseconds from 0 until tick n begins (rounded up).
constexpr uint64_t us_of_tick(uint64_t n)
{
    return (n * tick_denominator * 1'000'000 + tick_numerator - 1) / tick_numerator;
}

}  // namespace qv
