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

}  // namespace
}  // namespace qv::e2e
