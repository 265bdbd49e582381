// The real terminal backend in a real terminal: colours and glyphs as the
// terminal shows them, the notice of a small window, the fallback of a
// locale without UTF-8, and the exit on a signal.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "e2e/eventually.h"
#include "e2e/tmux_session.h"
#include "support/temp_path.h"
#include "support/text_file.h"

namespace qv::e2e {
namespace {

TmuxSession::Env bench(const char* lang = "C.UTF-8")
{
    return {{"QV7734_PORTS", "sim,none,none"}, {"QV7734_TONE", "off"}, {"LANG", lang}, {"LC_ALL", lang}};
}

TEST(Terminal, ShowsDosColoursAndBoxGlyphs)
{
    TmuxSession t({QV7734_BINARY, "1"}, bench());
    auto main = t.wait_for_text("Using LPT Port 1");
    ASSERT_TRUE(main.ok) << main.screen.dump();
    const Screen& s = main.screen;
    EXPECT_EQ(s.text(15, 3, 2), "TL") << s.dump();
    EXPECT_EQ(s.at(15, 3).fg, light_cyan);
    EXPECT_EQ(s.text(63, 3, 2), "TH");
    EXPECT_EQ(s.at(63, 3).fg, light_red);
    EXPECT_TRUE(s.contains("\u2554\u2550\u2550")) << s.dump();  // ╔══
    EXPECT_TRUE(s.contains("\u00B0C"));
    EXPECT_TRUE(s.contains("\u25B2\u25B2\u25B2"));
    EXPECT_FALSE(t.cursor_visible());
}

TEST(Terminal, SmallWindowShowsANoticeUntilItIsLargeEnough)
{
    TmuxSession t({QV7734_BINARY, "1"}, bench());
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);

    t.resize(70, 20);
    auto notice = t.wait_for([](const Screen& s) { return s.raw.find("needs at least 80 x 24") != std::string::npos; });
    ASSERT_TRUE(notice.ok) << notice.screen.raw;
    EXPECT_NE(notice.screen.raw.find("This terminal is 70 x 20."), std::string::npos);
    EXPECT_EQ(notice.screen.raw.find("TL"), std::string::npos);

    t.resize(80, 25);
    auto back = t.wait_for_text("Using LPT Port 1");
    ASSERT_TRUE(back.ok) << back.screen.dump();
    EXPECT_FALSE(back.screen.contains("needs at least"));
    EXPECT_EQ(back.screen.at(15, 3).fg, light_cyan);
}

TEST(Terminal, WithoutUtf8LinesAreDrawnWithTheLineSet)
{
    TmuxSession t({QV7734_BINARY, "1"}, bench("C"));
    auto main = t.wait_for_text("Using LPT Port 1");
    ASSERT_TRUE(main.ok) << main.screen.dump();
    const std::string& raw = main.screen.raw;
    // Line drawing goes through the alternate character set (shift out and
    // in), and no byte is left that the locale cannot show.
    EXPECT_NE(raw.find('\x0E'), std::string::npos);
    for (unsigned char c : raw)
        ASSERT_LT(c, 0x80) << raw;
}

// The signal goes to the program alone: a Ctrl-C typed into the window
// would also end the shell that reports the exit status.
void signal_program(TmuxSession& t, int sig)
{
    ASSERT_TRUE(t.signal_program(sig));
}

TEST(Terminal, InterruptAndTerminateEndWith128PlusTheSignal)
{
    for (int sig : {SIGINT, SIGTERM}) {
        TmuxSession t({QV7734_BINARY, "1"}, bench());
        ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
        signal_program(t, sig);
        auto status = t.wait_exit();
        ASSERT_TRUE(status.has_value()) << t.capture().dump();
        EXPECT_EQ(*status, 128 + sig);
        EXPECT_TRUE(t.cursor_visible());
        EXPECT_FALSE(t.capture().contains("Using LPT Port"));
    }
}

// Only what changed reaches the terminal: nothing while the screen stands
// still, a few cells' worth for a move of the highlight.
TEST(Terminal, SendsOnlyWhatChanged)
{
    test::TempPath log{"output"};
    TmuxSession t({QV7734_BINARY, "1"}, bench());
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
    // Once the first read cycle has shown every value, a half second with
    // nothing sent must come (a renderer that repaints never has one).
    t.log_output(log.path());
    bool quiet = false;
    for (int attempt = 0; attempt < 10 && !quiet; ++attempt) {
        std::ofstream(log.path(), std::ios::trunc).flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        quiet = test::read_text(log.path()).empty();
    }
    ASSERT_TRUE(quiet) << test::read_text(log.path());

    t.send_keys({"Right"});
    auto moved = t.wait_for([](const Screen& s) { return s.at(62, 21).bg == light_gray; });  // ONESHOT highlighted
    ASSERT_TRUE(moved.ok) << moved.screen.dump();
    // The move is in the log once both labels have been drawn again.
    std::string sent;
    eventually([&] {
        sent = test::read_text(log.path());
        return sent.find("ONESHOT") != std::string::npos && sent.find("START") != std::string::npos;
    });
    EXPECT_GT(sent.size(), 0u);
    EXPECT_LT(sent.size(), 300u) << sent;  // the whole screen is some 4,000 bytes
}

TEST(Terminal, LeavesNothingBehindAfterAResize)
{
    TmuxSession t({QV7734_BINARY, "1"}, bench());
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
    t.resize(100, 30);
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
    signal_program(t, SIGTERM);
    ASSERT_TRUE(t.wait_exit().has_value()) << t.capture().dump();
    std::string after = t.capture().raw;
    for (const char* piece : {"T/RB", "\u2588", "TL", "Use arrow keys"})
        EXPECT_EQ(after.find(piece), std::string::npos) << piece << "\n" << after;
}

}  // namespace
}  // namespace qv::e2e
