// The whole program in a real terminal against the simulated bench: the
// read cycle, the keys and cells, conversions, thermostat mode and the
// link-loss prompt, with the part pulled out through the control pipe.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/tmux_session.h"
#include "support/sim_control.h"

namespace qv::e2e {
namespace {

// A running program on a simulated bench with its control pipe.
class Bench {
public:
    explicit Bench(const std::string& sim = "", const std::string& ports = "sim,none,none")
    {
        char dir[] = "/tmp/qv7734-e2e-XXXXXX";
        dir_ = mkdtemp(dir);
        pipe_ = dir_ + "/control";
        session_ = std::make_unique<TmuxSession>(
            std::vector<std::string>{QV7734_BINARY, "1"},
            TmuxSession::Env{{"QV7734_PORTS", ports},
                             {"QV7734_SIM", sim},
                             {"QV7734_SIM_CONTROL", pipe_},
                             {"QV7734_TONE", "off"},
                             {"LANG", "C.UTF-8"}});
    }
    ~Bench()
    {
        session_.reset();
        unlink(pipe_.c_str());
        rmdir(dir_.c_str());
    }

    TmuxSession& t() { return *session_; }

    // Returns once the program has read the command.
    void command(const std::string& line) { test::send_command_taken(pipe_, line); }

    // Waits for the four displays of the first read cycle.
    Screen ready()
    {
        auto w = t().wait_for([](const Screen& s) {
            return s.text(36, 17, 9).find("°C") != std::string::npos && s.text(62, 5, 9).find("°C") != std::string::npos &&
                   s.text(8, 5, 9).find("°C") != std::string::npos && s.contains("Using LPT Port");
        });
        EXPECT_TRUE(w.ok) << w.screen.dump();
        return w.screen;
    }

    Screen wait_text(int x, int y, const std::string& text)
    {
        auto w = t().wait_for([&](const Screen& s) { return s.text(x, y, cells(text)) == text; });
        EXPECT_TRUE(w.ok) << "waiting for '" << text << "' at " << x << "," << y << "\n" << w.screen.dump();
        return w.screen;
    }

    // Waits until the highlight bar covers `text` at x, y.
    Screen wait_highlight(int x, int y, const std::string& text)
    {
        auto w = t().wait_for([&](const Screen& s) { return shown(s, x, y, text, white, light_gray); });
        EXPECT_TRUE(w.ok) << "waiting for the highlight on '" << text << "'\n" << w.screen.dump();
        return w.screen;
    }

    // Waits until the highlight bar covers `length` cells from x, y,
    // whatever they show.
    Screen wait_highlight_at(int x, int y, int length)
    {
        auto w = t().wait_for([&](const Screen& s) {
            for (int i = 0; i < length; ++i)
                if (s.at(x + i, y).bg != light_gray || s.at(x + i, y).fg != white)
                    return false;
            return true;
        });
        EXPECT_TRUE(w.ok) << "waiting for the highlight at " << x << "," << y << "\n" << w.screen.dump();
        return w.screen;
    }

