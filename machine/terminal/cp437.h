#pragma once
// Code page 437 as the screen shows it: one table of all 256 bytes to
// Unicode, and the ASCII or line-drawing (ACS) stand-in used where the
// locale cannot show Unicode.

#include <array>
#include <cstdint>
#include <optional>

namespace qv {

// The glyph of a code page 437 byte; 0x00 shows as a blank.
char32_t cp437_to_unicode(uint8_t byte);

// The byte whose glyph is `ch`, if code page 437 has one.
std::optional<uint8_t> unicode_to_cp437(char32_t ch);

// What a terminal without Unicode shows for a byte: a VT100 line-drawing
// character (the letter that names it in the alternate character set) when
// there is a fitting one, else a printable ASCII character.
struct Cp437Fallback {
    char acs;    // 0 when there is no line-drawing stand-in
    char ascii;  // always printable ASCII
};
Cp437Fallback cp437_fallback(uint8_t byte);

// The UTF-8 form of a code point: up to 4 bytes, `size` of them used.
struct Utf8 {
    std::array<uint8_t, 4> bytes{};
    uint8_t size = 0;
};
Utf8 utf8_encode(char32_t ch);

}  // namespace qv
