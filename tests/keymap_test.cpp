// Needs curses only for its key codes (KEY_UP and the rest); no screen is opened.
#include <curses.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "machine/terminal/keymap.h"

namespace qv {
namespace {

// Copies the first size bytes and ignores the rest of the array, so a key of size 0 becomes an
// empty list. As lists of int, differing keys print as numbers when a check fails.
std::vector<int> as_bytes(const PcKey& k)
{
    return std::vector<int>(k.bytes.begin(), k.bytes.begin() + k.size);
}

// An empty pc means that the code must produce no key at all, which differs from producing the
// unknown key.
struct FunctionCase {
    int line;
    int code;
    const char* name;  // keyname(), for keys known only by name
    std::vector<int> pc;
};

TEST(Keymap, FunctionKeysBecomePrefixAndScanCode)
{
    // Curses numbers function keys in blocks of twelve per modifier, so KEY_F(40) is 36 + 4, the
    // fourth key of the Ctrl-Shift block. The scan codes are not one run: F10 is 68 but F11 is
    // 133. Codes above KEY_MAX are arbitrary here, and the name alone must decide: the digit at
    // its end is the modifier, 2 for Shift, 3 for Alt, 5 for Ctrl. With an empty name such a code
    // is an unknown key.
    const FunctionCase cases[] = {
        {__LINE__, KEY_UP, "", {0, 72}},
        {__LINE__, KEY_LEFT, "", {0, 75}},
        {__LINE__, KEY_RIGHT, "", {0, 77}},
        {__LINE__, KEY_DOWN, "", {0, 80}},
        {__LINE__, KEY_HOME, "", {0, 71}},
        {__LINE__, KEY_PPAGE, "", {0, 73}},
        {__LINE__, KEY_END, "", {0, 79}},
        {__LINE__, KEY_NPAGE, "", {0, 81}},
        {__LINE__, KEY_IC, "", {0, 82}},
        {__LINE__, KEY_DC, "", {0, 83}},
        {__LINE__, KEY_B2, "", {0, 76}},
        {__LINE__, KEY_F(1), "", {0, 59}},
        {__LINE__, KEY_F(10), "", {0, 68}},
        {__LINE__, KEY_F(11), "", {0, 133}},
        {__LINE__, KEY_F(12), "", {0, 134}},
        {__LINE__, KEY_F(13), "", {0, 84}},   // Shift-F1
        {__LINE__, KEY_F(24), "", {0, 136}},  // Shift-F12
        {__LINE__, KEY_F(25), "", {0, 94}},   // Ctrl-F1
        {__LINE__, KEY_F(36), "", {0, 138}},  // Ctrl-F12
        {__LINE__, KEY_F(49), "", {0, 104}},  // Alt-F1
        {__LINE__, KEY_F(60), "", {0, 140}},  // Alt-F12
        {__LINE__, KEY_F(40), "", {unknown_key_byte}},  // Ctrl-Shift-F4: the PC has none
        {__LINE__, KEY_SLEFT, "", {0, 75}},   // Shift does not change a cursor key
        {__LINE__, KEY_SR, "", {0, 72}},
        {__LINE__, KEY_BTAB, "", {0, 15}},
        {__LINE__, KEY_ENTER, "", {13}},
        {__LINE__, KEY_BACKSPACE, "", {8}},
        {__LINE__, KEY_MAX + 7, "kUP5", {0, 141}},  // Ctrl-Up
        {__LINE__, KEY_MAX + 8, "kLFT3", {0, 155}},  // Alt-Left
        {__LINE__, KEY_MAX + 9, "kDC5", {0, 147}},
        {__LINE__, KEY_MAX + 10, "kRIT2", {0, 77}},
        {__LINE__, KEY_MAX + 11, "kpSUB", {'-'}},
        {__LINE__, KEY_MAX + 12, "kUP7", {unknown_key_byte}},
        {__LINE__, KEY_MAX + 13, "", {unknown_key_byte}},
        {__LINE__, KEY_RESIZE, "", {}},  // never a key
        {__LINE__, KEY_MOUSE, "", {}},
    };
    for (const FunctionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " key " << c.code << " " << c.name);
        EXPECT_EQ(as_bytes(pc_key_from_function(c.code, c.name)), c.pc);
    }
}

// ch is a char32_t so that a row can hold a character beyond 16 bits, such as the emoji U+1F600.
struct CharCase {
    int line;
    char32_t ch;
    std::vector<int> pc;
};

TEST(Keymap, CharactersBecomeTheBytesThePcGives)
{
    // Character 0 becomes the pair 0, 3 because a lone zero would read as the prefix of an
    // extended key, and the next key would be taken for its scan code. A character without a
    // usable byte still gives one code, so one key press stays one key.
    const CharCase cases[] = {
        {__LINE__, U'a', {'a'}},
        {__LINE__, U'7', {'7'}},
        {__LINE__, U'\r', {13}},
        {__LINE__, U'\n', {13}},
        {__LINE__, 0x7F, {8}},  // the Backspace of most terminals
        {__LINE__, 0x08, {8}},
        {__LINE__, U'\t', {9}},
        {__LINE__, 0x1B, {27}},
        {__LINE__, 0x01, {1}},  // Ctrl-A
        {__LINE__, 0x00, {0, 3}},
        {__LINE__, U'\u00E9', {0x82}},  // é has a code page 437 byte
        {__LINE__, U'\u00B0', {0xF8}},
        {__LINE__, U'\u03B1', {unknown_key_byte}},  // alpha is 0xE0, an extended key's prefix
        {__LINE__, U'\u00A7', {unknown_key_byte}},  // § is 0x15 (Ctrl-U) in code page 437: not that
        {__LINE__, U'\u2022', {unknown_key_byte}},  // nor the bullet as 0x07
        {__LINE__, U'\u20AC', {unknown_key_byte}},  // one key, one code
        {__LINE__, U'\U0001F600', {unknown_key_byte}},
    };
    for (const CharCase& c : cases) {
        // std::hex comes after the line number, which therefore prints in decimal. The cast makes
        // the character print as a number.
        SCOPED_TRACE(testing::Message() << "line " << c.line << " U+" << std::hex << static_cast<uint32_t>(c.ch));
        EXPECT_EQ(as_bytes(pc_key_from_char(c.ch)), c.pc);
    }
}

TEST(Keymap, EveryCharacterBeyondAsciiIsOneByteAndNoControlByte)
{
    // The range takes in the C1 controls, the section sign and the bullet. ASSERT stops at the
    // first bad character; otherwise one broken rule could report up to 12160 of them.
    for (char32_t ch = 0x80; ch < 0x3000; ++ch) {
        PcKey k = pc_key_from_char(ch);
        ASSERT_EQ(k.size, 1) << std::hex << static_cast<uint32_t>(ch);
        // A lower byte would act as a control key or an ASCII character the user never typed. This
        // bound still lets 0xE0 through; the alpha row in the test above is what rules that out.
        ASSERT_GE(k.bytes[0], 0x80) << std::hex << static_cast<uint32_t>(ch);
    }
}

struct AltCase {
    int line;
    char ch;
    std::vector<int> pc;
};

TEST(Keymap, AltWithACharacterGivesThePcAltCode)
{
    // The letters are the two ends of each keyboard row, whose scan codes run without a gap: q to
    // p is 16 to 25, a to l 30 to 38, z to m 44 to 50. The top row runs on from 120 in keyboard
    // order, so 0 follows 9 with 129, then '-' and '='.
    const AltCase cases[] = {
        {__LINE__, 'q', {0, 16}}, {__LINE__, 'p', {0, 25}}, {__LINE__, 'a', {0, 30}},
        {__LINE__, 'l', {0, 38}}, {__LINE__, 'z', {0, 44}}, {__LINE__, 'm', {0, 50}},
        {__LINE__, 'X', {0, 45}},  // Shift does not change an Alt letter
        {__LINE__, '1', {0, 120}}, {__LINE__, '9', {0, 128}}, {__LINE__, '0', {0, 129}},
        {__LINE__, '-', {0, 130}}, {__LINE__, '=', {0, 131}},
        {__LINE__, '[', {unknown_key_byte}}, {__LINE__, ' ', {unknown_key_byte}},
    };
    for (const AltCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " Alt+" << c.ch);
        EXPECT_EQ(as_bytes(pc_alt_key(c.ch)), c.pc);
    }
}

