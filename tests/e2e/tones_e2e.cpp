// The program's tones through the sound card: the default ALSA device sent
// into a file by an ALSA configuration, and the sound in it measured.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "e2e/eventually.h"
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

    // Waits until the recording holds what `ready` asks for: the file grows
    // as the tones play.
    template <typename Ready>
    bool recorded(Ready ready) const
    {
        return eventually([&] { return ready(tones()); });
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
    ASSERT_TRUE(run.recorded([](const auto& tones) { return tones.size() == 3 && tones[2].ms > 99; }));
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
    t.send_keys({"Enter"});  // START, after the key under test: its high tone ends the refusals
    ASSERT_TRUE(run.recorded([](const auto& tones) { return tones.size() == 2; }));
    t.send_keys({"Escape"});
    auto status = t.wait_exit();
    ASSERT_TRUE(status.has_value()) << t.capture().dump();
    auto tones = run.tones();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].hz, 100, 1);
    EXPECT_NEAR(tones[0].ms, 100, 0.5);  // one refusal, not two
    EXPECT_NEAR(tones[1].hz, 1000, 10);
}

// Each key the PC lacks, however many bytes the terminal sends for it, is
// refused with exactly one low tone on the main screen.
TEST(Tones, OneRefusalForEachKeyThePcLacks)
{
    RecordedRun run({QV7734_BINARY, "1"});
    TmuxSession& t = run.t;
    ASSERT_TRUE(t.wait_for_text("Using LPT Port 1").ok) << t.capture().dump();
    const char* keys[] = {"\x1bx", "\x1b[29~", "\x1b[<0;10;5M", "\x1b[I", "\x1b[200~q\r\x1b[201~", "\xe2\x82\xac"};
    // Each key once the one before has been refused: one stretch of low
    // tone, 100 ms longer for each.
    for (size_t i = 0; i < std::size(keys); ++i) {
        t.send_bytes(keys[i]);
        const double ms = 100.0 * static_cast<double>(i + 1);
        ASSERT_TRUE(run.recorded([&](const auto& tones) { return !tones.empty() && tones[0].ms > ms - 1; })) << i;
    }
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
    for (size_t i = 0; i < std::size(replies); ++i) {
        t.send_bytes(replies[i]);
        const double ms = 100.0 * static_cast<double>(i + 1);
        ASSERT_TRUE(run.recorded([&](const auto& tones) { return !tones.empty() && tones[0].ms > ms - 1; })) << i;
    }

    // TL in degrees C: up from START to the TL down arrow, left onto the
    // reading, up to its top; the field opens empty there.
    t.send_keys({"Up", "Up", "Left", "Left", "Enter"});
    auto open = t.wait_for([](const Screen& s) { return s.text(8, 5, 9) == "         " && s.at(8, 5).bg == light_gray; });
    ASSERT_TRUE(open.ok) << open.screen.dump();
    t.send_bytes(replies[0]);
    const double refused_ms = 100.0 * static_cast<double>(std::size(replies) + 1);
    ASSERT_TRUE(run.recorded([&](const auto& tones) { return !tones.empty() && tones[0].ms > refused_ms - 1; }));
    t.send_literal("7");
    auto typed = t.wait_for([](const Screen& s) { return s.at(9, 5).bg == light_gray; });
    ASSERT_TRUE(typed.ok) << typed.screen.dump();
    EXPECT_EQ(typed.screen.text(8, 5, 9), "7        ") << typed.screen.dump();
    t.send_keys({"Escape"});
    ASSERT_TRUE(run.recorded([](const auto& tones) { return tones.size() == 2; }));  // the field's Esc: the high tone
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
