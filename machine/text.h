#pragma once
// Texts as the environment and the control pipe give them.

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

}  // namespace qv
