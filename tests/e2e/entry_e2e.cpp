#include <gtest/gtest.h>

#include "e2e/tmux_session.h"

namespace qv::e2e {
namespace {

TmuxSession::Env bench()
{
    return {{"QV7734_PORTS", "sim"}, {"QV7734_SIM", "th=25,tl=18"}, {"QV7734_TONE", "off"}, {"LANG", "C.UTF-8"}};
}

// Sends one key and waits until the screen shows `ready`.
Screen key_until(TmuxSession& t, const std::string& key, const std::function<bool(const Screen&)>& ready)
{
    t.send_keys({key});
    auto w = t.wait_for(ready);
    EXPECT_TRUE(w.ok) << "after " << key << "\n" << w.screen.dump();
    return w.screen;
}

bool highlighted(const Screen& s, int x, int y)
{
    return s.at(x, y).bg == light_gray;
}

TEST(EntryField, TypedSetPointIsWrittenAndShown)
{
    TmuxSession t({QV7734_BINARY, "1"}, bench());
    auto start = t.wait_for_text("   25 \u00b0C ");
    ASSERT_TRUE(start.ok) << start.screen.dump();

    // From START over to ONESHOT and up onto the TH reading in degrees C.
    key_until(t, "Right", [](const Screen& s) { return highlighted(s, 62, 21); });
    for (int y : {8, 7, 6, 5})
        key_until(t, "Up", [y](const Screen& s) { return highlighted(s, 62, y); });

    // The field opens empty over the reading, with the block cursor first.
    Screen open = key_until(t, "Enter", [](const Screen& s) { return s.text(62, 5, 9) == "         "; });
    EXPECT_EQ(open.at(62, 5).bg, light_gray) << open.dump();
    EXPECT_NE(open.at(63, 5).bg, light_gray);

    t.send_literal("-4");
    auto typed = t.wait_for([](const Screen& s) { return s.text(62, 5, 2) == "-4"; });
    ASSERT_TRUE(typed.ok) << typed.screen.dump();
    EXPECT_EQ(typed.screen.at(64, 5).bg, light_gray) << "block cursor after the last character";

    // A second minus is refused; Backspace takes the 4 back.
    t.send_literal("-");
    key_until(t, "BSpace", [](const Screen& s) { return s.text(62, 5, 2) == "- " && s.at(63, 5).bg == light_gray; });
    t.send_literal("40");
    key_until(t, "Enter", [](const Screen& s) { return s.text(62, 5, 9) == "  -40 \u00b0C "; });
    // Read back, shown in every reading, and the cell highlighted again.
    auto shown = t.wait_for([](const Screen& s) { return highlighted(s, 62, 5) && s.contains("-40.0 \u00b0F"); });
    ASSERT_TRUE(shown.ok) << shown.screen.dump();
    EXPECT_EQ(shown.screen.text(62, 7, 9), "   D8h   ");
    EXPECT_EQ(shown.screen.text(62, 8, 9), "11011000b");

    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    EXPECT_TRUE(status.has_value()) << t.capture().dump();
}

}  // namespace
}  // namespace qv::e2e
