#include <gtest/gtest.h>

#include "machine/host/day_ticks.h"
#include "machine/ticks.h"

namespace qv {
namespace {

// The count worked out the slow way: us * numerator as a 128-bit number in
// two halves, divided bit by bit (32-bit boards have no 128-bit integer).
uint32_t reference_ticks(uint64_t us)
{
    const uint64_t n = tick_numerator;  // below 2^32
    const uint64_t low = (us & 0xFFFF'FFFF) * n;
    const uint64_t mid = (us >> 32) * n + (low >> 32);
    const uint64_t product[2] = {mid >> 32, (mid << 32) | (low & 0xFFFF'FFFF)};
    const uint64_t divisor = tick_denominator * 1'000'000;
    uint64_t quotient_mod = 0, remainder = 0;  // the quotient kept modulo a day's ticks
    for (int bit = 127; bit >= 0; --bit) {
        remainder = remainder << 1 | (product[bit < 64 ? 1 : 0] >> (bit % 64) & 1);
        quotient_mod = quotient_mod * 2 % ticks_per_day;
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient_mod = (quotient_mod + 1) % ticks_per_day;
        }
    }
    return static_cast<uint32_t>(quotient_mod);
}

TEST(DayTicks, TimeOfDayFromTheEpochAndTheZone)
{
    constexpr int64_t day = 86'400;
    constexpr int64_t some_midnight_utc = 20'000 * day;
    EXPECT_EQ(us_since_local_midnight(some_midnight_utc, 0, 0), 0u);
    EXPECT_EQ(us_since_local_midnight(some_midnight_utc + 3661, 250'000, 0), 3'661'250'000u);
    // 23:30 UTC is 00:30 an hour east, and 22:30 five hours west.
    EXPECT_EQ(us_since_local_midnight(some_midnight_utc - 1800, 0, 3600), 1'800'000'000u);
    EXPECT_EQ(us_since_local_midnight(some_midnight_utc - 1800, 0, -5 * 3600), (day - 1800 - 5 * 3600) * 1'000'000u);
    // Before the epoch the day still starts at local midnight.
    EXPECT_EQ(us_since_local_midnight(-1, 0, 0), (day - 1) * 1'000'000u);
}

struct TickCase {
    int line;
    uint64_t us;
    uint32_t ticks;
};

TEST(DayTicks, CountAtKnownTimes)
{
    const TickCase cases[] = {
        {__LINE__, 0, 0},
        {__LINE__, us_of_tick(1) - 1, 0},
        {__LINE__, us_of_tick(1), 1},
        {__LINE__, 3'600'000'000, 65'543},               // 01:00
        {__LINE__, 43'200'000'000, 786'521},             // noon
        {__LINE__, us_of_tick(ticks_per_day) - 1, ticks_per_day - 1},
        {__LINE__, us_of_tick(ticks_per_day), 0},        // the count's own midnight
        {__LINE__, us_per_day, 2},                       // and it counts on, without a jump back
        {__LINE__, us_of_tick(ticks_per_day + 65'535), 65'535},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        EXPECT_EQ(bios_ticks_after_midnight(c.us), c.ticks);
    }
}

TEST(DayTicks, LongRunsNeitherOverflowNorDrift)
{
    // 64-bit us * 1,193,182 would overflow after about 179 days.
    for (uint64_t days : {1u, 178u, 180u, 365u, 3650u}) {
        for (uint64_t offset : {0ull, 1ull, 54'925ull, 43'200'000'000ull, 86'399'999'999ull}) {
            uint64_t us = days * us_per_day + offset;
            EXPECT_EQ(bios_ticks_after_midnight(us), reference_ticks(us)) << days << " days + " << offset << " us";
        }
    }
}

TEST(DayTicks, OnlyStepsOfOneAndTheWrap)
{
    uint64_t from = us_of_tick(ticks_per_day - 5);
    uint32_t last = bios_ticks_after_midnight(from);
    for (uint64_t us = from; us < from + 600'000; us += 997) {
        uint32_t now = bios_ticks_after_midnight(us);
        if (now != last) {
            EXPECT_TRUE(now == last + 1 || (last == ticks_per_day - 1 && now == 0)) << last << " -> " << now;
        }
        last = now;
    }
    EXPECT_LT(last, 10u);
}

}  // namespace
}  // namespace qv
