// The program's tones through the sound card: the default ALSA device sent
// into a file by an ALSA configuration, and the sound in it measured.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/square_wave.h"
#include "support/temp_path.h"

namespace qv::e2e {
namespace {

constexpr unsigned rate_hz = 48000;

// The program on a sound card whose default device, by an ALSA
// configuration of the test's own, records into a file.
struct RecordedRun {
    explicit RecordedRun(const std::vector<std::string>& argv) : t(argv, environment()) {}

    // Every tone of the run so far, in order.
    std::vector<test::MeasuredTone> tones() const
    {
        return test::measure_square_waves(test::read_s16_file(recording.path()), rate_hz);
    }

    test::TempPath config{"asound.conf"};
    test::TempPath recording{"tones.raw"};
    TmuxSession t;   // last: the program starts once its configuration is written

private:
    TmuxSession::Env environment()
    {
        std::ofstream(config.path()) << test::alsa_config_recording_to(recording.path());
        return {{"QV7734_PORTS", "sim,none,none"},
                {"QV7734_TONE", "audio"},
                {"ALSA_CONFIG_PATH", config.path()},
                {"LANG", "C.UTF-8"}};
    }
};

TEST(Tones, RefusalAndConfirmationThroughTheSoundCard)
{
    RecordedRun run({QV7734_BINARY, "1"});
    TmuxSession& t = run.t;
    auto on_start = [](const Screen& s) { return s.at(54, 21).bg == light_gray; };
    ASSERT_TRUE(t.wait_for(on_start).ok) << t.capture().dump();
    t.send_literal("x");        // refused: the low tone
    t.send_keys({"Enter"});     // START: the high tone
    t.send_literal("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    EXPECT_EQ(*status, 0);

    // One device for the whole run: the file holds every tone, in order.
    auto tones = run.tones();
    ASSERT_EQ(tones.size(), 3u);
    for (int i : {0, 2}) {
        EXPECT_NEAR(tones[i].hz, 100, 1) << i;
        EXPECT_NEAR(tones[i].ms, 100, 0.5) << i;
    }
    EXPECT_NEAR(tones[1].hz, 1000, 10);
    EXPECT_NEAR(tones[1].ms, 10, 0.5);
}

// The keys the terminal's own description names are known: on the Linux
// console F1 is ESC [ [ A, which the common grammar would take for a
// sequence ending in '[' and a letter A after it, two refusals. As F1 it is
// one: the main screen refuses an extended key that is no arrow once.
TEST(Tones, KeysOfTheTerminalDescriptionAreOneKey)
{
    RecordedRun run({"env", "TERM=linux", QV7734_BINARY, "1"});
    TmuxSession& t = run.t;
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok) << t.capture().dump();
    t.send_bytes("\x1b[[A");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    auto tones = run.tones();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].hz, 100, 1);
}

// Each key the PC lacks, however many bytes the terminal sends for it, is
// refused with exactly one low tone on the main screen.
TEST(Tones, OneRefusalForEachKeyThePcLacks)
{
    RecordedRun run({QV7734_BINARY, "1"});
    TmuxSession& t = run.t;
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok) << t.capture().dump();
    const char* keys[] = {"\x1bx", "\x1b[29~", "\x1b[<0;10;5M", "\x1b[I", "\x1b[200~q\r\x1b[201~", "\xe2\x82\xac"};
    for (const char* k : keys) {
        t.send_bytes(k);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    auto tones = run.tones();
    // The low tones follow one another with nothing between: one stretch of
    // 100 Hz as long as all of them.
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].hz, 100, 1);
    EXPECT_NEAR(tones[0].ms, 100.0 * std::size(keys), 0.5);
}

// A terminal's replies arrive where keys do (a colour query by another
// program in the same terminal, a device report): each is one refused key,
// however long, on the main screen and in the entry field alike.
TEST(Tones, EachReplyOfTheTerminalIsOneRefusal)
{
    RecordedRun run({QV7734_BINARY, "1"});
    TmuxSession& t = run.t;
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok) << t.capture().dump();
    const char* replies[] = {
        "\x1b]11;rgb:0000/0000/0000\x1b\\",  // OSC, ended by ST
        "\x1b]10;rgb:ffff/ffff/ffff\a",        // OSC, ended by BEL
        "\x1bP1$r0m\x1b\\",                   // DCS
        "\x1b_Gi=1;OK\x1b\\",                 // APC
        "\xc2\x9b" "1;5A",                     // C1 CSI
        "\x1b[[A",                             // the Linux console's F1, under tmux's terminal type
    };
    for (const char* r : replies) {
        t.send_bytes(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // TL in degrees C: up from START to the TL down arrow, left onto the
    // reading, up to its top; the field opens empty there.
    t.send_keys({"Up", "Up", "Left", "Left", "Enter"});
    auto open = t.wait_for([](const Screen& s) { return s.text(8, 5, 9) == "         " && s.at(8, 5).bg == light_gray; });
    ASSERT_TRUE(open.ok) << open.screen.dump();
    t.send_bytes(replies[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.send_literal("7");
    auto typed = t.wait_for([](const Screen& s) { return s.at(9, 5).bg == light_gray; });
    ASSERT_TRUE(typed.ok) << typed.screen.dump();
    EXPECT_EQ(typed.screen.text(8, 5, 9), "7        ") << typed.screen.dump();
    t.send_keys({"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();

    // The recording holds the tones alone, so refusals in a row make one
    // stretch: one for each reply on the main screen, one in the field;
    // then the high tone of the field's Esc, which writes the old value back.
    auto tones = run.tones();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].hz, 100, 1);
    EXPECT_NEAR(tones[0].ms, 100.0 * (std::size(replies) + 1), 0.5);
    EXPECT_NEAR(tones[1].hz, 1000, 10);
}

}  // namespace
}  // namespace qv::e2e
