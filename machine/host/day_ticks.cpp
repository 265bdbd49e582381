#include "machine/host/day_ticks.h"

#include <algorithm>

#include "machine/ticks.h"

namespace qv {

uint64_t us_since_local_midnight(int64_t epoch_s, int64_t epoch_us_fraction, int64_t utc_offset_s)
{
    constexpr int64_t s_per_day = 86'400;
    int64_t local = (epoch_s + utc_offset_s) % s_per_day;
    if (local < 0)
        local += s_per_day;
    return static_cast<uint64_t>(local) * 1'000'000 + static_cast<uint64_t>(epoch_us_fraction);
}

namespace {

constexpr uint64_t period_us = tick_denominator * 1'000'000;

}  // namespace

uint32_t bios_ticks_after_midnight(uint64_t us)
{
    // us * 1,193,182 / 65,536e6 overflows 64 bits after half a year; split
    // off whole periods of 65,536e6 us first (each exactly 1,193,182 ticks).
    uint64_t periods = us / period_us;
    uint64_t rest = us % period_us;
    uint64_t ticks = (periods % ticks_per_day) * tick_numerator + rest * tick_numerator / period_us;
    return static_cast<uint32_t>(ticks % ticks_per_day);
}

uint64_t us_to_next_tick(uint64_t us)
{
    // Within a period the ticks begin at whole multiples of it divided by
    // 1,193,182, rounded up; the next period begins with a tick of its own.
    const uint64_t rest = us % period_us;
    const uint64_t next = ((rest * tick_numerator / period_us + 1) * period_us + tick_numerator - 1) / tick_numerator;
    return std::min(next, period_us) - rest;
}

}  // namespace qv
