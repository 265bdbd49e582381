// A paste into the main screen: every pasted key is refused with the low
// tone, but the keyboard holds only 15 keys, as a PC's does, so the
// program answers again soon after, and Ctrl-C is not kept waiting.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/eventually.h"
#include "e2e/tmux_session.h"
#include "support/temp_path.h"
#include "support/text_file.h"

namespace qv::e2e {
namespace {

bool start_highlighted(const Screen& s)
{
    return s.at(54, 21).bg == light_gray;
}

bool oneshot_highlighted(const Screen& s)
{
    return s.at(62, 21).bg == light_gray;
}

// The output of a move onto ONESHOT has reached the log: what came before
// it is there too.
void wait_for_redrawn_oneshot(const std::string& log)
{
    EXPECT_TRUE(eventually([&] { return test::read_text(log).find("ONESHOT") != std::string::npos; }))
        << test::read_text(log);
}

// On the main screen at START: a marked paste of 1,000 characters, then
// Right, which the program serves at once; one low tone in all.
void expect_a_marked_paste_refused_once(TmuxSession& t, const std::string& log)
{
    t.log_output(log);
    t.paste(std::string(1000, 'x'), true);
    t.send_keys({"Right"});
    auto moved = t.wait_for(oneshot_highlighted, std::chrono::seconds(2));
    ASSERT_TRUE(moved.ok) << moved.screen.dump();
    wait_for_redrawn_oneshot(log);
    const std::string sent = test::read_text(log);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 1);
}

TEST(Paste, CostsAtMostFifteenRefusals)
{
    test::TempPath log{"output"};
    TmuxSession t({QV7734_BINARY, "1"}, {{"QV7734_PORTS", "sim"}, {"QV7734_TONE", "bell"}, {"LANG", "C.UTF-8"}});
    auto up = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); });
    ASSERT_TRUE(up.ok) << up.screen.dump();
    t.log_output(log.path());

    // A thousand refused keys would take 100 s; fifteen take 1.5 s, and a
    // key typed while they sound finds the buffer full, as on a PC.
    auto bells = [&] {
        const std::string sent = test::read_text(log.path());
        return std::count(sent.begin(), sent.end(), '\a');
    };
    t.paste(std::string(1000, 'x'));
    eventually([&] { return bells() >= 15; }, std::chrono::seconds(6));

    // A key after them is served once they have sounded: no refusal comes after.
    t.send_keys({"Right"});
    auto moved = t.wait_for(oneshot_highlighted, std::chrono::seconds(2));
    ASSERT_TRUE(moved.ok) << moved.screen.dump();
    wait_for_redrawn_oneshot(log.path());
    EXPECT_EQ(bells(), 15);
}

// The program asks the terminal to mark pastes: then a paste of any
// length is one refused key, and the next key is served at once.
TEST(Paste, MarkedPasteIsOneRefusal)
{
    test::TempPath log{"output"};
    TmuxSession t({QV7734_BINARY, "1"}, {{"QV7734_PORTS", "sim"}, {"QV7734_TONE", "bell"}, {"LANG", "C.UTF-8"}});
    auto up = t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); });
    ASSERT_TRUE(up.ok) << up.screen.dump();
    expect_a_marked_paste_refused_once(t, log.path());
}

