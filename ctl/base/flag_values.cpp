#include "ctl/base/flag_values.h"

#include <cmath>
#include <optional>

#include "machine/text.h"

namespace qv::ctl {

std::optional<double> finite_number(std::string_view text)
{
    const std::optional<double> v = whole_word_number<double>(text, std::chars_format::general);
    // "inf", "nan" and 1e309 are not numbers a limit or a time can be.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

std::optional<long long> whole_number(std::string_view text)
{
    return whole_word_number<long long>(text);
}

Result<FlagValue> seconds_from_a_tenth(std::string_view text)
{
    const std::optional<double> v = finite_number(text);
    if (v && *v >= 0.1 && *v <= longest_s)
        return FlagValue{*v};
    return Error{"not a number of seconds from 0.1 to 1000000000"};
}

Result<FlagValue> seconds_above_zero(std::string_view text)
{
    const std::optional<double> v = finite_number(text);
    if (v && *v > 0 && *v <= longest_s)
        return FlagValue{*v};
    return Error{"not a number of seconds above 0, up to 1000000000"};
}

Result<FlagValue> count_above_zero(std::string_view text)
{
    const std::optional<long long> v = whole_number(text);
    if (v && *v > 0 && *v <= 1'000'000'000)
        return FlagValue{*v};
    return Error{"not a whole number from 1 to 1000000000"};
}

Result<FlagValue> temperature_limit(std::string_view text)
{
    // In degrees Celsius, or with its unit as set takes a set point (30C,
    // 30°C, 86F). Any finite number: a limit beyond the part's range is
    // never reached, which a script may mean; one that is not a number is
    // a script's fault.
    bool fahrenheit = false;
    if (!text.empty() && (text.back() == 'F' || text.back() == 'f'))
        fahrenheit = true;
    if (!text.empty() && (fahrenheit || text.back() == 'C' || text.back() == 'c')) {
        text.remove_suffix(1);
        if (text.ends_with("\u00B0"))
            text.remove_suffix(std::string_view("\u00B0").size());
    }
    if (const std::optional<double> v = finite_number(text))
        return FlagValue{fahrenheit ? (*v - 32.0) * 5.0 / 9.0 : *v};
    return Error{"not a temperature (30, 30C or 86F)"};
}

Result<FlagValue> log_format(std::string_view text)
{
    if (text == "csv" || text == "jsonl")
        return FlagValue{std::string(text)};
    return Error{"not a log format (csv or jsonl)"};
}

Result<FlagValue> file_name(std::string_view text)
{
    if (!text.empty())
        return FlagValue{std::string(text)};
    return Error{"an empty file name"};
}

Result<FlagValue> port_number(std::string_view text)
{
    Result<PortList> list = parse_port_list(std::string(text));
    if (list)
        return FlagValue{*list};
    return Error{list.error()};
}

}  // namespace qv::ctl
