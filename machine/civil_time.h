#pragma once
// Dates and times of day in UTC for a count of seconds since 1970, and
// back, by the Gregorian calendar of std::chrono rather than the C library's
// time_t, which has 32 bits on some boards and ends in January 2038.

#include <cstdint>
#include <optional>

namespace qv {

struct CivilTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const CivilTime&) const = default;
};

// The date and time `seconds` after 1970-01-01T00:00:00 (before it when
// negative); nothing for a year past what a calendar date holds.
std::optional<CivilTime> civil_from_seconds(int64_t seconds);

// The seconds since 1970 of a date and time; nothing for one that does not
// exist (31 February, 24:00, a 61st second).
std::optional<int64_t> seconds_from_civil(const CivilTime& t);

}  // namespace qv
