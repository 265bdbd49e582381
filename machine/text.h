#pragma once
// Texts as the environment and the control pipe give them.

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Without the blanks (space, tab, carriage return) around it.
constexpr std::string_view trim_blanks(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A number that is the whole of `text`, nothing before or after it, in
// from_chars' own form (`form`: a base, or a chars_format); nothing when it
// is not one or does not fit in T.
template <typename T, typename... Form>
std::optional<T> whole_word_number(std::string_view text, Form... form)
{
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, form...);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Decimal digits and nothing else, at most `most_digits` of them: no sign,
// no blanks, never empty.
std::optional<unsigned> decimal_digits(std::string_view text, size_t most_digits);

// A value from outside (the environment, a path) as a message may echo
// it: anything unprintable, a quote and a backslash as \xNN, so that the
// message stays on its one line and sends the terminal nothing but text;
// beyond `most` bytes it is cut, and "..." says so.
inline constexpr size_t echo_limit = 100;
std::string escaped(std::string_view text, size_t most = echo_limit);
// The same in double quotes.
std::string quoted(std::string_view text, size_t most = echo_limit);

}  // namespace qv
