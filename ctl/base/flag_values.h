#pragma once
// The checks of the flags' values, and the strict number reading they share:
// a decimal number as a whole word, finite, nothing before or after it.

#include <optional>
#include <string>
#include <string_view>

namespace qv::ctl {

std::optional<double> finite_number(std::string_view text);
std::optional<long long> whole_number(std::string_view text);

// The longest a run may be asked to take, in seconds (some thirty years).
inline constexpr double longest_s = 1e9;

std::optional<std::string> seconds_from_a_tenth(std::string_view text);
std::optional<std::string> seconds_above_zero(std::string_view text);
std::optional<std::string> count_above_zero(std::string_view text);
std::optional<std::string> temperature_limit(std::string_view text);
std::optional<std::string> log_format(std::string_view text);
std::optional<std::string> file_name(std::string_view text);
std::optional<std::string> port_number(std::string_view text);

}  // namespace qv::ctl
