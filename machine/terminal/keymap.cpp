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

// Keypad keys that terminfo lists by extended names (kpADD and so on).
struct KeypadName {
    std::string_view name;
    uint8_t byte;
};
constexpr KeypadName keypad_names[] = {
    {"kpADD", '+'}, {"kpSUB", '-'}, {"kpMUL", '*'}, {"kpDIV", '/'},
    {"kpDOT", '.'}, {"kpCMA", ','}, {"kpZRO", '0'},
};

PcKey modified_key(std::string_view name)
{
    for (const KeypadName& k : keypad_names)
        if (k.name == name)
            return bytes({k.byte});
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

// The modifier numbers of xterm-style sequences that the PC tells apart:
// 2 Shift (the plain code), 3 Alt, 5 Ctrl.
constexpr char modifiers[] = {'2', '3', '5'};

uint8_t scan_with(const Modified& m, char modifier)
{
    return modifier == '3' ? m.alt : modifier == '5' ? m.ctrl : m.plain;
}

const Modified& cursor_key(std::string_view name)
{
    for (const Modified& m : modified_keys)
        if (m.name == name)
            return m;
    return modified_keys[0];
}

std::vector<KeySequence> make_extra_sequences()
{
    std::vector<KeySequence> list;
    auto add = [&list](std::string sequence, PcKey key) { list.push_back({std::move(sequence), key}); };
    const std::string csi = "\033[";
    const std::string ss3 = "\033O";

    // Cursor keys as CSI 1;m X and their plain CSI X and SS3 X forms.
    struct Letter {
        char letter;
        std::string_view key;
    };
    constexpr Letter letters[] = {{'A', "kUP"}, {'B', "kDN"}, {'C', "kRIT"},
                                  {'D', "kLFT"}, {'H', "kHOM"}, {'F', "kEND"}};
    for (const Letter& l : letters) {
        const Modified& m = cursor_key(l.key);
        add(csi + l.letter, extended(m.plain));
        add(ss3 + l.letter, extended(m.plain));
        for (char mod : modifiers)
            add(csi + "1;" + mod + l.letter, extended(scan_with(m, mod)));
    }
    // Editing keys as CSI n ~ and CSI n;m ~ (7 and 8 are Home and End on rxvt).
    struct Tilde {
        int n;
        std::string_view key;
    };
    constexpr Tilde tildes[] = {{1, "kHOM"}, {2, "kIC"}, {3, "kDC"}, {4, "kEND"},
                                {5, "kPRV"}, {6, "kNXT"}, {7, "kHOM"}, {8, "kEND"}};
    for (const Tilde& t : tildes) {
        const Modified& m = cursor_key(t.key);
        std::string n = std::to_string(t.n);
        add(csi + n + "~", extended(m.plain));
        for (char mod : modifiers)
            add(csi + n + ";" + mod + "~", extended(scan_with(m, mod)));
    }
    // F1-F12: SS3 P-S and CSI 11-14 ~ for F1-F4, CSI n ~ for F5-F12, and
    // the modified forms (terminfo's F13-F24 Shift, F25-F36 Ctrl, F49-F60 Alt).
    constexpr int f_numbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int f = 1; f <= 12; ++f) {
        std::string n = std::to_string(f_numbers[f - 1]);
        add(csi + n + "~", function_key(f));
        if (f <= 4) {
            char letter = static_cast<char>('P' + f - 1);
            add(ss3 + letter, function_key(f));
            for (char mod : modifiers)
                add(csi + "1;" + mod + letter, function_key(f + (mod == '2' ? 12 : mod == '5' ? 24 : 48)));
        } else {
            for (char mod : modifiers)
                add(csi + n + ";" + mod + "~", function_key(f + (mod == '2' ? 12 : mod == '5' ? 24 : 48)));
        }
    }
    // The keypad in application mode: digits, operators, Enter, the centre key.
    for (char d = '0'; d <= '9'; ++d)
        add(ss3 + static_cast<char>('p' + (d - '0')), bytes({static_cast<uint8_t>(d)}));
    add(ss3 + "k", bytes({'+'}));
    add(ss3 + "m", bytes({'-'}));
    add(ss3 + "n", bytes({'.'}));
    add(ss3 + "j", bytes({'*'}));
    add(ss3 + "o", bytes({'/'}));
    add(ss3 + "M", bytes({13}));
    add(ss3 + "E", extended(76));
    add(csi + "E", extended(76));
    return list;
}

}  // namespace

const std::vector<KeySequence>& extra_key_sequences()
{
    static const std::vector<KeySequence> list = make_extra_sequences();
    return list;
}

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
        return pc_key_from_byte(*b);
    return bytes({unknown_key_byte});
}

PcKey pc_key_from_byte(uint8_t byte)
{
    // Every reader takes 0xE0 (alpha) for the prefix of an extended key and
    // would swallow the key after it as its scan code.
    return bytes({byte == extended_prefix_e0 ? unknown_key_byte : byte});
}

PcKey pc_alt_key(char ch)
{
    // The letters' scan codes, A to Z.
    static constexpr uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (ch >= 'a' && ch <= 'z')
        return extended(letters[ch - 'a']);
    if (ch >= 'A' && ch <= 'Z')
        return extended(letters[ch - 'A']);
    if (ch >= '1' && ch <= '9')
        return extended(static_cast<uint8_t>(120 + (ch - '1')));
    switch (ch) {
    case '0': return extended(129);
    case '-': return extended(130);
    case '=': return extended(131);
    default: return bytes({unknown_key_byte});
    }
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
