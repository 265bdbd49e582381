/*
 * Runs the binary through env(1) with a fixture preloaded, then judges the run by the screen, the
 * exit status and two files: the fixture's log and its record of line directions. The constructor
 * sets up the environment, the file paths and the tmux session; after that keys go in through
 * tmux, commands to the part through a named pipe, and unplugging is done by creating a file. The
 * scenario functions at the end start from ready() and finish with quit(), which is where the two
 * files are checked, so a failed ASSERT in a scenario returns before that check.
 */
#include "e2e/preloaded_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "fixture/preloaded.h"
#include "support/text_file.h"

namespace qv::e2e {

namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), taking one cell for each: "
// 24 °C " is 10 bytes but 9 cells, as ° takes two bytes. Wide or combining characters would be
// miscounted.
int cells(const std::string& text)
{
    int n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The GPIO fixture's file of the part's lines' directions ("17 out", DQ,
// CLK and RST in turn), as the process left them: a line for each output.
std::string left_driven(const std::string& path)
{
    std::ifstream in(path);
    std::string report;
    unsigned line = 0;
    std::string direction;
    // The reads stay in step with the roles because each pass takes one number and one direction.
    // Once a read fails the stream stays failed, so an absent or short file adds no further lines.
    for (const char* role : {"DQ", "CLK", "RST"})
        if (in >> line >> direction && direction == "out")
            report += "gpio fixture: line " + std::to_string(line) + " (" + role + ") left an output\n";
    return report;
}

}  // namespace

std::string preload_items(const char* fixture)
{
    std::string items;
    for (const std::string& item : fixture::preload_environment(fixture))
        items += shell_quote(item) + " ";
    return items;
}

// `env` and `args` go in unquoted for the shell to split, so a caller must quote values with
// spaces itself. Standard input is /dev/null, so nothing waits for typing.
test::ShellResult run_with_fixture(const char* fixture, const std::string& binary, const std::string& env,
                                   const std::string& args)
{
    test::TempPath directions("directions");
    test::ShellResult r = test::run_shell("env " + (fixture ? preload_items(fixture) : "") +
                                          "GPIO_FIXTURE_DIRECTIONS=" + shell_quote(directions.path()) + " " + env + " " +
                                          shell_quote(binary) + " " + args + " 2>&1 </dev/null");
    r.out += left_driven(directions.path());
    return r;
}

PreloadedRun::PreloadedRun(const char* fixture, const std::string& ports, TmuxSession::Env extra, int height,
                           const char* unplug_variable)
    : dir_("control"), log_(dir_.dir() + "/fixture.log"), directions_(dir_.dir() + "/directions"),
      unplug_(dir_.dir() + "/unplugged")
{
    TmuxSession::Env env{{"QV7734_PORTS", ports},
                         {"QV7734_SIM", preloaded_part},
                         {"QV7734_SIM_CONTROL", dir_.path()},
                         {"QV7734_TONE", "off"},
                         {"LANG", "C.UTF-8"}};
    if (unplug_variable)
        env.emplace(unplug_variable, unplug_);
    // insert keeps a key that is already there, so `extra` cannot replace the ports or the
    // simulated part. The directions variable is filled in only afterwards, so a path given in
    // `extra` stands and directions_ follows it.
    env.insert(extra.begin(), extra.end());
    // Judged here, from the file, however the program ends.
    if (!env.emplace("GPIO_FIXTURE_DIRECTIONS", directions_).second)
        directions_ = env["GPIO_FIXTURE_DIRECTIONS"];
    // The "sh" after the script becomes $0, leaving the binary and "1" for "$@". The preload is
    // env's argument, so the shell runs without it, and exec puts the program in the shell's
    // place, so its exit status is the session's.
    const std::string script = "exec env " + preload_items(fixture) + " \"$@\" 2>" + shell_quote(log_);
    session_ = std::make_unique<TmuxSession>(std::vector<std::string>{"sh", "-c", script, "sh", QV7734_BINARY, "1"},
                                             env, 80, height);
}

