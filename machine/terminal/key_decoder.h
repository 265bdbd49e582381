#pragma once
// The bytes a terminal sends, turned into the codes the PC keyboard gives
// (keymap.h). An escape sequence is matched against the key strings the
// terminal is known to send; any other complete sequence (a key the PC
// lacks, a mouse report, a focus event, a bracketed paste) is consumed
// whole and gives one unknown key, so no byte of it is taken for a key
// of its own; so is a terminal's string reply (OSC, DCS, APC, PM, SOS) up
// to its terminator, and a sequence opened by the 8-bit CSI. Esc then a
// printable character is Alt with that character.
// Esc is an ESC with nothing after it: the decoder keeps no clock, so its
// user calls expire() once the escape delay has passed since the last
// byte while waiting() holds.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "machine/terminal/keymap.h"

namespace qv {

// The escape delay in milliseconds that the ESCDELAY setting asks for
// (the curses convention), or the default when it is unset or not a
// number from 0 to 10000.
inline constexpr int default_escape_delay_ms = 100;
int escape_delay_ms(const char* setting);

class KeyDecoder {
public:
    using Table = std::map<std::string, PcKey, std::less<>>;
    using Emit = std::function<void(const PcKey&)>;

    // `known`: escape sequences and their keys; `utf8`: the terminal sends
    // UTF-8 (otherwise every byte is a character, bytes beyond ASCII
    // taken as code page 437 as they are).
    KeyDecoder(Table known, bool utf8, Emit emit);

    void feed(uint8_t byte);
    bool waiting() const;
    void expire();

private:
    void unit(char32_t ch);
    void step();
    void end_sequence();
    void complete_sequence();
    std::optional<uint8_t> c1_control(char32_t ch) const;
    bool c1_unit(uint8_t c1);
    void c1_csi_step();
    void begin_string(char alt);
    void string_unit(char32_t ch);
    void end_string();

    Table known_;
    bool utf8_;
    Emit emit_;

    std::string seq_;  // an escape sequence begun, from its ESC
    bool c1_csi_ = false;  // seq_ was opened by the 8-bit CSI
    bool string_ = false;  // inside a string, up to its terminator
    char string_alt_ = 0;  // the character after its ESC, 0 for an 8-bit opener
    size_t string_size_ = 0;
    bool string_esc_ = false;  // an ESC inside it, perhaps the first half of ST
    char32_t utf8_code_ = 0;
    int utf8_need_ = 0;  // continuation bytes still to come
    int utf8_size_ = 0;
    bool paste_ = false;  // inside a bracketed paste, up to its end
    size_t paste_end_matched_ = 0;
    int mouse_left_ = 0;  // bytes of an old-style mouse report still to come
};

}  // namespace qv
