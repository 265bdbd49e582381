/*
 * Runs the program in tmux on a simulated port and compares text and colours at fixed screen
 * cells. One capture, taken once the three Celsius readings have appeared, serves all the layout
 * checks; a key press then leads to a second capture that shows the highlight moved.
 */
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"

namespace qv::e2e {
namespace {


TmuxSession::Env bench()
{
    // Three different temperatures, so a reading drawn in another's place cannot pass.
    return {{"QV7734_PORTS", "sim,none,none"},
            {"QV7734_SIM", "temp=23,th=28,tl=18"},
            {"QV7734_TONE", "off"},
            {"LANG", "C.UTF-8"}};
}

TEST(MainScreen, LooksAsOnThePc)
{
    TmuxSession t({QV7734_BINARY, "1"}, bench());
    // Waits for all three readings together, since a capture taken earlier could hold a half-drawn
    // screen.
    auto w = t.wait_for([](const Screen& s) {
        return s.text(8, 5, 9) == "   18 °C " && s.text(62, 5, 9) == "   28 °C " && s.text(36, 17, 9) == "   23 °C ";
    });
    ASSERT_TRUE(w.ok) << w.screen.dump();
    const Screen& s = w.screen;

    // The framed set-point boxes.
    for (int x : {6, 54}) {
        EXPECT_TRUE(shown(s, x, 4, "╔══════════════════╗", light_gray));
        EXPECT_TRUE(shown(s, x, 7, "║", light_gray));
        EXPECT_TRUE(shown(s, x + 19, 7, "║", light_gray));
        EXPECT_TRUE(shown(s, x, 9, "╚══════════════════╝", light_gray));
    }
    EXPECT_TRUE(shown(s, 20, 5, "▲▲▲", light_cyan));
    EXPECT_TRUE(shown(s, 20, 8, "▼▼▼", light_cyan));
    EXPECT_TRUE(shown(s, 57, 5, "▲▲▲", light_red));
    EXPECT_TRUE(shown(s, 57, 8, "▼▼▼", light_red));
    // 18 × 9/5 + 32 = 64.4; in the TH box, 28 = 16 + 8 + 4 gives 00011100.
    EXPECT_TRUE(shown(s, 8, 6, "  64.4 °F", light_cyan));
    EXPECT_TRUE(shown(s, 62, 8, "00011100b", light_red));

    // The thermometer at 23 C: bulb, four filled segments, the rest empty.
    EXPECT_TRUE(shown(s, 32, 5, "125°C", light_gray));
    EXPECT_TRUE(shown(s, 43, 14, "-67°F", light_gray));
    EXPECT_TRUE(shown(s, 38, 15, "████", red));
    EXPECT_TRUE(shown(s, 39, 16, "▀▀", red));
    // -67 °F is -55 °C, so ten rows span 180 °C, 18 each; 23 °C lies 78 above the bottom, 4.3
    // rows, and four are filled.
    for (int row = 11; row <= 14; ++row)
        EXPECT_TRUE(shown(s, 39, row, "──", black, red)) << "row " << row;
    for (int row = 5; row <= 10; ++row)
        EXPECT_TRUE(shown(s, 39, row, "──", red)) << "row " << row;
    EXPECT_TRUE(shown(s, 36, 19, "  73.4 °F", white));

    EXPECT_TRUE(shown(s, 7, 23, "* DONE", light_green));
    EXPECT_TRUE(shown(s, 56, 13, "Using LPT Port 1", light_green));
    EXPECT_TRUE(shown(s, 2, 25, "Use arrow keys to move cursor.  Press ENTER to activate function under cursor.",
                      white));

    // The highlight starts on START and follows the arrows.
    EXPECT_TRUE(shown(s, 54, 21, " START ", white, light_gray));
    t.send_keys({"Right"});
    // Waits on ONESHOT's first cell, because the redraw comes some time after the key is sent.
    auto moved = t.wait_for([](const Screen& m) { return m.at(62, 21).bg == light_gray; });
    ASSERT_TRUE(moved.ok) << moved.screen.dump();
    EXPECT_TRUE(shown(moved.screen, 62, 21, "o ONESHOT", white, light_gray));
    EXPECT_TRUE(shown(moved.screen, 54, 21, " START ", yellow));
}

}  // namespace
}  // namespace qv::e2e
