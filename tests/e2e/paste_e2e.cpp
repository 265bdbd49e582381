// A paste into the main screen: every pasted key is refused with the low
// tone, but the keyboard holds only 15 keys, as a PC's does, so the
// program answers again soon after, and Ctrl-C is not kept waiting.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (bells() < 15 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(bells(), 15);

    t.send_keys({"Right"});
    auto moved = t.wait_for(oneshot_highlighted, std::chrono::seconds(2));
    ASSERT_TRUE(moved.ok) << moved.screen.dump();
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
