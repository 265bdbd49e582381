// The colours a user sees: the PC's own where the terminal takes 24-bit
// colour, the fixed colours nearest them with 256, the palette's
// otherwise with a readable highlight, and bold and reverse without.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "e2e/tmux_session.h"
#include "support/temp_path.h"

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
        ASSERT_TRUE(t.wait_for([](const Screen& sc) { return sc.raw.find("needs at least 80 x 24") != std::string::npos; }).ok);
        t.resize(80, 25);
        auto back = t.wait_for([](const Screen& sc) { return sc.contains("Using LPT Port 1") && sc.at(62, 21).bg == rgb(0xAA, 0xAA, 0xAA); });
        ASSERT_TRUE(back.ok) << back.screen.raw;
        EXPECT_FALSE(back.screen.contains("needs at least"));
        EXPECT_EQ(back.screen.at(15, 3).fg, rgb(0x55, 0xFF, 0xFF));
    }
}

// tmux-256color without COLORTERM (as over ssh): the fixed colours nearest
// the VGA palette, which no theme changes; so too in a locale without
// UTF-8, where 24-bit colour is announced but its glyphs cannot be sent.
TEST(Colours, TwoHundredFiftySixColourTerminalsGetFixedColours)
{
    for (const char* lang : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(lang);
        TmuxSession t({QV7734_BINARY, "1"}, bench(std::string(lang) == "C" ? "truecolor" : "", lang));
        auto w = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); });
        ASSERT_TRUE(w.ok) << w.screen.raw;
        const Screen& s = w.screen;
        EXPECT_EQ(s.at(54, 21).fg, 231);  // the highlight: white on light gray
        EXPECT_EQ(s.at(54, 21).bg, 248);
        EXPECT_EQ(s.at(15, 3).fg, 87);    // TL, light cyan
        EXPECT_EQ(s.at(63, 3).fg, 203);   // TH, light red
        EXPECT_EQ(s.at(24, 2).fg, 248);   // the title, light gray
        EXPECT_EQ(s.at(24, 2).bg, 16);
    }
}

// GNU screen takes 256 colours but turns 24-bit ones into attributes: a
// COLORTERM left by the outer terminal must not be believed there.
TEST(Colours, GnuScreenWithAnInheritedColortermGetsFixedColours)
{
    // Its sockets in a private folder; with the window closed it ends
    // rather than detaches, so the program ends with the session.
    test::TempPath dir("screenrc");
    std::string sockets = dir.dir() + "/sockets";
    ASSERT_EQ(::mkdir(sockets.c_str(), 0700), 0);
    std::string rc = dir.path();
    std::ofstream(rc) << "autodetach off\nstartup_message off\n";
    TmuxSession t({"env", "TERM=xterm-256color", "SCREENDIR=" + sockets, "screen", "-c", rc, QV7734_BINARY, "1"},
                  bench("truecolor"));
    auto w = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); });
    ASSERT_TRUE(w.ok) << w.screen.raw;
    const Screen& s = w.screen;
    EXPECT_EQ(s.at(54, 21).fg, 231);
    EXPECT_EQ(s.at(54, 21).bg, 248);
    EXPECT_FALSE(s.at(54, 21).dim);
    EXPECT_EQ(s.at(15, 3).fg, 87);
}

// TERM=xterm offers eight colours: the highlight's white would be light
// gray on light gray. With sixteen, the theme's white and light gray may be
// all but alike: there too it is black on light gray.
TEST(Colours, PaletteTerminalsKeepTheHighlightReadable)
{
    for (const char* term : {"xterm", "xterm-16color"}) {
        SCOPED_TRACE(term);
        // Through env: tmux sets TERM in the window itself.
        TmuxSession t({"env", std::string("TERM=") + term, QV7734_BINARY, "1"}, bench("truecolor"));
        auto w = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); });
        ASSERT_TRUE(w.ok) << w.screen.raw;
        const ScreenCell& start = w.screen.at(55, 21);
        EXPECT_EQ(start.bg, palette::light_gray);
        EXPECT_EQ(start.fg, palette::black);
        EXPECT_EQ(w.screen.at(15, 3).fg, std::string(term) == "xterm" ? palette::light_cyan - 8 : palette::light_cyan);
    }
}

// A description whose colour numbers are 24-bit values (xterm-direct):
// only the first eight still name the palette's colours, so without
// COLORTERM it gets those; with it, the VGA palette.
TEST(Colours, DirectColourDescriptionsGetEightColoursOrTheVgaPalette)
{
    {
        TmuxSession t({"env", "TERM=xterm-direct", QV7734_BINARY, "1"}, bench(""));
        auto w = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); });
        ASSERT_TRUE(w.ok) << w.screen.raw;
        EXPECT_EQ(w.screen.at(55, 21).fg, palette::black);
        EXPECT_EQ(w.screen.at(55, 21).bg, palette::light_gray);
        EXPECT_EQ(w.screen.at(15, 3).fg, palette::light_cyan - 8);
        EXPECT_TRUE(w.screen.at(15, 3).bold);
    }
    TmuxSession t({"env", "TERM=xterm-direct", QV7734_BINARY, "1"}, bench("truecolor"));
    auto w = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); });
    ASSERT_TRUE(w.ok) << w.screen.raw;
    EXPECT_EQ(w.screen.at(54, 21).bg, rgb(0xAA, 0xAA, 0xAA));
    EXPECT_EQ(w.screen.at(15, 3).fg, rgb(0x55, 0xFF, 0xFF));
}

// NO_COLOR, and a terminal without colours whatever COLORTERM says: bold
// for the bright colours, reverse for the highlight.
TEST(Colours, NoColourGivesBoldAndReverse)
{
    struct Case {
        const char* term;
        const char* no_color;
    };
    for (Case c : {Case{"tmux-256color", "1"}, Case{"xterm-mono", ""}}) {
        SCOPED_TRACE(c.term);
        TmuxSession::Env env = bench("truecolor");
        env["NO_COLOR"] = c.no_color;
        TmuxSession t({"env", std::string("TERM=") + c.term, QV7734_BINARY, "1"}, env);
        auto w = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && s.at(54, 21).reverse; });
        ASSERT_TRUE(w.ok) << w.screen.raw;
        const Screen& s = w.screen;
        for (int x : {15, 54, 60}) {
            EXPECT_EQ(s.at(x, 21).fg, -1) << x;
            EXPECT_EQ(s.at(x, 21).bg, -1) << x;
        }
        EXPECT_EQ(s.at(15, 3).fg, -1);
        EXPECT_TRUE(s.at(15, 3).bold);   // TL, light cyan
        EXPECT_FALSE(s.at(24, 2).bold);  // the title, light gray
        EXPECT_FALSE(s.at(53, 21).reverse);
    }
}

}  // namespace
}  // namespace qv::e2e
