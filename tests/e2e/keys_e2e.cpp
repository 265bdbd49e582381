// Keys as a modern terminal sends them: escape sequences the PC has no key
// for, Alt, a split arrow key, control keys and extended keys at the
// prompts. The program must run on, every key taken whole.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/eventually.h"
#include "e2e/tmux_session.h"
#include "support/occurrences.h"
#include "support/shell_command.h"
#include "support/temp_path.h"
#include "support/text_file.h"

namespace qv::e2e {
namespace {

TmuxSession::Env bench(const std::string& ports = "sim,none,none")
{
    return {{"QV7734_PORTS", ports}, {"QV7734_TONE", "off"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
}

bool main_screen(const Screen& s)
{
    return s.contains("Using LPT Port 1");
}

// The highlight on ONESHOT (one Right from START) or on START.
// (light gray in the palette, or in the VGA's own colours)
bool highlighted(const ScreenCell& c)
{
    return c.bg == light_gray || c.bg == rgb(0xAA, 0xAA, 0xAA);
}
bool on_oneshot(const Screen& s)
{
    return highlighted(s.at(62, 21));
}
bool on_start(const Screen& s)
{
    return highlighted(s.at(54, 21));
}

// The entry field over TL in degrees C: nine blank cells on black with the
// block cursor, light gray, in the first.
bool field_open(const Screen& s)
{
    return s.text(8, 5, 9) == "         " && s.at(8, 5).bg == light_gray && s.at(9, 5).bg != light_gray;
}

// The modes of the program's terminal, as stty shows them.
std::string terminal_modes(TmuxSession& t)
{
    return test::run_shell("stty -a -F " + shell_quote(t.pane_tty())).out;
}

// Under a shell with job control the program is the terminal's foreground
// job alone, so Ctrl-C and Ctrl-Z reach it and not the shell that reports.
std::vector<std::string> job_controlled(const std::string& script)
{
    return {"sh", "-c", "set -m; " + script};
}

TEST(Keys, EscapeSequencesAndAltAreKeysNotEsc)
{
    TmuxSession t({QV7734_BINARY, "1"}, bench());
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
    ASSERT_TRUE(t.wait_for(on_start).ok);

    t.send_keys({"M-x", "M-q", "M-["});
    t.send_bytes("\x1b[25~");            // a key the PC lacks
    t.send_bytes("\x1b[29~");            // the Menu key
    t.send_bytes("\x1b[1;5E");           // Ctrl with the keypad's centre
    t.send_bytes("\x1b[<0;10;5M");       // a mouse report
    t.send_bytes("\x1b[I");              // a focus event
    t.send_bytes("\x1b[200~q\r\x1b[201~");  // a bracketed paste
    t.send_bytes("\x1b[57399u");         // a key in the kitty protocol
    t.send_literal("\u20ac");            // a character outside code page 437
    t.send_keys({"Right"});
    auto moved = t.wait_for(on_oneshot);
    ASSERT_TRUE(moved.ok) << moved.screen.dump();
    EXPECT_TRUE(main_screen(moved.screen)) << moved.screen.dump();
    EXPECT_FALSE(t.wait_exit(std::chrono::milliseconds(300)).has_value()) << "the program ended";

    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 0);
}

// ssh may deliver an arrow key's ESC apart from the rest.
TEST(Keys, ArrowKeySplitWithinTheEscapeDelayIsOneKey)
{
    TmuxSession t({QV7734_BINARY, "1"}, bench());
    ASSERT_TRUE(t.wait_for(on_start).ok);
    t.send_bytes("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    t.send_bytes("[C");
    auto moved = t.wait_for(on_oneshot);
    ASSERT_TRUE(moved.ok) << moved.screen.dump();
    EXPECT_FALSE(t.wait_exit(std::chrono::milliseconds(300)).has_value()) << "the ESC was taken for Esc";
}

TEST(Keys, EscapeDelayFollowsEscdelay)
{
    TmuxSession::Env env = bench();
    env["ESCDELAY"] = "10";
    TmuxSession t({QV7734_BINARY, "1"}, env);
    ASSERT_TRUE(t.wait_for(on_start).ok);
    t.send_bytes("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t.send_bytes("[C");  // too late: the ESC alone was Esc
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 0);
}

// Ctrl-S would freeze the screen and Ctrl-\ end the program with a core
// dump; here they are keys the main screen refuses. The modes of before
// come back when the program ends, and Ctrl-C still interrupts it.
TEST(Keys, ControlKeysAreKeysAndCtrlCStillInterrupts)
{
    TmuxSession t(job_controlled("'" QV7734_BINARY "' 1"), bench());
    ASSERT_TRUE(t.wait_for(on_start).ok);
    std::string running = terminal_modes(t);
    EXPECT_NE(running.find("-ixon"), std::string::npos) << running;
    EXPECT_NE(running.find("quit = <undef>;"), std::string::npos) << running;

    t.send_keys({"C-s", "Right"});
    auto moved = t.wait_for(on_oneshot);
    ASSERT_TRUE(moved.ok) << "the screen froze\n" << moved.screen.dump();
    t.send_keys({"C-q", "C-\\", "Left"});
    auto back = t.wait_for(on_start);
    ASSERT_TRUE(back.ok) << back.screen.dump();
    EXPECT_FALSE(t.wait_exit(std::chrono::milliseconds(300)).has_value()) << "the program ended";

    t.send_keys({"C-c"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 130);
    std::string after = terminal_modes(t);
    EXPECT_NE(after.find(" ixon"), std::string::npos) << after;
    EXPECT_NE(after.find("quit = ^\\;"), std::string::npos) << after;
}

// In the palette's colours and in 24-bit colour, which curses does not draw.
TEST(Keys, SuspendStopsTheProgramAndResumeRedraws)
{
    for (const char* colorterm : {"", "truecolor"}) {
        SCOPED_TRACE(testing::Message() << "COLORTERM=" << colorterm);
        TmuxSession::Env env = bench();
        env["COLORTERM"] = colorterm;
        // The shell resumes the stopped program at once and tells, at the end,
        // how the first run of it ended.
        TmuxSession t(job_controlled("'" QV7734_BINARY "' 1; first=$?; fg >/dev/null; last=$?; "
                                     "echo \"[first $first]\"; exit $last"),
                      env);
        ASSERT_TRUE(t.wait_for(on_start).ok);
        t.send_keys({"Right"});
        ASSERT_TRUE(t.wait_for(on_oneshot).ok);
        test::TempPath log{"output"};
        t.log_output(log.path());
        t.send_keys({"C-z"});
        // Stopped, the program leaves the alternate screen; resumed by the
        // shell, it comes back to it.
        ASSERT_TRUE(eventually([&] {
            const std::string out = test::read_text(log.path());
            const size_t left = out.find("\x1b[?1049l");
            return left != std::string::npos && out.find("\x1b[?1049h", left) != std::string::npos;
        })) << test::read_text(log.path());
        t.send_keys({"Left"});
        auto resumed = t.wait_for([](const Screen& s) { return main_screen(s) && on_start(s); });
        ASSERT_TRUE(resumed.ok) << resumed.screen.dump();
        // Resumed, the control keys are keys again.
        std::string modes = terminal_modes(t);
        EXPECT_NE(modes.find("-ixon"), std::string::npos) << modes;
        EXPECT_NE(modes.find("quit = <undef>;"), std::string::npos) << modes;
        t.send_keys({"Escape"});
        auto status = t.wait_exit();
        ASSERT_TRUE(status.has_value()) << t.capture().dump();
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(t.capture().contains("[first 148]")) << t.capture().dump();  // 128 + SIGTSTP: stopped
    }
}

// Extended keys whose scan codes equal the answers' letters: Right 'M',
// PgDn 'Q', Del 'S', F9 'C'. None of them answers a prompt.
TEST(Keys, ExtendedKeysAtThePromptsAreNoAnswers)
{
    {
        // The terminal's bell is the low tone: a refused key shows in the output.
        TmuxSession::Env env = bench();
        env["QV7734_TONE"] = "bell";
        TmuxSession t({QV7734_BINARY, "1"}, env);
        ASSERT_TRUE(t.wait_for(on_start).ok);
        t.send_keys({"Up", "Up", "Left", "Down", "Down", "Down", "Enter"});  // SWITCH MODE
        ASSERT_TRUE(t.wait_for_text("Part is in thermostat mode").ok) << t.capture().dump();
        test::TempPath log{"output"};
        t.log_output(log.path());
        t.send_keys({"Right", "PgDn", "Del", "F9", "M-m", "M-q"});
        // The part is still in thermostat mode: the 'm' after those keys
        // brings it back (taken early, this 'm' would be refused on the main
        // screen) and it answers.
        t.send_literal("m");
        auto w = t.wait_for([](const Screen& sc) { return sc.contains("Using LPT Port 1") && sc.text(36, 17, 9).find("°C") != std::string::npos; });
        ASSERT_TRUE(w.ok) << w.screen.dump();
        // Two keys, each served after a pass of the polling loop: the link
        // stays up, the highlight on SWITCH MODE moves down and back.
        t.send_keys({"Down"});
        auto down = t.wait_for([](const Screen& sc) { return highlighted(sc.at(16, 21)); });  // CLEAR THF
        ASSERT_TRUE(down.ok) << down.screen.dump();
        t.send_keys({"Up"});
        auto up = t.wait_for([](const Screen& sc) { return highlighted(sc.at(16, 14)); });  // SWITCH MODE
        ASSERT_TRUE(up.ok) << up.screen.dump();
        EXPECT_FALSE(up.screen.contains("Communication to the QV7734 is off")) << up.screen.dump();
        EXPECT_EQ(test::read_text(log.path()).find('\a'), std::string::npos) << "a key was refused";
    }
    {
        TmuxSession t({QV7734_BINARY, "1"}, bench("adapter,none,none"));  // no part: the link-loss prompt
        ASSERT_TRUE(t.wait_for_text("Otherwise, press 'q' to quit").ok) << t.capture().dump();
        test::TempPath log{"output"};
        t.log_output(log.path());
        t.send_keys({"Del", "PgDn", "F9", "Right"});
        // Then 'c': the main screen once, and with no part the prompt again.
        // Taken for an answer, those keys would have quit, opened the
        // dialog (which takes no 'c') or drawn the main screen twice.
        t.send_literal("c");
        auto redrawn = t.wait_for_text("Use arrow keys");
        ASSERT_TRUE(redrawn.ok) << redrawn.screen.dump();
        auto again = t.wait_for_text("Otherwise, press 'q' to quit");
        ASSERT_TRUE(again.ok) << again.screen.dump();
        EXPECT_EQ(test::occurrences(test::read_text(log.path()), "arrow"), 1u) << test::read_text(log.path());
        t.send_literal("q");
        auto status = t.wait_exit();
        ASSERT_TRUE(status.has_value()) << t.capture().dump();
        EXPECT_EQ(*status, 0);
    }
    {
        TmuxSession t({QV7734_BINARY, "3"}, bench());  // no LPT3: the error screen, then the dialog
        ASSERT_TRUE(t.wait_for_text("Parallel port LPT3 does not exist!").ok) << t.capture().dump();
        t.send_keys({"PgDn"});
        ASSERT_TRUE(t.wait_for_text("Select the parallel port to be used").ok) << t.capture().dump();
        t.send_keys({"PgDn", "End", "M-n"});  // Alt+N's scan code is '1'
        // Then '3', which only the dialog answers, with the error screen:
        // taken for '1', Alt+N would have left the dialog already.
        t.send_literal("3");
        ASSERT_TRUE(t.wait_for_text("Parallel port LPT3 does not exist!").ok) << t.capture().dump();
        t.send_keys({"PgDn"});
        ASSERT_TRUE(t.wait_for_text("Select the parallel port to be used").ok) << t.capture().dump();
        t.send_literal("1");
        ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok) << t.capture().dump();
    }
}

// A resize while the program waits for a key shows at once, without a key:
// at the link-loss prompt, the thermostat-mode prompt and in the entry field.
TEST(Keys, ResizeWhileAPromptWaitsShowsAtOnce)
{
    struct Case {
        const char* where;
        const char* ports;
        std::vector<std::string> keys;
        const char* shows;
    } cases[] = {
        {"link-loss prompt", "adapter,none,none", {}, "Otherwise, press 'q' to quit"},
        {"thermostat-mode prompt", "sim,none,none", {"Up", "Up", "Left", "Down", "Down", "Down", "Enter"},
         "Part is in thermostat mode"},
        {"entry field", "sim,none,none", {"Up", "Up", "Left", "Left", "Enter"}, "Using LPT Port 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        TmuxSession t({QV7734_BINARY, "1"}, bench(c.ports));
        bool field = std::string(c.where) == "entry field";
        auto waiting = [&](const Screen& s) { return s.contains(c.shows) && (!field || field_open(s)); };
        if (!c.keys.empty()) {
            ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok);
            t.send_keys(c.keys);
        }
        ASSERT_TRUE(t.wait_for(waiting).ok) << t.capture().dump();
        t.resize(70, 20);
        auto notice = t.wait_for([](const Screen& s) { return s.raw.find("needs at least 80 x 24") != std::string::npos; },
                                 std::chrono::seconds(2));
        ASSERT_TRUE(notice.ok) << notice.screen.raw;
        t.resize(80, 25);
        auto back = t.wait_for(waiting, std::chrono::seconds(2));
        ASSERT_TRUE(back.ok) << back.screen.dump();
        EXPECT_FALSE(back.screen.contains("needs at least"));
    }
}

}  // namespace
}  // namespace qv::e2e
