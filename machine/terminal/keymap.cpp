#include "machine/terminal/keymap.h"

#include <curses.h>

#include "machine/terminal/cp437.h"

namespace qv {
namespace {

PcKey bytes(std::initializer_list<uint8_t> list)
{
    PcKey k;
    for (uint8_t b : list)
        k.bytes[k.size++] = b;
    return k;
}

PcKey extended(uint8_t scan_code)
{
    return bytes({0, scan_code});
}

// The F keys: plain, shifted, with Ctrl, with Alt (terminfo numbers them
// F1-F12, F13-F24, F25-F36 and F49-F60).
PcKey function_key(int n)
{
    static constexpr uint8_t f11_f12[4][2] = {{133, 134}, {135, 136}, {137, 138}, {139, 140}};
    static constexpr uint8_t f1_base[4] = {59, 84, 94, 104};
    int group;
    if (n >= 1 && n <= 36)
        group = (n - 1) / 12;
    else if (n >= 49 && n <= 60)
        group = 3;
    else
        return bytes({unknown_key_byte});
    int k = (n - 1) % 12;
    return k < 10 ? extended(static_cast<uint8_t>(f1_base[group] + k)) : extended(f11_f12[group][k - 10]);
}

// Cursor keys that terminfo lists by extended names such as kUP5: the
// suffix is the modifier (2 Shift, 3 Alt, 5 Ctrl).
struct Modified {
    std::string_view name;
    uint8_t plain, alt, ctrl;
};
constexpr Modified modified_keys[] = {
    {"kUP", 72, 152, 141},  {"kDN", 80, 160, 145},  {"kLFT", 75, 155, 115}, {"kRIT", 77, 157, 116},
    {"kHOM", 71, 151, 119}, {"kEND", 79, 159, 117}, {"kPRV", 73, 153, 132}, {"kNXT", 81, 161, 118},
    {"kIC", 82, 162, 146},  {"kDC", 83, 163, 147},
};

PcKey modified_key(std::string_view name)
{
    if (name.size() < 2)
        return bytes({unknown_key_byte});
    char modifier = name.back();
    std::string_view base = name.substr(0, name.size() - 1);
    for (const Modified& m : modified_keys) {
        if (m.name != base)
            continue;
        switch (modifier) {
        case '2': return extended(m.plain);
        case '3': return extended(m.alt);
        case '5': return extended(m.ctrl);
        default: break;
        }
    }
    return bytes({unknown_key_byte});
}

}  // namespace

PcKey pc_key_from_char(char32_t ch)
{
    switch (ch) {
    case 0: return extended(3);  // Ctrl-@, as Ctrl-2 on the PC
    case '\n':
    case '\r': return bytes({13});
    case 0x7F:
    case 0x08: return bytes({8});
    default: break;
    }
    if (ch < 0x80)
        return bytes({static_cast<uint8_t>(ch)});
    // Only the upper half: a lower-half match (the bullet is 0x07) would
    // turn a typed character into a control key.
    if (auto b = unicode_to_cp437(ch); b && *b >= 0x80)
        return bytes({*b});
    Utf8 u = utf8_encode(ch);
    PcKey k;
    k.bytes = u.bytes;
    k.size = u.size;
    return k;
}

PcKey pc_key_from_function(int code, std::string_view name)
{
    if (code >= KEY_F0 && code <= KEY_F(63))
        return function_key(code - KEY_F0);
    switch (code) {
    case KEY_RESIZE:
    case KEY_MOUSE: return PcKey{};
    case KEY_ENTER: return bytes({13});
    case KEY_BACKSPACE: return bytes({8});
    case KEY_BTAB: return extended(15);
    case KEY_UP: case KEY_SR: return extended(72);
    case KEY_DOWN: case KEY_SF: return extended(80);
    case KEY_LEFT: case KEY_SLEFT: return extended(75);
    case KEY_RIGHT: case KEY_SRIGHT: return extended(77);
    case KEY_HOME: case KEY_SHOME: case KEY_A1: return extended(71);
    case KEY_END: case KEY_SEND: case KEY_C1: return extended(79);
    case KEY_PPAGE: case KEY_SPREVIOUS: case KEY_A3: return extended(73);
    case KEY_NPAGE: case KEY_SNEXT: case KEY_C3: return extended(81);
    case KEY_IC: case KEY_SIC: return extended(82);
    case KEY_DC: case KEY_SDC: return extended(83);
    case KEY_B2: case KEY_BEG: return extended(76);
    default: break;
    }
    return modified_key(name);
}

}  // namespace qv