    static int cells(const std::string& text)
    {
        int n = 0;
        for (unsigned char c : text)
            n += (c & 0xC0) != 0x80;
        return n;
    }

private:
    std::string dir_;
    std::string pipe_;
    std::unique_ptr<TmuxSession> session_;
};

int shown_celsius(const Screen& s)
{
    return std::atoi(s.text(36, 17, 5).c_str());
}

TEST(Program, FirstCycleShowsEveryDisplayAndServesKeysTypedAhead)
{
    Bench b("temp=22,th=27,tl=16,config=0x04");
    b.t().send_keys({"Right"});  // before the first read cycle
    Screen s = b.ready();
    EXPECT_TRUE(shown(s, 36, 17, "   22 °C ", white)) << s.dump();
    EXPECT_TRUE(shown(s, 62, 5, "   27 °C ", light_red));
    EXPECT_TRUE(shown(s, 8, 5, "   16 °C ", light_cyan));
    EXPECT_TRUE(shown(s, 7, 13, "* T/RB", light_green));
    EXPECT_TRUE(shown(s, 56, 13, "Using LPT Port 1", light_green));
    b.wait_highlight(62, 21, "o ONESHOT");
    EXPECT_TRUE(shown(b.t().capture(), 54, 21, " START ", yellow));
}

TEST(Program, SetPointsByArrowsAndInEachNotation)
{
    Bench b("th=25,tl=18");
    b.ready();
    // START -> Up, Up: the TH up arrow; Enter twice.
    b.t().send_keys({"Up", "Up"});
    b.wait_highlight(57, 5, "▲▲▲");
    b.t().send_keys({"Enter"});
    b.wait_text(62, 5, "   26 °C ");
    b.t().send_keys({"Enter"});
    b.wait_text(62, 5, "   27 °C ");

    struct Case {
        const char* move;
        int row;
        const char* typed;
        const char* celsius;
    } cases[] = {
        {"Right", 5, "30", "   30 °C "},      // TH in °C
        {"Down", 6, "95", "   35 °C "},       // TH in °F: 95 °F is 35 °C
        {"Down", 7, "1e", "   30 °C "},       // TH in hexadecimal
        {"Down", 8, "11001", "   25 °C "},    // TH in binary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        b.t().send_keys({c.move});
        b.wait_highlight_at(62, c.row, 9);
        b.t().send_keys({"Enter"});
        // The field opens empty, with the block cursor in its first cell.
        b.t().wait_for([&](const Screen& s) { return s.at(62, c.row).bg == light_gray && s.text(62, c.row, 9) == "         "; });
        b.t().send_literal(c.typed);
        b.t().send_keys({"Enter"});
        b.wait_text(62, 5, c.celsius);
        b.wait_highlight_at(62, c.row, 9);  // the cell is highlighted again
    }
}

TEST(Program, EachConfigurationCell)
{
    Bench b("config=0x1A");  // THF, TLF and POL set
    Screen s = b.ready();
    EXPECT_TRUE(shown(s, 7, 21, "* THF", light_green)) << s.dump();
    EXPECT_TRUE(shown(s, 7, 22, "* TLF", light_green));
    EXPECT_TRUE(shown(s, 62, 22, "* POL    ", yellow));

    // START -> Left: CLEAR THF (16); Enter.
    b.t().send_keys({"Left"});
    b.wait_highlight(16, 21, "  CLEAR THF  ");
    b.t().send_keys({"Enter"});
    s = b.wait_text(7, 21, "o THF");
    EXPECT_TRUE(shown(s, 7, 22, "* TLF", light_green)) << "clearing THF keeps TLF";
    // Down: CLEAR TLF.
    b.t().send_keys({"Down", "Enter"});
    b.wait_text(7, 22, "o TLF");
    // Right, Right: POL (35); Enter toggles it.
    b.t().send_keys({"Right", "Right"});
    b.wait_highlight(62, 22, "* POL    ");
    b.t().send_keys({"Enter"});
    b.wait_highlight(62, 22, "o POL    ");
    // Up: ONESHOT (34).
    b.t().send_keys({"Up", "Enter"});
    b.wait_highlight(62, 21, "* ONESHOT");
    // Right -> CLEAR THF (16), Up: SWITCH MODE, Up: POWER UP MODE.
    b.t().send_keys({"Right", "Up", "Up"});
    b.wait_highlight(16, 13, "POWER UP MODE");
    b.t().send_keys({"Enter"});
    b.wait_text(7, 13, "* T/RB");
}

TEST(Program, StartThenTheTemperatureFollowsTheAmbient)
{
    Bench b("temp=20");
    Screen s = b.ready();
    int before = shown_celsius(s);
    EXPECT_EQ(before, 20) << s.dump();
    b.command("temp 60");
    b.t().send_keys({"Enter"});  // START
    auto w = b.t().wait_for([&](const Screen& sc) { return shown_celsius(sc) >= before + 3; }, std::chrono::seconds(20));
    EXPECT_TRUE(w.ok) << w.screen.dump();
    b.wait_text(7, 23, "* DONE");
}

// START -> Up, Up, Left, Down, Down, Down: SWITCH MODE.
void to_switch_mode(Bench& b)
{
    b.t().send_keys({"Up", "Up", "Left", "Down", "Down", "Down"});
    b.wait_highlight(16, 14, " SWITCH MODE ");
}

TEST(Program, SwitchModeAndBack)
{
    Bench b;
    b.ready();
    to_switch_mode(b);
    b.t().send_keys({"Enter"});
    // The whole prompt, not its first lines: tmux may show a screen half sent.
    auto prompt = b.t().wait_for([](const Screen& s) {
        return s.contains("Part is in thermostat mode") && s.contains("Type 'm' to toggle back");
    });
    ASSERT_TRUE(prompt.ok) << prompt.screen.dump();
    EXPECT_TRUE(shown(prompt.screen, 28, 12, "Part is in thermostat mode", light_red));
    EXPECT_TRUE(shown(prompt.screen, 11, 14, "Type 'm' to toggle back to communication mode, or 'q' to quit", light_red));
    b.t().send_literal("x5");  // ignored
    b.t().send_literal("m");
    b.wait_text(24, 2, "QV7734 Development Program v1.0");
    b.ready();
    b.wait_highlight(16, 14, " SWITCH MODE ");
}

TEST(Program, SwitchModeAndQuitLeavesThePartRegulating)
{
    Bench b;
    b.ready();
    to_switch_mode(b);
    b.t().send_keys({"Enter"});
    ASSERT_TRUE(b.t().wait_for_text("Part is in thermostat mode").ok);
    b.t().send_literal("q");
    EXPECT_EQ(b.t().wait_exit(), 0);
    EXPECT_TRUE(b.t().cursor_visible());
}

TEST(Program, RemovedPartBringsTheLinkLossPromptAndBack)
{
    Bench b;
    b.ready();
    b.t().send_keys({"Down"});  // STOP
    b.wait_highlight(54, 22, " STOP  ");
    b.command("remove");
    // The whole prompt, not its first line: tmux may show a screen half sent.
    auto prompt = b.t().wait_for([](const Screen& s) {
        return s.contains("Communication to the QV7734 is off") && s.contains("Otherwise, press 'q' to quit");
    });
    ASSERT_TRUE(prompt.ok) << prompt.screen.dump();
    const Screen& p = prompt.screen;
    EXPECT_TRUE(shown(p, 24, 10, "Communication to the QV7734 is off", light_red));
    EXPECT_TRUE(shown(p, 15, 12, "(possible missing part or wrong parallel port number)", light_red));
    EXPECT_TRUE(shown(p, 5, 14, "If part has been removed, then insert part and type 'c' to communicate", light_red));
    EXPECT_TRUE(shown(p, 13, 16, "If wrong port, type 's' to select new parallel port number", light_red));
    EXPECT_TRUE(shown(p, 25, 18, "Otherwise, press 'q' to quit", light_red));

    b.command("insert");
    b.t().send_literal("c");
    b.ready();
    b.wait_highlight(54, 22, " STOP  ");
}

TEST(Program, AnotherPortAfterTheLinkIsLost)
{
    Bench b("", "sim,sim,none");
    b.ready();
    b.command("remove");  // both parts: the commands act on every simulated adapter
    ASSERT_TRUE(b.t().wait_for_text("Communication to the QV7734 is off").ok);
    b.t().send_literal("s");
    ASSERT_TRUE(b.t().wait_for_text("Select the parallel port to be used").ok);
    b.command("insert");
    b.t().send_literal("2");
    b.ready();
    b.wait_text(56, 13, "Using LPT Port 2");
}

TEST(Program, QuitAtEachPrompt)
{
    struct Case {
        const char* name;
        const char* keys;
    } cases[] = {{"link-loss prompt", "q"}, {"port dialog", "sq"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b("", "adapter,none,none");  // no part: the prompt comes at once
        ASSERT_TRUE(b.t().wait_for_text("Communication to the QV7734 is off").ok);
        for (char k : std::string(c.keys)) {
            b.t().send_literal(std::string(1, k));
            if (k == 's') {
                ASSERT_TRUE(b.t().wait_for_text("Select the parallel port to be used").ok);
            }
        }
        EXPECT_EQ(b.t().wait_exit(), 0);
        EXPECT_TRUE(b.t().cursor_visible());
    }
}

TEST(Program, EscFromAnyCellEndsIt)
{
    for (const std::vector<std::string>& moves :
         {std::vector<std::string>{}, {"Up", "Up", "Right"}, {"Left", "Up", "Up"}, {"Right", "Right", "Down"}}) {
        Bench b;
        b.ready();
        if (!moves.empty())
            b.t().send_keys(moves);
        b.t().send_keys({"Escape"});
        EXPECT_EQ(b.t().wait_exit(), 0);
        EXPECT_TRUE(b.t().cursor_visible());
    }
}

}  // namespace
}  // namespace qv::e2e
