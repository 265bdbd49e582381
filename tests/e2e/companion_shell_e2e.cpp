// qv7734ctl in an interactive bash on a real terminal, as its users run it:
// a loop of logs that one Ctrl-C ends, and the completion typed with Tab.

#include <gtest/gtest.h>

#include <string>

#include "e2e/interactive_bash.h"
#include "support/temp_path.h"

namespace qv::e2e {
namespace {

// A shell loop of logs: one Ctrl-C ends the log under way by SIGINT, and
// the shell, seeing that, leaves the loop: no second round.
TEST(CompanionShell, OneCtrlCEndsALoopOfLogs)
{
    TmuxSession t = interactive_bash();
    ASSERT_TRUE(t.wait_for_text("$ ").ok);
    t.send_literal("for i in 1 2 3; do qv7734ctl log --interval 0.1 --count 100 >/dev/null; echo \"rou\"\"nd $i\"; done; echo \"loop\"\" left\"");
    t.send_keys({"Enter"});
    auto logging = t.wait_for_text(" row");
    ASSERT_TRUE(logging.ok) << logging.screen.dump();
    t.send_keys({"C-c"});
    t.send_literal("echo \"after: $?\"");
    t.send_keys({"Enter"});
    auto after = t.wait_for_text("after: 130");
    ASSERT_TRUE(after.ok) << after.screen.dump();
    // What the loop would print is typed apart, so that only its output matches.
    EXPECT_FALSE(after.screen.contains("round")) << after.screen.dump();
    EXPECT_FALSE(after.screen.contains("loop left")) << after.screen.dump();
}

}  // namespace
}  // namespace qv::e2e

namespace qv::e2e {
namespace {

// The completion as readline uses it: a word typed, Tab, and the line read
// back from the screen. Readline splits words at '=', and escapes what
// `-o filenames` inserts, which only a real shell shows.
class Completion : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(t_.wait_for_text("$ ").ok);
        t_.send_literal(std::string("cd ") + shell_quote(dir_.dir()) + " && touch 'night log.csv' && . " +
                        shell_quote(QV7734CTL_COMPLETION) + " && clear");
        t_.send_keys({"Enter"});
        ASSERT_TRUE(t_.wait_for([](const Screen& s) { return s.row_text(1).starts_with("$ ") && !s.contains("touch"); }).ok);
    }

    // Types `typed` and the keys after it, then a sentinel "Z" that shows
    // they were all taken, and waits until the prompt's line reads `line`
    // and the sentinel.
    testing::AssertionResult completes(const std::string& typed, const std::vector<std::string>& keys,
                                       const std::string& line)
    {
        t_.send_literal(typed);
        t_.send_keys(keys);
        t_.send_literal("Z");
        auto shown = t_.wait_for([&](const Screen& s) { return prompt_line(s) == "$ " + line + "Z"; },
                                 std::chrono::seconds(3));
        const std::string got = prompt_line(shown.screen);
        // Clear the line for the next case (Ctrl-U, Ctrl-L).
        t_.send_keys({"C-e", "C-u", "C-l"});
        t_.wait_for([&](const Screen& s) { return prompt_line(s) == "$"; });
        if (shown.ok)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "typed '" << typed << "': the line reads '" << got << "', not '$ " << line
                                           << "Z'\n" << shown.screen.dump();
    }

    // The last line that starts with the prompt, without trailing blanks.
    static std::string prompt_line(const Screen& s)
    {
        std::string found;
        for (int y = 1; y <= 25; ++y) {
            std::string text = s.row_text(y);
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            if (text == "$" || text.starts_with("$ "))
                found = text;
        }
        return found;
    }

    test::TempPath dir_{"completion"};
    TmuxSession t_ = interactive_bash();
};

TEST_F(Completion, FlagValuesAfterAnEqualsSignGoInUnescaped)
{
    EXPECT_TRUE(completes("qv7734ctl set config tr", {"Tab"}, "qv7734ctl set config trb="));
    EXPECT_TRUE(completes("qv7734ctl set config trb=0 one", {"Tab"}, "qv7734ctl set config trb=0 oneshot="));
    EXPECT_TRUE(completes("qv7734ctl set config trb=0 oneshot=", {"Tab", "Tab"}, "qv7734ctl set config trb=0 oneshot="));
    EXPECT_TRUE(completes("qv7734ctl log --format=j", {"Tab"}, "qv7734ctl log --format=jsonl "));
    EXPECT_TRUE(completes("qv7734ctl log --format j", {"Tab"}, "qv7734ctl log --format jsonl "));
    EXPECT_TRUE(completes("qv7734ctl --port=a", {"Tab"}, "qv7734ctl --port=all "));
}

TEST_F(Completion, FileNamesAreQuotedAsFileNames)
{
    EXPECT_TRUE(completes("qv7734ctl log -o nig", {"Tab"}, "qv7734ctl log -o night\\ log.csv "));
    EXPECT_TRUE(completes("qv7734ctl plot nig", {"Tab"}, "qv7734ctl plot night\\ log.csv "));
}

TEST_F(Completion, ProgramFlagsAfterTheCommandAndNoFlagTwice)
{
    EXPECT_TRUE(completes("qv7734ctl get --js", {"Tab"}, "qv7734ctl get --json "));
    EXPECT_TRUE(completes("qv7734ctl get th --po", {"Tab"}, "qv7734ctl get th --port "));
    EXPECT_TRUE(completes("qv7734ctl log --int", {"Tab"}, "qv7734ctl log --interval "));
    // Given already: nothing to complete.
    EXPECT_TRUE(completes("qv7734ctl log --interval 1 --int", {"Tab"}, "qv7734ctl log --interval 1 --int"));
    EXPECT_TRUE(completes("qv7734ctl --json get --js", {"Tab"}, "qv7734ctl --json get --js"));
    EXPECT_TRUE(completes("qv7734ctl log -o x.csv --outp", {"Tab"}, "qv7734ctl log -o x.csv --outp"));
}

TEST_F(Completion, CommandsAndTheirWords)
{
    EXPECT_TRUE(completes("qv7734ctl therm", {"Tab"}, "qv7734ctl thermostat "));
    EXPECT_TRUE(completes("qv7734ctl --port 2 de", {"Tab"}, "qv7734ctl --port 2 detect "));
    EXPECT_TRUE(completes("qv7734ctl get te", {"Tab"}, "qv7734ctl get temp "));
    EXPECT_TRUE(completes("qv7734ctl set t", {"Tab"}, "qv7734ctl set t"));   // th or tl
    EXPECT_TRUE(completes("qv7734ctl set th -5 --js", {"Tab"}, "qv7734ctl set th -5 --json "));
}

}  // namespace
}  // namespace qv::e2e
