#pragma once
// How often a piece of text stands in a longer one (overlapping included).

#include <cstddef>
#include <string_view>

namespace qv::test {

inline size_t occurrences(std::string_view text, std::string_view piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

}  // namespace qv::test
