/*
 * Checks the code page 437 tables from three sides: byte to Unicode glyph and back, byte to a pair
 * of line-drawing letter and ASCII character, and code point to UTF-8 bytes. Hand-written rows pin
 * single entries, while loops over the byte values check rules that must hold for the whole table.
 * The tests share no state and can run in any order. Rows of the larger tables carry their own
 * __LINE__, so a failure points at the row instead of the loop.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "machine/terminal/cp437.h"

namespace qv {
namespace {

struct GlyphCase {
    int line;
    uint8_t byte;
    char32_t glyph;
};

TEST(Cp437, GlyphsTheScreenUses)
{
    const GlyphCase cases[] = {
        {__LINE__, 0x00, U' '},       {__LINE__, 'A', U'A'},        {__LINE__, 0x1E, U'\u25B2'},
        {__LINE__, 0x1F, U'\u25BC'},  {__LINE__, 0x10, U'\u25BA'},  {__LINE__, 0x11, U'\u25C4'},
        {__LINE__, 0xF8, U'\u00B0'},  {__LINE__, 0xB3, U'\u2502'},  {__LINE__, 0xC4, U'\u2500'},
        {__LINE__, 0xDA, U'\u250C'},  {__LINE__, 0xBF, U'\u2510'},  {__LINE__, 0xC0, U'\u2514'},
        {__LINE__, 0xD9, U'\u2518'},  {__LINE__, 0xC3, U'\u251C'},  {__LINE__, 0xB4, U'\u2524'},
        {__LINE__, 0xC2, U'\u252C'},  {__LINE__, 0xC1, U'\u2534'},  {__LINE__, 0xC5, U'\u253C'},
        {__LINE__, 0xCD, U'\u2550'},  {__LINE__, 0xBA, U'\u2551'},  {__LINE__, 0xC9, U'\u2554'},
        {__LINE__, 0xBB, U'\u2557'},  {__LINE__, 0xC8, U'\u255A'},  {__LINE__, 0xBC, U'\u255D'},
        {__LINE__, 0xB0, U'\u2591'},  {__LINE__, 0xB1, U'\u2592'},  {__LINE__, 0xB2, U'\u2593'},
        {__LINE__, 0xDB, U'\u2588'},  {__LINE__, 0xDC, U'\u2584'},  {__LINE__, 0xDF, U'\u2580'},
        {__LINE__, 0xDD, U'\u258C'},  {__LINE__, 0xDE, U'\u2590'},  {__LINE__, 0xFE, U'\u25A0'},
        {__LINE__, 0x7F, U'\u2302'},  {__LINE__, 0xE1, U'\u00DF'},  {__LINE__, 0xE6, U'\u00B5'},
        {__LINE__, 0xFF, U'\u00A0'},
    };
    for (const GlyphCase& c : cases) {
        // The byte is widened to int, as a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "line " << c.line << " byte 0x" << std::hex << int{c.byte});
        EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph);
    }
}

// A slip in the table shows as two bytes with one glyph, or a glyph that
// does not lead back to its byte.
TEST(Cp437, EveryByteButNulHasItsOwnGlyph)
{
    // Maps a glyph to the first byte that gave it; emplace leaves that entry in place on a repeat,
    // so the message can name both bytes.
    std::map<char32_t, int> owner;
    // Starts at 1 because 0x00 is expected to show as a blank, the glyph that 0x20 already has.
    for (int b = 1; b < 256; ++b) {
        char32_t g = cp437_to_unicode(static_cast<uint8_t>(b));
        auto [it, fresh] = owner.emplace(g, b);
        EXPECT_TRUE(fresh) << "bytes 0x" << std::hex << it->second << " and 0x" << b << " share a glyph";
        EXPECT_EQ(unicode_to_cp437(g), b) << std::hex << "byte 0x" << b;
    }
    // A space could lead back to 0x00 or 0x20; the printable byte must win.
    EXPECT_EQ(unicode_to_cp437(U' '), 0x20);
    EXPECT_EQ(unicode_to_cp437(U'\u20AC'), std::nullopt);
}

TEST(Cp437, FallbackIsAlwaysPrintableAscii)
{
    for (int b = 0; b < 256; ++b) {
        Cp437Fallback f = cp437_fallback(static_cast<uint8_t>(b));
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        EXPECT_TRUE(f.ascii >= 0x20 && f.ascii < 0x7F);
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(f.ascii, b);
        }
        if (f.acs) {  // a VT100 alternate-set letter
            EXPECT_NE(std::string_view("`afgjklmnqtuvwxyz{}~+,-.0").find(f.acs), std::string_view::npos);
        }
    }
}

struct FallbackCase {
    int line;
    uint8_t byte;
    // 0 where there is no alternate-set letter, as for 0x82, which has only the plain 'e'.
    char acs;
    char ascii;
};

TEST(Cp437, FallbackOfLinesArrowsAndDegree)
{
    const FallbackCase cases[] = {
        {__LINE__, 0xC4, 'q', '-'}, {__LINE__, 0xCD, 'q', '='}, {__LINE__, 0xB3, 'x', '|'},
        {__LINE__, 0xBA, 'x', '|'}, {__LINE__, 0xDA, 'l', '+'}, {__LINE__, 0xC9, 'l', '+'},
        {__LINE__, 0xBF, 'k', '+'}, {__LINE__, 0xC0, 'm', '+'}, {__LINE__, 0xD9, 'j', '+'},
        {__LINE__, 0xC3, 't', '+'}, {__LINE__, 0xB4, 'u', '+'}, {__LINE__, 0xC2, 'w', '+'},
        {__LINE__, 0xC1, 'v', '+'}, {__LINE__, 0xC5, 'n', '+'}, {__LINE__, 0xDB, '0', '#'},
        {__LINE__, 0xB1, 'a', '#'}, {__LINE__, 0x1E, '-', '^'}, {__LINE__, 0x1F, '.', 'v'},
        {__LINE__, 0xF8, 'f', 'o'}, {__LINE__, 0x82, 0, 'e'},   {__LINE__, 'x', 0, 'x'},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Cp437Fallback f = cp437_fallback(c.byte);
        EXPECT_EQ(f.acs, c.acs);
        EXPECT_EQ(f.ascii, c.ascii);
    }
}

TEST(Cp437, Utf8OfEachLength)
{
    auto bytes = [](char32_t c) {
        Utf8 u = utf8_encode(c);
        // Only the first `size` entries are compared; whatever the array holds behind them does
        // not matter.
        return std::vector<int>(u.bytes.begin(), u.bytes.begin() + u.size);
    };
    EXPECT_EQ(bytes(U'A'), (std::vector<int>{0x41}));
    EXPECT_EQ(bytes(U'\u00B0'), (std::vector<int>{0xC2, 0xB0}));
    EXPECT_EQ(bytes(U'\u2550'), (std::vector<int>{0xE2, 0x95, 0x90}));
    // 0x1F321 splits into the bit groups 000, 011111, 001100 and 100001, which go behind the
    // prefixes F0, 80, 80 and 80 to give F0 9F 8C A1.
    EXPECT_EQ(bytes(U'\U0001F321'), (std::vector<int>{0xF0, 0x9F, 0x8C, 0xA1}));
}

}  // namespace
}  // namespace qv
