// What `set` writes is what the next run's `get` reads, on a simulated bench
// kept between runs, in every notation a set point is typed in; a read-back
// the part does not answer gives status 3.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ctl/ctl_process.h"
#include "support/sim_control.h"
#include "support/temp_path.h"

namespace qv::test {
namespace {

struct Notation {
    int line;
    const char* value;
    const char* read;   // the line `get` prints
};

void PrintTo(const Notation& n, std::ostream* os)
{
    *os << "line " << n.line << ": " << n.value;
}

TEST(SetThenGet, EveryNotationInTwoRuns)
{
    const Notation notations[] = {
        {__LINE__, "30", "30 °C 86.0 °F 0x1E 00011110b"},
        {__LINE__, "-5", "-5 °C 23.0 °F 0xFB 11111011b"},
        {__LINE__, "30C", "30 °C 86.0 °F 0x1E 00011110b"},
        {__LINE__, "30c", "30 °C 86.0 °F 0x1E 00011110b"},
        {__LINE__, "30°C", "30 °C 86.0 °F 0x1E 00011110b"},
        {__LINE__, "-0.5C", "-1 °C 30.2 °F 0xFF 11111111b"},     // to the nearest degree, halves away from zero
        {__LINE__, "25.5", "26 °C 78.8 °F 0x1A 00011010b"},
        {__LINE__, "0.4C", "0 °C 32.0 °F 0x00 00000000b"},
        {__LINE__, ".5", "1 °C 33.8 °F 0x01 00000001b"},
        {__LINE__, "25.", "25 °C 77.0 °F 0x19 00011001b"},
        {__LINE__, "86F", "30 °C 86.0 °F 0x1E 00011110b"},
        {__LINE__, "98.6F", "37 °C 98.6 °F 0x25 00100101b"},
        {__LINE__, "-40F", "-40 °C -40.0 °F 0xD8 11011000b"},
        {__LINE__, "257F", "125 °C 257.0 °F 0x7D 01111101b"},
        {__LINE__, "-67F", "-55 °C -67.0 °F 0xC9 11001001b"},
        {__LINE__, "31F", "-1 °C 30.2 °F 0xFF 11111111b"},
        {__LINE__, "0x1E", "30 °C 86.0 °F 0x1E 00011110b"},
        {__LINE__, "0X7d", "125 °C 257.0 °F 0x7D 01111101b"},
        {__LINE__, "1Eh", "30 °C 86.0 °F 0x1E 00011110b"},
        {__LINE__, "ffh", "-1 °C 30.2 °F 0xFF 11111111b"},
        {__LINE__, "00011110b", "30 °C 86.0 °F 0x1E 00011110b"},
        {__LINE__, "11001001B", "-55 °C -67.0 °F 0xC9 11001001b"},
        {__LINE__, "101b", "5 °C 41.0 °F 0x05 00000101b"},
    };
    TempPath state("bench.state");
    const Env env{{"QV7734_PORTS", "sim"}, {"QV7734_SIM_STATE", state.path()}};
    for (const Notation& n : notations) {
        SCOPED_TRACE(testing::PrintToString(n));
        for (const char* reg : {"th", "tl"}) {
            const Ran set = run_ctl({"set", reg, n.value}, env);
            EXPECT_EQ(set.status, 0) << set.err;
            EXPECT_EQ(set.out, std::string(reg) + " " + n.read + "\n");
            const Ran get = run_ctl({"get", reg}, env);
            EXPECT_EQ(get.status, 0) << get.err;
            EXPECT_EQ(get.out, std::string(reg) + " " + n.read + "\n");
        }
    }
}

// The configuration flags, and the modes, hold from one run to the next.
TEST(SetThenGet, ConfigurationAndModeInLaterRuns)
{
    TempPath state("bench.state");
    const Env env{{"QV7734_PORTS", "sim"}, {"QV7734_SIM_STATE", state.path()}};
    EXPECT_EQ(run_ctl({"set", "config", "oneshot=1", "pol=0"}, env).status, 0);
    EXPECT_EQ(run_ctl({"get", "config"}, env).out, "config 0xC1 done=1 thf=0 tlf=0 trb=0 pol=0 oneshot=1\n");
    EXPECT_EQ(run_ctl({"set", "config", "trb=1"}, env).out, "config 0xC5 done=1 thf=0 tlf=0 trb=1 pol=0 oneshot=1\n");

    EXPECT_EQ(run_ctl({"thermostat"}, env).status, 0);
    const Ran silent = run_ctl({"get"}, env);
    EXPECT_EQ(silent.status, 3);
    EXPECT_EQ(silent.out, "");
    // get must not have brought it back: it is still in thermostat mode.
    EXPECT_EQ(run_ctl({"get"}, env).status, 3);
    EXPECT_EQ(run_ctl({"comm"}, env).status, 0);
    EXPECT_EQ(run_ctl({"get", "config"}, env).status, 0);
}

// A latched flag is cleared by naming it, and only then.
TEST(SetThenGet, ClearsOnlyTheNamedLatchedFlag)
{
    TempPath state("bench.state");
    // 21 °C is at or above TH 20 and at or below TL 21: both flags latch at power-up.
    const Env env{{"QV7734_PORTS", "sim"}, {"QV7734_SIM", "th=20,tl=21"}, {"QV7734_SIM_STATE", state.path()}};
    EXPECT_EQ(run_ctl({"get", "config"}, env).out, "config 0xDA done=1 thf=1 tlf=1 trb=0 pol=1 oneshot=0\n");
    EXPECT_EQ(run_ctl({"set", "config", "trb=1"}, env).out, "config 0xDE done=1 thf=1 tlf=1 trb=1 pol=1 oneshot=0\n");
    EXPECT_EQ(run_ctl({"set", "config", "thf=0"}, env).out, "config 0xCE done=1 thf=0 tlf=1 trb=1 pol=1 oneshot=0\n");
    EXPECT_EQ(run_ctl({"set", "config", "tlf=0"}, env).out, "config 0xC6 done=1 thf=0 tlf=0 trb=1 pol=1 oneshot=0\n");
}

// The status line sticks after the write: the part gives no answer to the
// read-back, which says nothing of what it holds: status 3, as for a part
// that does not answer, with what was written named.
TEST(ReadBack, NoAnswerToTheReadBackGivesStatus3)
{
    struct Case {
        int line;
        std::vector<std::string> args;
        const char* stuck;
        std::string err;
    };
    const Case cases[] = {
        {__LINE__, {"set", "th", "30"}, "stuck low",
         "qv7734ctl: no answer to the read-back of th, 30 °C (0x1E) written: LPT1 0x378\n"},
        {__LINE__, {"set", "tl", "-5"}, "stuck high",
         "qv7734ctl: no answer to the read-back of tl, -5 °C (0xFB) written: LPT1 0x378\n"},
        {__LINE__, {"set", "config", "oneshot=1"}, "stuck low",
         "qv7734ctl: no answer to the read-back of config, 0xDB written: LPT1 0x378\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempPath control("control");
        CtlProcess p(c.args, {{"QV7734_PORTS", "sim"}, {"QV7734_SIM_CONTROL", control.path()}});
        ASSERT_TRUE(p.wait_for_sleep());
        send_command(control.path(), c.stuck);
        const Ran ran = p.wait();
        EXPECT_EQ(ran.status, 3);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, c.err);
    }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// convert while the part converts continuously (DONE stays set): the
// temperature printed is one converted after the command began, not the
// result that was there already, so the command lasts at least one
// conversion (a lower bound: a slow machine only takes longer).
TEST(Convert, DuringContinuousConversionsWaitsForANewOne)
{
    TempPath state("bench.state");
    const Env env{{"QV7734_PORTS", "sim"}, {"QV7734_SIM_STATE", state.path()}};
    ASSERT_EQ(run_ctl({"start"}, env).status, 0);
    ASSERT_EQ(run_ctl({"convert"}, env).status, 0);   // the first conversion is done
    ASSERT_EQ(run_ctl({"get", "config"}, env).out, "config 0xC2 done=1 thf=0 tlf=0 trb=0 pol=1 oneshot=0\n");
    const auto began = std::chrono::steady_clock::now();
    const Ran ran = run_ctl({"convert"}, env);
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(750));
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "temp 21 °C 69.8 °F 0x15 00010101b\n");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A change whose state cannot be stored prints no result: the next run
// would not find it. Each command that changes the part, alike.
TEST(SetThenGet, AResultIsPrintedOnlyOnceStored)
{
    TempPath state("bench.state");
    const Env env{{"QV7734_PORTS", "sim"}, {"QV7734_SIM_STATE", state.path()}};
    ASSERT_EQ(run_ctl({"set", "th", "30"}, env).status, 0);
    // Where the state's temporary file goes stands a directory.
    std::filesystem::create_directory(state.path() + ".tmp");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"set", "th", "34"},
                                                 std::vector<std::string>{"--json", "set", "config", "pol=0"},
                                                 std::vector<std::string>{"--json", "start"}}) {
        SCOPED_TRACE(args[1]);
        const Ran set = run_ctl(args, env);
        EXPECT_EQ(set.status, 2);
        EXPECT_EQ(set.out, "");
        EXPECT_NE(set.err.find("cannot write"), std::string::npos) << set.err;
    }
    std::filesystem::remove(state.path() + ".tmp");
    EXPECT_EQ(run_ctl({"get", "th"}, env).out, "th 30 °C 86.0 °F 0x1E 00011110b\n");
}

}  // namespace
}  // namespace qv::test