struct SequenceCase {
    int line;
    std::string sequence;
    std::vector<int> pc;
};

TEST(Keymap, ExtraSequencesReachTheirKeys)
{
    // Kept for the whole test, since find returns pointers into this list.
    const auto& extras = extra_key_sequences();
    // Matches the sequence byte for byte, with no prefix matching, and gives null when it is not
    // listed.
    auto find = [&extras](const std::string& s) -> const KeySequence* {
        for (const KeySequence& k : extras)
            if (k.sequence == s)
                return &k;
        return nullptr;
    };
    // The number after the semicolon is the modifier: 2 for Shift, 3 for Alt, 5 for Ctrl. ESC
    // [1;5A is thus Ctrl-Up, 141, while Shift-Right stays 77 like the plain arrow.
    const SequenceCase cases[] = {
        {__LINE__, "\033[1;5A", {0, 141}},  // Ctrl-Up
        {__LINE__, "\033[1;3D", {0, 155}},  // Alt-Left
        {__LINE__, "\033[1;2C", {0, 77}},   // Shift-Right
        {__LINE__, "\033[1;5H", {0, 119}},  // Ctrl-Home
        {__LINE__, "\033[3;5~", {0, 147}},  // Ctrl-Del
        {__LINE__, "\033[6;3~", {0, 161}},  // Alt-PgDn
        {__LINE__, "\033[1~", {0, 71}},
        {__LINE__, "\033[4~", {0, 79}},
        {__LINE__, "\033OH", {0, 71}},
        {__LINE__, "\033[11~", {0, 59}},
        {__LINE__, "\033OS", {0, 62}},
        {__LINE__, "\033[1;2P", {0, 84}},    // Shift-F1
        {__LINE__, "\033[24;5~", {0, 138}},  // Ctrl-F12
        {__LINE__, "\033[15;3~", {0, 108}},  // Alt-F5
        {__LINE__, "\033Ou", {'5'}},         // keypad 5 in application mode
        {__LINE__, "\033Om", {'-'}},
        {__LINE__, "\033OM", {13}},
        {__LINE__, "\033OE", {0, 76}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const KeySequence* k = find(c.sequence);
        // Has to be an ASSERT: the next line dereferences k, and a missing sequence leaves it
        // null.
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(as_bytes(k->key), c.pc);
    }
}

// The list feeds a lookup table keyed by sequence, so a repeated sequence would leave one of its
// two keys out of reach.
TEST(Keymap, ExtraSequencesAreDistinctKeys)
{
    const auto& extras = extra_key_sequences();
    std::set<std::string> seen;
    for (size_t i = 0; i < extras.size(); ++i) {
        // The trace gives the index because the sequences themselves begin with a control byte.
        SCOPED_TRACE(testing::Message() << "sequence " << i);
        // insert returns false in second when the sequence was already seen, so the failure falls
        // on the later duplicate.
        EXPECT_TRUE(seen.insert(extras[i].sequence).second);
        // Without a leading ESC an entry could not be told from ordinary typed characters.
        EXPECT_EQ(extras[i].sequence.front(), '\033');
        EXPECT_NE(extras[i].key.size, 0);
        // The decoder already turns an unlisted sequence into the unknown key, so an entry mapped
        // to it would add nothing.
        EXPECT_NE(as_bytes(extras[i].key), std::vector<int>{unknown_key_byte});
    }
}

}  // namespace
}  // namespace qv