void PreloadedRun::command(const std::string& line)
{
    int fd = -1;
    // Opening a FIFO for writing with O_NONBLOCK fails at once while it has no reader, so this
    // retries every 20 ms for up to 5 s instead of hanging on a program still starting.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         fd < 0 && std::chrono::steady_clock::now() < until;) {
        fd = ::open(dir_.path().c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(fd, 0) << "nobody holds the control pipe " << dir_.path();
    const std::string text = line + "\n";
    // Success means the line is in the pipe, not that the part has acted on it; callers wait for
    // the effect on the screen.
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

Screen PreloadedRun::ready()
{
    auto w = t().wait_for([](const Screen& s) {
        // The 23.5 in preloaded_part is displayed as 24.
        return s.text(36, 17, 9) == "   24 °C " && s.text(62, 5, 9) == "   30 °C " && s.text(8, 5, 9) == "   -5 °C " &&
               s.contains("Using LPT Port 1");
    });
    EXPECT_TRUE(w.ok) << w.screen.dump() << complaints();
    return w.screen;
}

void PreloadedRun::wait_text(int x, int y, const std::string& text)
{
    auto w = t().wait_for([&](const Screen& s) { return s.text(x, y, cells(text)) == text; });
    EXPECT_TRUE(w.ok) << "waiting for '" << text << "' at " << x << "," << y << "\n" << w.screen.dump();
}

void PreloadedRun::wait_highlight(int x, int y, const std::string& text)
{
    auto w = t().wait_for([&](const Screen& s) { return shown(s, x, y, text, white, light_gray); });
    EXPECT_TRUE(w.ok) << "waiting for the highlight on '" << text << "'\n" << w.screen.dump();
}

void PreloadedRun::quit()
{
    t().send_keys({"Escape"});
    // The exit comes first because the directions are final only once the process has ended.
    EXPECT_EQ(t().wait_exit(), 0);
    EXPECT_EQ(complaints(), "");
}

void PreloadedRun::pull_out()
{
    // The temporary stream closes at the end of the statement, so the file exists on return.
    std::ofstream(unplug_.c_str()) << "gone\n";
}

void PreloadedRun::plug_back_in()
{
    std::remove(unplug_.c_str());
}

std::string PreloadedRun::complaints() const
{
    return test::read_text(log_) + left_driven(directions_);
}

void step_a_set_point_and_toggle_pol(PreloadedRun& run)
{
    Screen s = run.ready();
    EXPECT_TRUE(shown(s, 56, 13, "Using LPT Port 1", light_green)) << s.dump();
    // The same values in eight bits: 30 is 16+8+4+2, and -5 is 256-5 = 251 in two's complement.
    EXPECT_TRUE(s.contains("00011110b"));   // TH 30
    EXPECT_TRUE(s.contains("11111011b"));   // TL -5
    EXPECT_TRUE(s.contains("* ONESHOT"));
    EXPECT_TRUE(s.contains("* POL"));

    // START -> Up, Up: the TH up arrow.
    run.t().send_keys({"Up", "Up"});
    // Enter acts on the highlighted cell, so the highlight is awaited before it is sent.
    run.wait_highlight(57, 5, "▲▲▲");
    run.t().send_keys({"Enter"});
    run.wait_text(62, 5, "   31 °C ");
    run.wait_text(62, 8, "00011111b");

    // Back down to START, then Left, Down, Right, Right: POL.
    run.t().send_keys({"Down", "Down"});
    run.wait_highlight(54, 21, " START ");
    run.t().send_keys({"Left", "Down", "Right", "Right"});
    run.wait_highlight(62, 22, "* POL    ");
    run.t().send_keys({"Enter"});
    run.wait_highlight(62, 22, "o POL    ");
    run.quit();
}

void switch_to_thermostat_mode_and_back(PreloadedRun& run)
{
    run.ready();
    // START -> Up, Up, Left, Down, Down, Down: SWITCH MODE.
    run.t().send_keys({"Up", "Up", "Left", "Down", "Down", "Down"});
    run.wait_highlight(16, 14, " SWITCH MODE ");
    run.t().send_keys({"Enter"});
    auto prompt = run.t().wait_for_text("Part is in thermostat mode");
    ASSERT_TRUE(prompt.ok) << prompt.screen.dump();
    run.t().send_literal("m");
    // The title shows the main screen is back; ready() then requires the part's own values.
    run.wait_text(24, 2, "QV7734 Development Program v1.0");
    run.ready();
    run.wait_highlight(16, 14, " SWITCH MODE ");
    EXPECT_FALSE(run.t().capture().contains("Communication to the QV7734 is off"));
    run.quit();
}

void survive_the_part_pulled_and_put_back(PreloadedRun& run)
{
    run.ready();
    run.command("remove");
    auto lost = run.t().wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(5));
    ASSERT_TRUE(lost.ok) << lost.screen.dump();
    run.command("insert");
    run.t().send_literal("c");
    // Both conditions are needed: the prompt could vanish before the part has been read again.
    auto back = run.t().wait_for([](const Screen& s) {
        return !s.contains("Communication to the QV7734 is off") && s.text(62, 5, 9) == "   30 °C ";
    });
    ASSERT_TRUE(back.ok) << back.screen.dump();
    run.quit();
}

}  // namespace qv::e2e
