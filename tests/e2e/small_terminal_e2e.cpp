// The sizes terminals open with. At 80 x 24 the program is drawn with one
// blank row left out; smaller, it shows a notice that says how to get the
// room, and refuses every key that comes while the notice is up, so that
// nothing happens that the user cannot see.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/eventually.h"
#include "e2e/tmux_session.h"
#include "support/temp_path.h"
#include "support/text_file.h"

namespace qv::e2e {
namespace {

// A part whose readings stand still, so that two screens can be compared.
TmuxSession::Env bench(const std::string& ports = "sim,none,none")
{
    return {{"QV7734_PORTS", ports}, {"QV7734_SIM", "temp=21,th=25,tl=18,drift=0"}, {"QV7734_TONE", "off"},
            {"LANG", "C.UTF-8"}};
}

bool highlighted(const Screen& s, int x, int y)
{
    return s.at(x, y).bg == light_gray;
}

bool main_screen_at_start(const Screen& s)
{
    return s.contains("Using LPT Port 1") && s.contains("   25 \u00b0C ") && highlighted(s, 54, 21);
}

// The first read cycle is over: the temperature, TH and TL are shown in
// binary, TL last of all.
bool main_screen_read(const Screen& s)
{
    return s.contains("Using LPT Port 1") && s.contains("00010101b") && s.contains("00011001b") && s.contains("00010010b");
}

// The entry field in TL's place, blank and highlighted.
bool entry_field_open(const Screen& s)
{
    return s.text(8, 5, 9) == "         " && highlighted(s, 8, 5);
}

bool notice(const Screen& s)
{
    return s.contains("needs at least 80 x 24.");
}

bool same_cell(const ScreenCell& a, const ScreenCell& b)
{
    return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.dim == b.dim &&
           a.reverse == b.reverse;
}

bool blank_row(const Screen& s, int y)
{
    return s.row_text(y) == std::string(80, ' ');
}

// `small` (24 rows) is `full` (25 rows) with row `left_out` taken out,
// which is blank.
testing::AssertionResult without_row(const Screen& full, const Screen& small, int left_out)
{
    if (!blank_row(full, left_out))
        return testing::AssertionFailure() << "row " << left_out << " is not blank\n" << full.dump();
    for (int y = 1; y <= 24; ++y) {
        int from = y < left_out ? y : y + 1;
        for (int x = 1; x <= 80; ++x)
            if (!same_cell(small.at(x, y), full.at(x, from)))
                return testing::AssertionFailure() << "row " << y << " column " << x << " differs from row " << from
                                                   << " of the full screen\nfull:\n"
                                                   << full.dump() << "24 rows:\n"
                                                   << small.dump();
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult same_screen(const Screen& a, const Screen& b)
{
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            if (!same_cell(a.at(x, y), b.at(x, y)))
                return testing::AssertionFailure() << "differs at " << x << "," << y << "\nbefore:\n"
                                                   << a.dump() << "after:\n"
                                                   << b.dump();
    return testing::AssertionSuccess();
}

struct SizeCase {
    int width, height;
    bool usable;
    const char* hint;  // the notice's advice

    friend void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }
};

std::string size_name(const testing::TestParamInfo<SizeCase>& p)
{
    return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
}

class AtSize : public testing::TestWithParam<SizeCase> {};

// Started in a window of that size: the main screen, whose keys work, or
// the notice until the window is made 80 x 25, and then the main screen
// in full.
TEST_P(AtSize, MainScreenOrTheNotice)
{
    const SizeCase c = GetParam();
    TmuxSession t({QV7734_BINARY, "1"}, bench(), c.width, c.height);
    if (c.usable) {
        auto up = t.wait_for([&](const Screen& s) {
            return s.contains("Using LPT Port 1") && s.contains("   25 \u00b0C ") && highlighted(s, 54, 21);
        });
        ASSERT_TRUE(up.ok) << up.screen.dump();
        // The help line is on the terminal's last row, the rest in place.
        EXPECT_EQ(up.screen.text(2, c.height, 30), "Use arrow keys to move cursor.") << up.screen.dump();
        EXPECT_EQ(up.screen.text(14, 19, 6), "STATUS");
        EXPECT_EQ(up.screen.text(24, 2, 6), "QV7734");
        t.send_keys({"Right"});
        auto moved = t.wait_for([](const Screen& s) { return highlighted(s, 62, 21); });
        EXPECT_TRUE(moved.ok) << moved.screen.dump();
        return;
    }
    auto shown = t.wait_for(notice);
    ASSERT_TRUE(shown.ok) << shown.screen.dump();
    std::ostringstream now;
    now << "This terminal is " << c.width << " x " << c.height << ".";
    EXPECT_TRUE(shown.screen.contains(now.str())) << shown.screen.dump();
    EXPECT_TRUE(shown.screen.contains(c.hint)) << shown.screen.dump();
    EXPECT_FALSE(shown.screen.contains("STATUS"));

    t.resize(80, 25);
    auto up = t.wait_for(main_screen_at_start);
    ASSERT_TRUE(up.ok) << up.screen.dump();
    EXPECT_FALSE(up.screen.contains("needs at least"));
}

INSTANTIATE_TEST_SUITE_P(
    SmallTerminal, AtSize,
    testing::Values(SizeCase{80, 25, true, ""}, SizeCase{80, 24, true, ""},
                    SizeCase{80, 23, false, "Make the window larger, or turn tmux's status line off: tmux set status off"},
                    SizeCase{79, 25, false, "Make the window larger."}),
    size_name);

struct PlaceCase {
    const char* name;
    std::vector<std::string> argv_after_binary;
    const char* ports;
    std::vector<std::string> keys;  // from the main screen
    bool (*drawn)(const Screen&);  // everything the place shows is on the screen
    int left_out;  // the row a 24-row terminal leaves out
    bool rgb = false;  // in 24-bit colour, past curses

    friend void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }
};

class ResizeAt : public testing::TestWithParam<PlaceCase> {};

// From 25 rows to 24 and back, wherever the program waits: at 24 the same
// screen with one blank row left out, at 25 the screen as it was.
TEST_P(ResizeAt, TwentyFourRowsAndBack)
{
    const PlaceCase c = GetParam();
    std::vector<std::string> argv = {QV7734_BINARY};
    argv.insert(argv.end(), c.argv_after_binary.begin(), c.argv_after_binary.end());
    TmuxSession::Env env = bench(c.ports);
    if (c.rgb)
        env["COLORTERM"] = "truecolor";
    TmuxSession t(argv, env);
    if (!c.keys.empty()) {
        ASSERT_TRUE(t.wait_for(main_screen_at_start).ok) << t.capture().dump();
        t.send_keys(c.keys);
    }
    auto there = t.wait_for(c.drawn);
    ASSERT_TRUE(there.ok) << there.screen.dump();
    Screen full = there.screen;

    t.resize(80, 24);
    auto small = t.wait_for([&](const Screen& s) { return without_row(full, s, c.left_out); }, std::chrono::seconds(3));
    EXPECT_TRUE(without_row(full, small.screen, c.left_out));

    t.resize(80, 25);
    auto back = t.wait_for([&](const Screen& s) { return same_screen(full, s); }, std::chrono::seconds(3));
    EXPECT_TRUE(same_screen(full, back.screen));
}

INSTANTIATE_TEST_SUITE_P(
    SmallTerminal, ResizeAt,
    testing::Values(
        PlaceCase{"MainScreen", {"1"}, "sim,none,none", {}, main_screen_read, 24},
        PlaceCase{"MainScreenIn24BitColour", {"1"}, "sim,none,none", {}, main_screen_read, 24, true},
        PlaceCase{"EntryField", {"1"}, "sim,none,none", {"Up", "Up", "Left", "Left", "Enter"}, entry_field_open, 24},
        PlaceCase{"ThermostatModePrompt", {"1"}, "sim,none,none", {"Up", "Up", "Left", "Down", "Down", "Down", "Enter"},
                  [](const Screen& s) { return s.contains("Type 'm' to toggle back to communication mode, or 'q' to quit"); },
                  25},
        PlaceCase{"LinkLossPrompt", {"1"}, "adapter,none,none", {},
                  [](const Screen& s) { return s.contains("Otherwise, press 'q' to quit"); }, 25},
        PlaceCase{"PortDialog", {}, "sim,none,none", {},
                  [](const Screen& s) { return s.contains("Enter '1', '2', or '3' for port 1, 2, or 3, or 'q' to quit"); },
                  25},
        PlaceCase{"PortErrorScreen", {"2"}, "sim,none,none", {},
                  [](const Screen& s) { return s.contains("Press a key to continue . . ."); }, 25}),
    [](const testing::TestParamInfo<PlaceCase>& p) { return std::string(p.param.name); });

// The part's registers and mode as the simulated bench keeps them.
std::string registers(const std::string& state_file)
{
    std::istringstream in(test::read_text(state_file));
    std::string line, out;
    while (std::getline(in, line))
        for (const char* key : {"lpt1.th=", "lpt1.tl=", "lpt1.config=", "lpt1.mode="})
            if (line.starts_with(key))
                out += line + "\n";
    return out;
}

struct HiddenKeysCase {
    const char* name;
    std::vector<std::string> keys_to_get_there;  // from the main screen
    bool (*there)(const Screen&);
    std::vector<std::string> hidden_keys;

