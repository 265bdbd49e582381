#pragma once
// Code page 437, the PC's character set, as Unicode: the one table that the
// terminal, the screen tests and the screenshot all read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// The glyph the PC shows for each byte; 0x00 shows as a blank.
extern const std::array<char32_t, 256> cp437_unicode;

inline char32_t cp437_to_unicode(uint8_t byte)
{
    return cp437_unicode[byte];
}

// The byte whose glyph is `c`; a blank is 0x20, never 0x00.
std::optional<uint8_t> unicode_to_cp437(char32_t c);

// Appends `c` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace qv
