/*
 * Splits a signed count of seconds into whole days and a time of day, and lets std::chrono turn
 * the day number into a calendar date; the way back checks the fields first and then adds the same
 * parts up.
 */
#include "machine/civil_time.h"

#include <chrono>

namespace qv {

namespace {

constexpr int64_t seconds_per_day = 86'400;

}  // namespace

std::optional<CivilTime> civil_from_seconds(int64_t seconds)
{
    using namespace std::chrono;
    int64_t days = seconds / seconds_per_day;
    int64_t rest = seconds % seconds_per_day;
    // Division truncates toward zero, so a time before 1970 leaves a negative rest: -1 gives day
    // 0, rest -1, and becomes day -1, rest 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += seconds_per_day;
        --days;
    }
    // std::chrono::year holds -32767 to 32767.
    constexpr int64_t limit = 365LL * 32'000;
    if (days > limit || days < -limit)
        return std::nullopt;
    const year_month_day date{sys_days{std::chrono::days{days}}};
    return CivilTime{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(rest / 3600),
                     static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

std::optional<int64_t> seconds_from_civil(const CivilTime& t)
{
    using namespace std::chrono;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59 || t.year < -32'000 || t.year > 32'000)
        return std::nullopt;
    const year_month_day date{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
    // Day 31 passes the range check in any month; without this test sys_days would carry 31
    // February over into March.
    if (!date.ok())
        return std::nullopt;
    const int64_t days = sys_days{date}.time_since_epoch().count();
    return days * seconds_per_day + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace qv
