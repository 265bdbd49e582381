#pragma once
// The checks of the flags' values, each of which also reads the value into
// its type once, and the strict number reading they share: a decimal number
// as a whole word, finite, nothing before or after it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ctl/base/port_list.h"
#include "machine/result.h"

namespace qv::ctl {

// A flag's value as the parser keeps it: a switch is on, a number or a time
// is a number, --port its list of ports, anything else its text.
using FlagValue = std::variant<bool, long long, double, std::string, PortList>;

// What a flag's value must be: the value read, or the complaint when it is
// not good (the parser adds the value itself after it).
using ValueCheck = Result<FlagValue> (*)(std::string_view text);

std::optional<double> finite_number(std::string_view text);
std::optional<long long> whole_number(std::string_view text);

// The longest a run may be asked to take, in seconds (some thirty years).
inline constexpr double longest_s = 1e9;

Result<FlagValue> seconds_from_a_tenth(std::string_view text);   // double
Result<FlagValue> seconds_above_zero(std::string_view text);     // double
Result<FlagValue> count_above_zero(std::string_view text);       // long long
Result<FlagValue> temperature_limit(std::string_view text);      // double
Result<FlagValue> log_format(std::string_view text);             // "csv" or "jsonl"
Result<FlagValue> file_name(std::string_view text);              // the name
Result<FlagValue> port_number(std::string_view text);            // PortList

}  // namespace qv::ctl
