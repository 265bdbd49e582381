// The tones through a real ALSA device: an ALSA configuration that sends
// the default device into a file, whose sound is then measured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "machine/terminal/audio_tone.h"
#include "machine/terminal/bell_tone.h"
#include "machine/terminal/tone_choice.h"
#include "support/square_wave.h"
#include "support/temp_path.h"

namespace qv {
namespace {

using test::TempPath;

// ALSA reads its configuration from ALSA_CONFIG_PATH, here only ours.
class SoundCard : public testing::Test {
protected:
    void use_config(const std::string& text)
    {
        std::ofstream(config.path()) << text;
        setenv("ALSA_CONFIG_PATH", config.path().c_str(), 1);
    }
    void SetUp() override { use_config(test::alsa_config_recording_to(recording.path())); }
    void TearDown() override { unsetenv("ALSA_CONFIG_PATH"); }

    TempPath config{"asound.conf"};
    TempPath recording{"tones.raw"};
    TempPath no_speaker{"no-such-speaker"};
};

// The high tone, then the low one, as beep_good and beep_bad play them.
TEST_F(SoundCard, PlaysEachToneAtItsFrequencyForItsDuration)
{
    {
        std::string why;
        auto tone = AudioTone::open(default_audio_device, why);
        ASSERT_TRUE(tone) << why;
        tone->start(1000);
        tone->sustain(10);
        tone->stop();
        tone->start(100);
        tone->sustain(100);
        tone->stop();
        tone->stop();  // silence stays silence
        tone->sustain(50);
    }
    auto tones = test::measure_square_waves(test::read_s16_file(recording.path()), AudioTone::rate_hz);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].hz, 1000, 10);
    EXPECT_NEAR(tones[0].ms, 10, 0.5);
    EXPECT_NEAR(tones[1].hz, 100, 1);
    EXPECT_NEAR(tones[1].ms, 100, 0.5);
}

// A tone held over two delays is one tone, its wave unbroken.
TEST_F(SoundCard, ATonePlaysOnAcrossDelays)
{
    {
        std::string why;
        auto tone = AudioTone::open(default_audio_device, why);
        ASSERT_TRUE(tone) << why;
        tone->start(440);
        tone->sustain(30);
        tone->sustain(20);
        tone->stop();
    }
    auto tones = test::measure_square_waves(test::read_s16_file(recording.path()), AudioTone::rate_hz);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].hz, 440, 5);
    EXPECT_NEAR(tones[0].ms, 50, 0.5);
}

TEST_F(SoundCard, IsTheDefaultWhereThereIsNoSpeaker)
{
    ToneChoice c = make_tone(nullptr, no_speaker.path().c_str());
    EXPECT_NE(dynamic_cast<AudioTone*>(c.tone.get()), nullptr) << c.error;
    ToneChoice asked = make_tone("audio", no_speaker.path().c_str());
    EXPECT_NE(dynamic_cast<AudioTone*>(asked.tone.get()), nullptr) << asked.error;
}

TEST_F(SoundCard, WithoutOneTheDefaultIsTheBellAndAskingForItIsAnError)
{
    use_config("pcm.!default { type hw card 99 }\n");
    ToneChoice c = make_tone(nullptr, no_speaker.path().c_str());
    EXPECT_NE(dynamic_cast<BellTone*>(c.tone.get()), nullptr);
    EXPECT_EQ(c.error, "");
    ToneChoice asked = make_tone("audio", no_speaker.path().c_str());
    EXPECT_EQ(asked.tone, nullptr);
    EXPECT_EQ(asked.error.rfind("qv7734: QV7734_TONE=audio, but the sound card cannot be used: sound device default: ", 0), 0u)
        << asked.error;
}

}  // namespace
}  // namespace qv
