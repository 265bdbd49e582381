#pragma once
// The four readings in which a temperature byte is shown, each 9 columns
// wide so that a new reading covers the old one.

#include <cstddef>

namespace qv {

enum class Reading { celsius = 0, fahrenheit = 1, hexadecimal = 2, binary = 3 };

inline constexpr int reading_width = 9;

// The signed Celsius value of a temperature byte (128..255 are -128..-1).
constexpr int signed_celsius(int byte)
{
    return byte < 128 ? byte : byte - 256;
}

// Writes reading `kind` of `byte` into `out`, never more than `size` bytes.
void format_reading(Reading kind, int byte, char* out, std::size_t size);

}  // namespace qv
