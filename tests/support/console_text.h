#pragma once
// The bytes a stretch of one console row shows, for plain text checks.

#include <string>

#include "machine/console.h"

namespace qv::test {

inline std::string text_at(const Console& console, int x, int y, int length)
{
    std::string s;
    for (int i = 0; i < length; ++i)
        s += static_cast<char>(console.at(x + i, y).ch);
    return s;
}

}  // namespace qv::test
