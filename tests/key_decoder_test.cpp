// Raw bytes from the terminal through the keyboard layer, as the PC's getch
// must give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/terminal/key_decoder.h"

namespace qv {
namespace {

// The common key sequences, and one of the Linux console's that breaks the
// common grammar (F1 as ESC [ [ A).
KeyDecoder::Table test_table()
{
    // The table is keyed by the raw byte sequence and filled from the same list that the keymap
    // tests check entry by entry.
    KeyDecoder::Table table;
    for (const KeySequence& k : extra_key_sequences())
        table.emplace(k.sequence, k.key);
    // size has to be set along with bytes: the callback in decode reads just size bytes, so F1
    // comes out as 0, 59.
    PcKey f1;
    f1.bytes = {0, 59};
    f1.size = 2;
    // In the usual grammar a '[' after ESC [ is already a final byte, which would leave the A
    // behind as a typed letter. Of this family F1 alone is entered here, so ESC [ [ B and ESC [ [
    // E below are expected as unknown keys.
    table.emplace("\x1b[[A", f1);
    return table;
}

// codes joins the bytes of all keys without marking where one ends: {0, 72} is one extended key,
// {27, 'x'} is two plain ones. waiting tells whether the decoder still held an unfinished sequence
// after the last byte.
struct Decoded {
    std::vector<int> codes;
    bool waiting;
};

// `pause` stands for the escape delay passing with nothing more sent.
constexpr char pause = '\x01';

// Each call builds its own decoder, so nothing left half read by one case can reach the next.
Decoded decode(const std::string& input, bool utf8 = true)
{
    Decoded d;
    // The callback writes to d by reference; d is declared before the decoder and so outlives it.
    KeyDecoder decoder(test_table(), utf8, [&d](const PcKey& k) {
        for (uint8_t i = 0; i < k.size; ++i)
            d.codes.push_back(k.bytes[i]);
    });
    // Bytes go in one at a time, so ESC [ A passes through each of its half-finished states. A
    // pause byte is not fed but calls expire at that point, so no case can use 0x01 as a typed
    // Ctrl-A. The cast keeps bytes such as 0xC3 positive where char is signed.
    for (char c : input) {
        if (c == pause)
            decoder.expire();
        else
            decoder.feed(static_cast<uint8_t>(c));
    }
    // Read without a final expire, so an input that ends inside a sequence reports true.
    d.waiting = decoder.waiting();
    return d;
}

// input is a std::string and not a char pointer because the Ctrl-@ row is a single zero byte,
// which would end a C string at once.
struct Case {
    int line;
    const char* what;
    std::string input;  // `pause` marks the escape delay passing
    std::vector<int> codes;
};

constexpr int ff = unknown_key_byte;

// Whole lists are compared, so a sequence swallowed only in part shows up as extra codes: if ESC
// [29~ were given up after the 2, a '9' and a '~' would follow the unknown key.
TEST(KeyDecoder, RawSequencesGiveThePcCodes)
{
    // Some literals are split because a hex escape takes in all the hex digits after it: "\xc3"
    // "a" unsplit would be one escape. Look at neighbouring rows before changing one: ESC ESC and
    // a pause is two Esc keys, ESC ESC x is Esc and Alt+x, yet ESC ESC [ A is one unknown key. A
    // 0x9C ends a string when it stands alone, but not as a later byte of a UTF-8 character, as in
    // E2 9C 9C.
    const Case cases[] = {
        // The PC's own keys.
        {__LINE__, "letter", "a", {'a'}},
        {__LINE__, "Enter", "\r", {13}},
        {__LINE__, "Enter as line feed", "\n", {13}},
        {__LINE__, "Backspace", "\x7f", {8}},
        {__LINE__, "Tab", "\t", {9}},
        {__LINE__, "Esc, then nothing", std::string("\x1b") + pause, {27}},
        {__LINE__, "Esc twice", std::string("\x1b\x1b") + pause, {27, 27}},
        {__LINE__, "Esc, a pause, a letter", std::string("\x1b") + pause + "x", {27, 'x'}},
        {__LINE__, "Up", "\x1b[A", {0, 72}},
        {__LINE__, "Up, application mode", "\x1bOA", {0, 72}},
        {__LINE__, "Right", "\x1b[C", {0, 77}},
        {__LINE__, "Ctrl-Up", "\x1b[1;5A", {0, 141}},
        {__LINE__, "PgDn", "\x1b[6~", {0, 81}},
        {__LINE__, "Del", "\x1b[3~", {0, 83}},
        {__LINE__, "F9", "\x1b[20~", {0, 67}},
        {__LINE__, "F1 of the Linux console", "\x1b[[A", {0, 59}},
        {__LINE__, "two keys in one read", "\x1b[Bq", {0, 80, 'q'}},
        {__LINE__, "Ctrl-@", std::string(1, '\0'), {0, 3}},
        {__LINE__, "e acute", "\xc3\xa9", {0x82}},
        {__LINE__, "degree sign", "\xc2\xb0", {0xF8}},
        {__LINE__, "alpha, 0xE0, which would pass for a prefix", "\xce\xb1" "x", {ff, 'x'}},
        // Alt arrives as Esc and the character.
        {__LINE__, "Alt+x", "\x1bx", {0, 45}},
        {__LINE__, "Alt+Q", "\x1bQ", {0, 16}},
        {__LINE__, "Alt+1", "\x1b" "1", {0, 120}},
        {__LINE__, "Alt+O, nothing after", std::string("\x1bO") + pause, {0, 24}},
        {__LINE__, "Alt+[, nothing after", std::string("\x1b[") + pause, {ff}},
        {__LINE__, "Alt+Enter", "\x1b\r", {ff}},
        {__LINE__, "Alt+e acute", "\x1b\xc3\xa9", {ff}},
        // Sequences the PC has no key for: consumed whole, one unknown key.
        {__LINE__, "ESC [25~", "\x1b[25~", {ff}},
        {__LINE__, "Menu", "\x1b[29~", {ff}},
        {__LINE__, "Ctrl+keypad 5", "\x1b[1;5E", {ff}},
        {__LINE__, "SGR mouse press", "\x1b[<0;10;5M", {ff}},
        {__LINE__, "SGR mouse release", "\x1b[<0;10;5m", {ff}},
        {__LINE__, "old mouse report", "\x1b[M !!", {ff}},
        {__LINE__, "old mouse report, bytes beyond ASCII", "\x1b[M\xe2\x82\xac", {ff}},
        {__LINE__, "focus in", "\x1b[I", {ff}},
        {__LINE__, "focus out", "\x1b[O", {ff}},
        {__LINE__, "bracketed paste", "\x1b[200~q 1 \x1b[A\r\x1b[201~", {ff}},
        {__LINE__, "kitty key", "\x1b[57399u", {ff}},
        {__LINE__, "private mode report", "\x1b[?1;2c", {ff}},
        {__LINE__, "Alt+Up of rxvt", "\x1b\x1b[A", {ff}},
        {__LINE__, "unknown then a key", "\x1b[29~\x1b[D", {ff, 0, 75}},
        // A terminal's string replies, whole up to their terminator.
        {__LINE__, "OSC colour reply, ended by ESC \\", "\x1b]11;rgb:0/0/0\x1b\\", {ff}},
        {__LINE__, "OSC reply ended by BEL", "\x1b]11;rgb:0000/0000/0000\a", {ff}},
        {__LINE__, "OSC reply ended by the 8-bit ST", "\x1b]11;rgb:0/0/0\xc2\x9c", {ff}},
        {__LINE__, "OSC reply ended by a raw 8-bit ST", "\x1b]11;rgb:0/0/0\x9c", {ff}},
        {__LINE__, "OSC with UTF-8 text (a 0x9C inside a character)", "\x1b]l\xe2\x9c\x9c\x1b\\q", {ff, 'q'}},
        {__LINE__, "DCS reply", "\x1bP1$r0m\x1b\\", {ff}},
        {__LINE__, "APC", "\x1b_Gi=1;OK\x1b\\", {ff}},
        {__LINE__, "PM", "\x1b^note\x1b\\", {ff}},
        {__LINE__, "SOS", "\x1bXtext\x1b\\", {ff}},
        {__LINE__, "8-bit OSC", "\xc2\x9d" "11;rgb:0/0/0\xc2\x9c", {ff}},
        {__LINE__, "8-bit DCS, raw bytes", "\x90" "1$r0m\x9c", {ff}},
        {__LINE__, "two replies, then a key", "\x1b]10;rgb:f/f/f\a\x1bP>|xterm\x1b\\\x1b[A", {ff, ff, 0, 72}},
        {__LINE__, "string cut by an arrow key", "\x1b]11;rgb\x1b[B", {ff, 0, 80}},
        {__LINE__, "string cut short by the delay", std::string("\x1b]11;rgb:0/") + pause + "q", {ff, 'q'}},
        {__LINE__, "unterminated string ends at 4096 characters", "\x1b]" + std::string(4096, '1') + "q", {ff, 'q'}},
        {__LINE__, "Alt+P, nothing after", std::string("\x1bP") + pause, {0, 25}},
        {__LINE__, "Alt+P, then Up", "\x1bP\x1b[A", {0, 25, 0, 72}},
        {__LINE__, "Alt+], nothing after", std::string("\x1b]") + pause, {ff}},
        // C1 CSI and the Linux console's function keys under another terminal type.
        {__LINE__, "C1 CSI Up", "\xc2\x9b" "A", {ff}},
        {__LINE__, "C1 CSI, raw byte", "\x9b" "1;5A", {ff}},
        {__LINE__, "C1 CSI reply", "\x9b" "?1;2c", {ff}},
        {__LINE__, "C1 CSI then a key", "\x9b" "24~q", {ff, 'q'}},
        {__LINE__, "ESC [ [ B, F2 of the Linux console", "\x1b[[B", {ff}},
        {__LINE__, "ESC [ [ E, F5 of the Linux console", "\x1b[[E", {ff}},
        {__LINE__, "ESC [ [ broken by a digit", "\x1b[[1", {ff, '1'}},
        // Cut short or broken.
        {__LINE__, "cut short", std::string("\x1b[1;5") + pause, {ff}},
        {__LINE__, "broken by a control byte", "\x1b[1\x03", {ff, 3}},
        {__LINE__, "broken by Esc", std::string("\x1b[2\x1b[A"), {ff, 0, 72}},
        {__LINE__, "Esc, then Alt+x", "\x1b\x1bx", {27, 0, 45}},
        // One key, one code.
        {__LINE__, "euro sign", "\xe2\x82\xac", {ff}},
        {__LINE__, "emoji", "\xf0\x9f\x98\x80", {ff}},
        {__LINE__, "section sign (0x15, Ctrl-U, in code page 437)", "\xc2\xa7", {ff}},
        {__LINE__, "byte that is no UTF-8", "\xff", {ff}},
        {__LINE__, "character cut short by a letter", "\xc3" "a", {ff, 'a'}},
        {__LINE__, "character cut short by the delay", std::string("\xe2\x82") + pause, {ff}},
        {__LINE__, "overlong form", "\xc0\xaf", {ff, ff}},
        // Control keys are keys.
        {__LINE__, "Ctrl-S", "\x13", {0x13}},
        {__LINE__, "Ctrl-Q", "\x11", {0x11}},
        {__LINE__, "Ctrl-\\", "\x1c", {0x1C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.what);
        Decoded d = decode(c.input);
        EXPECT_EQ(d.codes, c.codes);
        // A row must leave nothing pending, so an input that could also begin something longer
        // carries a pause: ESC O may still become an arrow key, while ESC x is complete at once.
        EXPECT_FALSE(d.waiting);
    }
}

TEST(KeyDecoder, WaitsForTheRestOfASequence)
{
    for (const char* begun : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b\x1b", "\xe2\x82", "\x1b[200~abc", "\x1b[M ",
                              "\x1b]11;rgb:0/0/0", "\x1b]11;rgb:0/0/0\x1b", "\x1bP", "\x9b" "1;", "\x1b[["}) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(begun)));
        Decoded d = decode(begun);
        // Both checks are needed: a decoder that threw the bytes away would also give no codes,
        // but it would not be waiting.
        EXPECT_EQ(d.codes, std::vector<int>{});
        EXPECT_TRUE(d.waiting);
    }
    // A split arrow key is one key, however the bytes come.
    EXPECT_EQ(decode("\x1b").codes, std::vector<int>{});
    EXPECT_EQ(decode("\x1b[C").codes, (std::vector<int>{0, 77}));
}

TEST(KeyDecoder, WithoutUtf8EachByteIsACharacter)
{
    // With UTF-8 off, E2 82 AC is three characters instead of one euro sign, but escape sequences
    // read the same. 0x9B and 0x9D still open a sequence, whereas 0x9C is a control only while a
    // string is open. 0xE0 stays an unknown key because it would pass for a prefix.
    const Case cases[] = {
        {__LINE__, "code page 437 e acute", "\x82", {0x82}},
        {__LINE__, "code page 437 alpha", "\xe0" "x", {ff, 'x'}},
        {__LINE__, "three bytes", "\xe2\x82\xac", {0xE2, 0x82, 0xAC}},
        {__LINE__, "Alt with a byte beyond ASCII", "\x1b\x82", {ff}},
        {__LINE__, "arrow", "\x1b[D", {0, 75}},
        {__LINE__, "OSC reply", "\x1b]11;rgb:0/0/0\x1b\\", {ff}},
        {__LINE__, "8-bit OSC ended by the 8-bit ST", "\x9d" "11;rgb:0/0/0\x9c", {ff}},
        {__LINE__, "C1 CSI", "\x9b" "A", {ff}},
        {__LINE__, "a lone 8-bit ST is the code page 437 byte", "\x9c", {0x9C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.what);
        EXPECT_EQ(decode(c.input, false).codes, c.codes);
    }
}

TEST(KeyDecoder, EscapeDelaySetting)
{
    // Null and empty text both give the default of 100, while "0" is a valid setting and must not
    // be mistaken for a missing one. The upper bound of 10000 is itself allowed.
    EXPECT_EQ(escape_delay_ms(nullptr), 100);
    EXPECT_EQ(escape_delay_ms(""), 100);
    EXPECT_EQ(escape_delay_ms("25"), 25);
    EXPECT_EQ(escape_delay_ms("0"), 0);
    EXPECT_EQ(escape_delay_ms("10000"), 10000);
    // Text out of range falls back to 100 and is not clamped: "10001" gives 100, not 10000. A
    // number with anything around it is refused whole, so "50ms" does not count as 50.
    for (const char* bad : {"10001", "-5", "abc", "50ms", " 50"})
        EXPECT_EQ(escape_delay_ms(bad), 100) << bad;
}

}  // namespace
}  // namespace qv