// Leaving the program unmarks pastes, whatever the way out; a suspend
// unmarks them too, and the resume marks them again.
TEST(Paste, MarkedOnlyWhileTheProgramRuns)
{
    TmuxSession t({QV7734_BINARY, "1"}, {{"QV7734_PORTS", "sim"}, {"QV7734_TONE", "off"}, {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    // The terminal echoes what is pasted now, brackets included if marked.
    t.paste("pasted", true);
    auto pasted = t.wait_for_text("pasted");
    ASSERT_TRUE(pasted.ok) << pasted.screen.dump();
    EXPECT_FALSE(pasted.screen.contains("[200~")) << pasted.screen.dump();
}

// The mouse wheel is not turned into arrow keys while the program runs
// (alternate scroll off), and the terminal's own setting comes back on the
// way out, Esc or Ctrl-C; tmux lacks the mode, so what the program sent
// the terminal is read back from a recording of it.
TEST(Paste, WheelIsNoArrowKeysWhileTheProgramRuns)
{
    for (const char* way_out : {"Escape", "C-c"}) {
        SCOPED_TRACE(way_out);
        test::TempPath sent{"typescript"};
        TmuxSession t({"script", "-q", "-f", "-e", "-c", std::string(QV7734_BINARY) + " 1", sent.path()},
                      {{"QV7734_PORTS", "sim"}, {"QV7734_TONE", "off"}, {"LANG", "C.UTF-8"}});
        ASSERT_TRUE(t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); }).ok)
            << t.capture().dump();
        const std::string at_start = test::read_text(sent.path());
        const size_t saved = at_start.find("\x1b[?1007s");
        ASSERT_NE(saved, std::string::npos);
        EXPECT_NE(at_start.find("\x1b[?1007l", saved), std::string::npos);
        EXPECT_EQ(at_start.find("\x1b[?1007r"), std::string::npos);

        t.send_keys({way_out});
        ASSERT_TRUE(eventually([&] {
            const std::string all = test::read_text(sent.path());
            return all.rfind("\x1b[?1007r") != std::string::npos && all.rfind("\x1b[?1007r") > all.rfind("\x1b[?1007l");
        })) << "the alternate-scroll setting was not given back";
    }
}

TEST(Paste, SuspendUnmarksAndResumeMarksAgain)
{
    test::TempPath inputrc{"inputrc"};
    test::TempPath log{"output"};
    // The shell's own line editor would mark pastes at its prompt.
    std::ofstream(inputrc.path()) << "set enable-bracketed-paste off\n";
    TmuxSession t({"bash", "--norc", "--noprofile", "-i"},
                  {{"QV7734_PORTS", "sim"}, {"QV7734_TONE", "bell"}, {"LANG", "C.UTF-8"},
                   {"INPUTRC", inputrc.path()}, {"PS1", "$ "}});
    ASSERT_TRUE(t.wait_for_text("$ ").ok) << t.capture().dump();
    t.send_literal(std::string(QV7734_BINARY) + " 1");
    t.send_keys({"Enter"});
    ASSERT_TRUE(t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); }).ok)
        << t.capture().dump();

    t.send_keys({"C-z"});
    auto stopped = t.wait_for_text("Stopped");
    ASSERT_TRUE(stopped.ok) << stopped.screen.dump();
    t.send_literal("cat -v");
    t.send_keys({"Enter"});
    // The paste is for cat, not for the shell's line editor.
    ASSERT_TRUE(eventually([&] { return t.current_command() == "cat"; })) << t.current_command();
    t.paste("while-suspended", true);
    t.send_keys({"Enter"});
    auto echoed = t.wait_for_text("while-suspended");
    ASSERT_TRUE(echoed.ok) << echoed.screen.dump();
    EXPECT_FALSE(echoed.screen.contains("[200~")) << echoed.screen.dump();
    t.send_keys({"C-c"});

    t.send_literal("fg");
    t.send_keys({"Enter"});
    ASSERT_TRUE(t.wait_for([](const Screen& s) { return s.contains("Using LPT Port 1") && start_highlighted(s); }).ok)
        << t.capture().dump();
    expect_a_marked_paste_refused_once(t, log.path());
    t.send_keys({"Escape"});
}

TEST(Paste, InterruptEndsTheProgramBehindAHugePaste)
{
    TmuxSession t({QV7734_BINARY, "1"}, {{"QV7734_PORTS", "sim"}, {"QV7734_TONE", "off"}, {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
    t.paste(std::string(100'000, 'x'));
    t.send_keys({"C-c"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 130);
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_FALSE(t.capture().contains("Using LPT Port"));
}

}  // namespace
}  // namespace qv::e2e
