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
        auto opened = AudioTone::open(default_audio_device);
        ASSERT_TRUE(opened) << opened.error();
        auto& tone = *opened;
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
        auto opened = AudioTone::open(default_audio_device);
        ASSERT_TRUE(opened) << opened.error();
        auto& tone = *opened;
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
    ASSERT_TRUE(c) << c.error();
    EXPECT_NE(dynamic_cast<AudioTone*>(c->get()), nullptr);
    ToneChoice asked = make_tone("audio", no_speaker.path().c_str());
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_NE(dynamic_cast<AudioTone*>(asked->get()), nullptr);
}

TEST_F(SoundCard, WithoutOneTheDefaultIsTheBellAndAskingForItIsAnError)
{
    use_config("pcm.!default { type hw card 99 }\n");
    ToneChoice c = make_tone(nullptr, no_speaker.path().c_str());
    ASSERT_TRUE(c) << c.error();
    EXPECT_NE(dynamic_cast<BellTone*>(c->get()), nullptr);
    ToneChoice asked = make_tone("audio", no_speaker.path().c_str());
    ASSERT_FALSE(asked);
    EXPECT_EQ(asked.error().rfind("QV7734_TONE=audio, but the sound card cannot be used: sound device default: ", 0), 0u)
        << asked.error();
}

}  // namespace
}  // namespace qv