    friend void PrintTo(const HiddenKeysCase& c, std::ostream* out) { *out << c.name; }
};

class KeysBehindTheNotice : public testing::TestWithParam<HiddenKeysCase> {};

// Keys typed while the notice is up are refused, one low tone each, and
// reach neither the main screen, nor a prompt, nor the entry field: at
// 80 x 23 Right and Enter would toggle ONESHOT, 'm' at the thermostat-mode
// prompt leave it, 5 and Enter in the field set TL to 5.
TEST_P(KeysBehindTheNotice, AreRefusedAndTheScreenComesBackInFull)
{
    const HiddenKeysCase c = GetParam();
    test::TempPath state{"bench.state"};
    test::TempPath log{"output"};
    TmuxSession::Env env = bench();
    env["QV7734_SIM_STATE"] = state.path();
    env["QV7734_TONE"] = "bell";
    TmuxSession t({QV7734_BINARY, "1"}, env);
    ASSERT_TRUE(t.wait_for(main_screen_at_start).ok) << t.capture().dump();
    t.send_keys(c.keys_to_get_there);
    auto there = t.wait_for(c.there);
    ASSERT_TRUE(there.ok) << there.screen.dump();
    Screen before = there.screen;
    const std::string registers_before = registers(state.path());
    ASSERT_NE(registers_before, "");

    t.resize(80, 23);
    ASSERT_TRUE(t.wait_for(notice).ok) << t.capture().dump();
    t.log_output(log.path());
    auto bells = [&] {
        const std::string sent = test::read_text(log.path());
        return static_cast<size_t>(std::count(sent.begin(), sent.end(), '\a'));
    };
    // Each key is refused before the next is typed, as a person types.
    for (size_t i = 0; i < c.hidden_keys.size(); ++i) {
        t.send_keys({c.hidden_keys[i]});
        EXPECT_TRUE(eventually([&] { return bells() >= i + 1; })) << "no low tone for " << c.hidden_keys[i];
    }
    EXPECT_EQ(registers(state.path()), registers_before);

    // The screen comes back only once every key before the resize has been
    // served: a tone after it would belong to a key that got through.
    t.resize(80, 25);
    auto back = t.wait_for([&](const Screen& s) { return same_screen(before, s); }, std::chrono::seconds(3));
    EXPECT_TRUE(same_screen(before, back.screen));
    EXPECT_EQ(bells(), c.hidden_keys.size());
    EXPECT_EQ(registers(state.path()), registers_before);
}

INSTANTIATE_TEST_SUITE_P(
    SmallTerminal, KeysBehindTheNotice,
    testing::Values(
        HiddenKeysCase{"MainScreen", {}, main_screen_read, {"Right", "Enter"}},
        HiddenKeysCase{"ThermostatModePrompt",
                       {"Up", "Up", "Left", "Down", "Down", "Down", "Enter"},
                       [](const Screen& s) { return s.contains("Type 'm' to toggle back to communication mode, or 'q' to quit"); },
                       {"m"}},
        HiddenKeysCase{"EntryField",
                       {"Up", "Up", "Left", "Left", "Enter"},
                       [](const Screen& s) { return s.text(8, 5, 9) == "         " && highlighted(s, 8, 5); },
                       {"5", "Enter"}}),
    [](const testing::TestParamInfo<HiddenKeysCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qv::e2e
