#pragma once
// Terminal keys as the PC keyboard delivers them to getch: characters as
// their byte, Enter 13, Backspace 8, and each extended key as the prefix
// byte 0 followed by its PC scan code. A character beyond ASCII arrives as
// its code page 437 byte where that byte is 0x80 or above (so one key is
// one byte, as on the PC), otherwise as its UTF-8 bytes; a key the PC has
// no code for arrives as the single byte 0xFF. A resize is no key at all.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr uint8_t unknown_key_byte = 0xFF;

struct PcKey {
    std::array<uint8_t, 4> bytes{};
    uint8_t size = 0;
    friend bool operator==(const PcKey&, const PcKey&) = default;
};

// A character the terminal delivered (wget_wch returned OK).
PcKey pc_key_from_char(char32_t ch);

// A function key the terminal delivered (wget_wch returned KEY_CODE_YES);
// `name` is its keyname(), through which keys with modifiers are known.
PcKey pc_key_from_function(int code, std::string_view name);

// Sequences that terminals send for keys their terminfo entry may not list:
// cursor and function keys with Shift, Alt or Ctrl, the other common forms
// of Home, End and F1-F4, and the keypad in application mode. Each one that
// the terminal's entry lacks is taught to curses under the key code
// `extra_key_code(i)`, so that no such key arrives as loose bytes (an Esc
// and some letters).
struct KeySequence {
    std::string sequence;
    PcKey key;
};
const std::vector<KeySequence>& extra_key_sequences();

inline constexpr int extra_key_code_base = 0x7000;  // above every code curses gives out
constexpr int extra_key_code(size_t index)
{
    return extra_key_code_base + static_cast<int>(index);
}

}  // namespace qv
