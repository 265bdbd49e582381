#pragma once
// Terminal keys as the PC keyboard delivers them to getch: characters as
// their byte, Enter 13, Backspace 8, and each extended key as the prefix
// byte 0 followed by its PC scan code. A character beyond ASCII arrives as
// its code page 437 byte where that byte is 0x80 or above (but 0xE0,
// which would pass for an extended key's prefix); any other character,
// and any key the PC has no code for, arrives as the single byte 0xFF.
// So one key is one code, or the two of an extended key.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr uint8_t unknown_key_byte = 0xFF;

struct PcKey {
    std::array<uint8_t, 2> bytes{};
    uint8_t size = 0;
    friend bool operator==(const PcKey&, const PcKey&) = default;
};

inline constexpr uint8_t extended_prefix_e0 = 0xE0;

// A character the terminal sent.
PcKey pc_key_from_char(char32_t ch);

// A byte beyond ASCII sent where the locale is not UTF-8: the code page
// 437 character it stands for.
PcKey pc_key_from_byte(uint8_t byte);

// A key that the terminal's terminfo entry names, by its curses key code;
// `name` is its keyname(), through which keys with modifiers are known.
PcKey pc_key_from_function(int code, std::string_view name);

// Alt with a printable ASCII character (the terminal sends Esc, then the
// character): 0 and the scan code for letters, digits, '-' and '=', as
// the PC gives them; the unknown key for the rest.
PcKey pc_alt_key(char ch);

// Sequences that terminals send for keys their terminfo entry may not list:
// cursor and function keys with Shift, Alt or Ctrl, the other common forms
// of Home, End and F1-F4, and the keypad in application mode.
struct KeySequence {
    std::string sequence;
    PcKey key;
};
const std::vector<KeySequence>& extra_key_sequences();

}  // namespace qv
