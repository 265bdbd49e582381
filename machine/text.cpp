/*
 * Parses short decimal numbers strictly and makes outside text printable for messages.
 */
#include "machine/text.h"

#include <algorithm>
#include <cstdio>

namespace qv {

std::optional<unsigned> decimal_digits(std::string_view text, size_t most_digits)
{
    if (text.empty() || text.size() > most_digits)
        return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // "407" goes 4, 40, 407. Only most_digits bounds v; nine digits fit a 32-bit unsigned.
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

std::string escaped(std::string_view text, size_t most)
{
    const bool cut = text.size() > most;
    if (cut)
        text = text.substr(0, most);
    std::string out;
    for (char c : text) {
        // Where char is signed, byte 0xE9 would otherwise be negative and print as FFFFFFE9.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\') {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", u);
            out += b;
        } else {
            out += c;
        }
    }
    return cut ? out + "..." : out;
}

std::string quoted(std::string_view text, size_t most)
{
    // Decided here because escaped() gets the shortened text and adds no dots: abcdef with most 3
    // gives "abc"... with the dots outside the quotes.
    const bool cut = text.size() > most;
    std::string inner = escaped(text.substr(0, std::min(text.size(), most)), most);
    return "\"" + inner + "\"" + (cut ? "..." : "");
}

}  // namespace qv
