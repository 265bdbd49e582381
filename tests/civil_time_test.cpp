/*
 * Checks the conversion between seconds counted from 1970 and calendar fields, in both directions
 * over one shared table. Two further tests cover input with no counterpart on the other side,
 * where the conversions must return an empty optional.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "machine/civil_time.h"

namespace qv {

// Sits in qv itself, not in the unnamed namespace, because argument-dependent lookup must find it
// when GoogleTest prints a CivilTime.
std::ostream& operator<<(std::ostream& os, const CivilTime& t)
{
    return os << t.year << '-' << t.month << '-' << t.day << ' ' << t.hour << ':' << t.minute << ':' << t.second;
}

namespace {

struct CivilCase {
    int line;
    int64_t seconds;
    CivilTime time;
};

const CivilCase civil_cases[] = {
    {__LINE__, 0, {1970, 1, 1, 0, 0, 0}},
    {__LINE__, -1, {1969, 12, 31, 23, 59, 59}},
    {__LINE__, 951'782'400, {2000, 2, 29, 0, 0, 0}},
    // The last second of a 32-bit time_t, the next, and the years after it.
    {__LINE__, 2'147'483'647, {2038, 1, 19, 3, 14, 7}},
    {__LINE__, 2'147'483'648, {2038, 1, 19, 3, 14, 8}},
    {__LINE__, 2'214'172'799, {2040, 2, 29, 23, 59, 59}},
    {__LINE__, 4'107'542'400, {2100, 3, 1, 0, 0, 0}},  // 2100 has no 29 February
    {__LINE__, -2'208'988'800, {1900, 1, 1, 0, 0, 0}},
};

TEST(CivilTime, SecondsAndDatesBothWays)
{
    for (const CivilCase& c : civil_cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(civil_from_seconds(c.seconds), c.time);
        EXPECT_EQ(seconds_from_civil(c.time), c.seconds);
    }
}

TEST(CivilTime, TimesThatDoNotExistHaveNoSeconds)
{
    // Each entry has one field just out of range. 2100 divides by 100 but not by 400, so its
    // February ends on the 28th.
    for (const CivilTime& t : {CivilTime{2039, 2, 29, 0, 0, 0}, CivilTime{2100, 2, 29, 0, 0, 0},
                               CivilTime{2026, 4, 31, 0, 0, 0}, CivilTime{2026, 13, 1, 0, 0, 0},
                               CivilTime{2026, 0, 1, 0, 0, 0}, CivilTime{2026, 1, 0, 0, 0, 0},
                               CivilTime{2026, 1, 1, 24, 0, 0}, CivilTime{2026, 1, 1, 0, 60, 0},
                               CivilTime{2026, 1, 1, 0, 0, 60}}) {
        SCOPED_TRACE(testing::PrintToString(t));
        EXPECT_FALSE(seconds_from_civil(t).has_value());
    }
}

TEST(CivilTime, YearsBeyondTheCalendarHaveNoDate)
{
    // At either extreme the year runs to about 292 billion, so the result must be empty.
    EXPECT_FALSE(civil_from_seconds(INT64_MAX).has_value());
    EXPECT_FALSE(civil_from_seconds(INT64_MIN).has_value());
}

}  // namespace
}  // namespace qv
