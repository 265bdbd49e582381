// The colours a user sees: the PC's own where the terminal takes 24-bit
// colour, the palette's otherwise, and a readable highlight with only
// eight colours.

#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"

namespace qv::e2e {
namespace {

TmuxSession::Env bench(const std::string& colorterm, const std::string& lang = "C.UTF-8")
{
    return {{"QV7734_PORTS", "sim,none,none"}, {"QV7734_TONE", "off"}, {"LANG", lang}, {"LC_ALL", lang},
            {"COLORTERM", colorterm}};
}

// START at 54,21, highlighted at program start.
bool start_highlighted(const Screen& s)
{
    return s.text(54, 21, 7) == " START " && s.at(54, 21).bg != s.at(53, 21).bg;
}

TEST(Colours, DirectColourTerminalsGetTheVgaPalette)
{
    for (const char* colorterm : {"truecolor", "24bit"}) {
        SCOPED_TRACE(colorterm);
        TmuxSession t({QV7734_BINARY, "1"}, bench(colorterm));
        auto w = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); });
        ASSERT_TRUE(w.ok) << w.screen.raw;
        const Screen& s = w.screen;
        EXPECT_EQ(s.at(54, 21).fg, rgb(0xFF, 0xFF, 0xFF));  // the highlight: white on light gray
        EXPECT_EQ(s.at(54, 21).bg, rgb(0xAA, 0xAA, 0xAA));
        EXPECT_EQ(s.at(15, 3).fg, rgb(0x55, 0xFF, 0xFF));   // TL, light cyan
        EXPECT_EQ(s.at(63, 3).fg, rgb(0xFF, 0x55, 0x55));   // TH, light red
        EXPECT_EQ(s.text(6, 4, 3), "\u2554\u2550\u2550") << s.dump();

        // A move of the highlight, and a window too small and large again, redraw in the same colours.
        t.send_keys({"Right"});
        auto moved = t.wait_for([](const Screen& sc) { return sc.at(62, 21).bg == rgb(0xAA, 0xAA, 0xAA); });
        ASSERT_TRUE(moved.ok) << moved.screen.raw;
        EXPECT_EQ(moved.screen.at(54, 21).bg, rgb(0, 0, 0));
        t.resize(70, 20);
        ASSERT_TRUE(t.wait_for([](const Screen& sc) { return sc.raw.find("needs at least 80 x 25") != std::string::npos; }).ok);
        t.resize(80, 25);
        auto back = t.wait_for([](const Screen& sc) { return sc.contains("Using LPT Port 1") && sc.at(62, 21).bg == rgb(0xAA, 0xAA, 0xAA); });
        ASSERT_TRUE(back.ok) << back.screen.raw;
        EXPECT_FALSE(back.screen.contains("needs at least"));
        EXPECT_EQ(back.screen.at(15, 3).fg, rgb(0x55, 0xFF, 0xFF));
    }
}

TEST(Colours, WithoutDirectColourThePaletteIsUsed)
{
    for (const char* lang : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(lang);
        // A locale without UTF-8 keeps the palette even where 24-bit colour is announced.
        TmuxSession t({QV7734_BINARY, "1"}, bench(std::string(lang) == "C" ? "truecolor" : "", lang));
        auto w = t.wait_for([](const Screen& s) { return s.raw.find("Using LPT Port 1") != std::string::npos; });
        ASSERT_TRUE(w.ok) << w.screen.raw;
        EXPECT_EQ(w.screen.at(15, 3).fg, light_cyan);
        EXPECT_EQ(w.screen.at(54, 21).fg, white);
        EXPECT_EQ(w.screen.at(54, 21).bg, light_gray);
    }
}

// TERM=xterm offers eight colours: the highlight's white would be light
// gray on light gray.
TEST(Colours, EightColoursKeepTheHighlightReadable)
{
    // Through env: tmux sets TERM in the window itself.
    TmuxSession t({"env", "TERM=xterm", QV7734_BINARY, "1"}, bench(""));
    auto w = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); });
    ASSERT_TRUE(w.ok) << w.screen.raw;
    const ScreenCell& start = w.screen.at(55, 21);
    EXPECT_EQ(start.bg, light_gray);
    EXPECT_NE(start.fg, start.bg);
    EXPECT_EQ(start.fg, black);
}

}  // namespace
}  // namespace qv::e2e
