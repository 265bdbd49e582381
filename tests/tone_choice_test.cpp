/*
 * Checks how a tone backend is chosen from a setting and what each backend then does. make_tone
 * takes the setting and a device path and gives either a backend or an error text, so the tests
 * look at the result through dynamic_cast or error(). An ordinary temporary file stands in for the
 * speaker device, and tones_in reads back the event records written to it. The bell's choice of
 * signal is tested apart, as a plain function of frequency and ability to flash.
 */
#include <gtest/gtest.h>
#include <linux/input.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/host/silent_tone.h"
#include "machine/terminal/bell_tone.h"
#include "machine/terminal/tone_choice.h"
#include "support/temp_path.h"

namespace qv {
namespace {

using test::TempPath;

// The speaker events written to a file standing in for the device.
std::vector<int> tones_in(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> values;
    // Only whole records are decoded; a torn one at the end is caught by the remainder check after
    // the loop.
    for (size_t at = 0; at + sizeof(input_event) <= raw.size(); at += sizeof(input_event)) {
        input_event e{};
        std::memcpy(&e, raw.data() + at, sizeof e);
        EXPECT_EQ(e.type, EV_SND);
        EXPECT_EQ(e.code, SND_TONE);
        values.push_back(e.value);
    }
    EXPECT_EQ(raw.size() % sizeof(input_event), 0u);
    return values;
}

// A speaker device that exists and can be written.
struct Speaker : testing::Test {
    TempPath device{"event-spkr"};
    // Opening the stream creates the empty file, since the speaker is accepted only if its device
    // is there.
    Speaker() { std::ofstream(device.path()).flush(); }
};

TEST_F(Speaker, ToneStartsWithItsFrequencyAndStopsWithZero)
{
    {
        ToneChoice c = make_tone("pcspkr", device.path().c_str());
        ASSERT_TRUE(c) << c.error();
        ASSERT_NE(dynamic_cast<PcSpeakerTone*>(c->get()), nullptr);
        (*c)->start(1000);
        (*c)->stop();
        (*c)->start(200);
        // Read while the backend is still alive, so the list ends with 200; the closing 0 appears
        // only after the scope ends.
        EXPECT_EQ(tones_in(device.path()), (std::vector<int>{1000, 0, 200}));
    }
    // Letting go of the speaker silences it.
    EXPECT_EQ(tones_in(device.path()), (std::vector<int>{1000, 0, 200, 0}));
}

TEST_F(Speaker, IsTheDefaultWhereItCanBeWritten)
{
    // An unset variable and an empty one must choose alike.
    for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
        ToneChoice c = make_tone(setting, device.path().c_str());
        ASSERT_TRUE(c) << c.error();
        EXPECT_NE(dynamic_cast<PcSpeakerTone*>(c->get()), nullptr);
    }
}

struct BellCase {
    int line;
    unsigned hz;
    bool can_flash;
    BellSignal signal;
};

// The bell keeps the two tones apart: refusal rings, confirmation flashes.
TEST(BellTone, LowToneRingsHighToneFlashesOrIsSilent)
{
    // The boundary lies between 499 Hz, which rings, and 500 Hz, which flashes.
    const BellCase cases[] = {
        {__LINE__, 100, true, BellSignal::ring},    // the low tone
        {__LINE__, 100, false, BellSignal::ring},
        {__LINE__, 1000, true, BellSignal::flash},  // the high tone
        {__LINE__, 1000, false, BellSignal::none},  // never the bell it would be mistaken for
        {__LINE__, 499, true, BellSignal::ring},
        {__LINE__, 500, true, BellSignal::flash},
    };
    for (const BellCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        EXPECT_EQ(bell_signal(c.hz, c.can_flash), c.signal);
    }
}

TEST(ToneChoice, NamedBackends)
{
    TempPath missing{"no-such-device"};
    // The device is missing on purpose: these two backends must be made without it.
    EXPECT_NE(dynamic_cast<BellTone*>(make_tone("bell", missing.path().c_str())->get()), nullptr);
    EXPECT_NE(dynamic_cast<SilentTone*>(make_tone("off", missing.path().c_str())->get()), nullptr);
}

TEST(ToneChoice, SpeakerAskedForButNotThereIsAnError)
{
    TempPath missing{"no-such-device"};
    ToneChoice c = make_tone("pcspkr", missing.path().c_str());
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), "QV7734_TONE=pcspkr, but the speaker cannot be used: " + missing.path() +
                           ": No such file or directory");
}

TEST(ToneChoice, UnknownValuesAreRefused)
{
    // The match is exact, so other case and stray spaces are refused too.
    for (const char* bad : {"PCSPKR", "beep", "on", " off", "bell "}) {
        ToneChoice c = make_tone(bad);
        ASSERT_FALSE(c) << bad;
        EXPECT_EQ(c.error(), "QV7734_TONE must be pcspkr, audio, bell or off") << bad;
    }
}

}  // namespace
}  // namespace qv
