/*
 * Checks how a comma-separated key=value text becomes a SimSettings, or an error that names what
 * was wrong. Good texts are compared with a settings object built by hand, bad ones with the
 * complete error message. The messages list ranges and key names, so a change to either in the
 * parser has to be made here too.
 */
#include <gtest/gtest.h>

#include "machine/sim/settings.h"

namespace qv {
namespace {

TEST(SimSettings, DefaultsWhenUnset)
{
    EXPECT_EQ(*parse_sim_settings(nullptr), SimSettings{});
    EXPECT_TRUE(parse_sim_settings("").ok());
}

TEST(SimSettings, EveryKey)
{
    // The space before th is deliberate: it must be skipped, not taken as part of the key.
    const Result<SimSettings> r =
        parse_sim_settings("temp=-12.75, th=30,tl=-5,config=0x4C,mode=thermostat,drift=1,heater=1,noise=0.25,seed=7,handshake=strict");
    ASSERT_TRUE(r.ok()) << r.error();
    SimSettings want;
    want.temp = -12.75;
    want.th = 30;
    want.tl = -5;
    want.config = 0x4C;
    want.thermostat = true;
    want.drift = true;
    want.heater = true;
    want.noise = 0.25;
    want.seed = 7;
    want.strict_handshake = true;
    EXPECT_EQ(*r, want);
    // Without the 0x prefix the digits are decimal, so this is 12 and not 0x12 (18).
    EXPECT_EQ(parse_sim_settings("config=12")->config, 12);
    // When a key is repeated, the last value wins.
    EXPECT_FALSE(parse_sim_settings("mode=thermostat,mode=comm")->thermostat);
}

TEST(SimSettings, BadValuesNameTheirKey)
{
    struct Case {
        int line;
        const char* text;
        const char* error;
    };
    // Several rows sit just past a limit: 126 against 125, 0x100 (256) against 255. NaN has its
    // own row because every ordered comparison with it is false, so a plain below-or-above range
    // test would let it through.
    const Case cases[] = {
        {__LINE__, "temp=abc", "QV7734_SIM: bad value for temp: \"abc\" (a number in C, -100 to 200)"},
        {__LINE__, "temp=", "QV7734_SIM: bad value for temp: \"\" (a number in C, -100 to 200)"},
        {__LINE__, "temp=nan", "QV7734_SIM: bad value for temp: \"nan\" (a number in C, -100 to 200)"},
        {__LINE__, "th=126", "QV7734_SIM: bad value for th: \"126\" (whole C, -55 to 125)"},
        {__LINE__, "tl=20.5", "QV7734_SIM: bad value for tl: \"20.5\" (whole C, -55 to 125)"},
        {__LINE__, "config=0x100", "QV7734_SIM: bad value for config: \"0x100\" (a byte, 0 to 255 or 0x00 to 0xFF)"},
        {__LINE__, "config=0x", "QV7734_SIM: bad value for config: \"0x\" (a byte, 0 to 255 or 0x00 to 0xFF)"},
        {__LINE__, "mode=auto", "QV7734_SIM: bad value for mode: \"auto\" (comm or thermostat)"},
        {__LINE__, "heater=yes", "QV7734_SIM: bad value for heater: \"yes\" (0 or 1)"},
        {__LINE__, "noise=1.5", "QV7734_SIM: bad value for noise: \"1.5\" (a probability, 0 to 1)"},
        {__LINE__, "seed=-1", "QV7734_SIM: bad value for seed: \"-1\" (a whole number, 0 or more)"},
        {__LINE__, "th=25,colour=red",
         "QV7734_SIM: unknown key \"colour\" (keys: temp, th, tl, config, mode, drift, heater, noise, seed, handshake)"},
        {__LINE__, "handshake=loose", "QV7734_SIM: bad value for handshake: \"loose\" (latch or strict)"},
        {__LINE__, "th", "QV7734_SIM: \"th\" is not key=value"},
        // The message stays on one line, whatever the text holds.
        {__LINE__, "mode=a\nb", "QV7734_SIM: bad value for mode: \"a\\x0Ab\" (comm or thermostat)"},
        {__LINE__, "\n", "QV7734_SIM: \"\\x0A\" is not key=value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Result<SimSettings> r = parse_sim_settings(c.text);
        // Leaves the whole test if a bad text was accepted, so error() is read only from a failed
        // result.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

}  // namespace
}  // namespace qv
