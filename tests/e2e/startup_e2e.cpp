/*
 * Drives one run of the program through a real terminal, from the port dialog to an error screen,
 * back to the dialog and out with q. Each key is sent only after the screen it answers has been
 * seen, so the steps cannot be reordered. The same path runs once per port setting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/tmux_session.h"

namespace qv::e2e {
namespace {


TmuxSession::Env no_ports()
{
    return {{"QV7734_PORTS", "none,none,none"}, {"QV7734_TONE", "off"}, {"LANG", "C.UTF-8"}};
}

class StartUp : public testing::TestWithParam<const char*> {};

// Both a bench with no ports and this machine's real ports, of which a build
// machine has none, give a PC without parallel ports.
INSTANTIATE_TEST_SUITE_P(NoPorts, StartUp, testing::Values("none,none,none", "hw"));

TEST_P(StartUp, DialogErrorScreenAndQuit)
{
    // With parport0 present, key 1 could find a real port and the error screen awaited below would
    // not come.
    if (std::string(GetParam()) == "hw" && std::filesystem::exists("/proc/sys/dev/parport/parport0"))
        GTEST_SKIP() << "this machine has a parallel port";
    TmuxSession::Env env = no_ports();
    // Replaces the none,none,none entry, leaving tone and locale as they are.
    env["QV7734_PORTS"] = GetParam();
    TmuxSession t({QV7734_BINARY}, env);

    auto dialog = t.wait_for_text("Select the parallel port to be used");
    ASSERT_TRUE(dialog.ok) << dialog.screen.dump();
    const Screen& d = dialog.screen;
    // Arguments are column, row and length: 26 characters from column 27 fill columns 27 to 52 of
    // row 11.
    EXPECT_EQ(d.text(27, 11, 26), "QV7734 Development Program") << d.dump();
    EXPECT_EQ(d.text(22, 13, 35), "Select the parallel port to be used");
    EXPECT_EQ(d.text(10, 15, 58), "Enter '1', '2', or '3' for port 1, 2, or 3, or 'q' to quit");
    EXPECT_EQ(d.at(27, 11).fg, white);
    EXPECT_FALSE(t.cursor_visible());

    t.send_literal("1");
    auto error = t.wait_for_text("does not exist!");
    ASSERT_TRUE(error.ok) << error.screen.dump();
    EXPECT_EQ(error.screen.text(24, 13, 34), "Parallel port LPT1 does not exist!") << error.screen.dump();
    EXPECT_EQ(error.screen.text(27, 15, 29), "Press a key to continue . . .");
    EXPECT_FALSE(error.screen.contains("Select the parallel port"));

    // x is not among the dialog's choices, so it serves only to leave the error screen.
    t.send_literal("x");
    auto again = t.wait_for_text("Select the parallel port to be used");
    ASSERT_TRUE(again.ok) << again.screen.dump();
    EXPECT_FALSE(again.screen.contains("does not exist"));

    t.send_literal("q");
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(t.cursor_visible());
    // Nothing of the program is left on the terminal; only the shell's report.
    Screen after = t.capture();
    for (int y = 1; y <= 25; ++y) {
        std::string row = after.row_text(y);
        // A row holding the exit report is exempt; in others npos means nothing but spaces.
        if (row.find("[exit") == std::string::npos) {
            EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << after.dump();
        }
    }
}

}  // namespace
}  // namespace qv::e2e
