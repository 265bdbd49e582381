#include "machine/text.h"

#include <algorithm>
#include <cstdio>

namespace qv {

std::string escaped(std::string_view text, size_t most)
{
    const bool cut = text.size() > most;
    if (cut)
        text = text.substr(0, most);
    std::string out;
    for (char c : text) {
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
    const bool cut = text.size() > most;
    std::string inner = escaped(text.substr(0, std::min(text.size(), most)), most);
    return "\"" + inner + "\"" + (cut ? "..." : "");
}

}  // namespace qv
