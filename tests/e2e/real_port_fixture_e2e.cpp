// The program on a real port, through the real libieee1284, with the
// parallel-port fixture preloaded where the kernel would be: the screen and
// its operations, the part pulled and the port pulled out, the library's
// own discovery, every fault the README promises a message for, and a bus
// trace that decodes as on the built-in simulated bench.
//
// The fixture goes into the program only (env LD_PRELOAD=... inside the
// window), and what it reports on standard error is kept apart: a run that
// leaves anything there used a call the fixture does not know.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/preloaded_run.h"
#include "e2e/tmux_session.h"
#include "support/shell_command.h"
#include "support/slot_decoder.h"
#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/vcd_reader.h"

namespace qv::e2e {
namespace {

constexpr const char* part = preloaded_part;

// The program in tmux, on `ports`, with the fixture preloaded into it alone.
class FixtureRun : public PreloadedRun {
public:
    explicit FixtureRun(const std::string& ports = "hw:parport0", TmuxSession::Env extra = {})
        : PreloadedRun(QV7734_PARPORT_FIXTURE, ports, std::move(extra), 25, "PARPORT_FIXTURE_UNPLUG")
    {
    }
};

TEST(RealPortFixture, StepsASetPointAndTogglesAFlag)
{
    FixtureRun run;
    step_a_set_point_and_toggle_pol(run);
}

TEST(RealPortFixture, SwitchesToThermostatModeAndBack)
{
    FixtureRun run;
    switch_to_thermostat_mode_and_back(run);
}

TEST(RealPortFixture, SurvivesThePartPulledAndPutBack)
{
    FixtureRun run;
    survive_the_part_pulled_and_put_back(run);
}

// The port itself pulled out, as a USB adapter is: the link-loss prompt,
// 'c' finds it still gone, and 'q' leaves with the terminal restored.
TEST(RealPortFixture, APortPulledOutMidRunGivesTheLinkLossPrompt)
{
    FixtureRun run;
    run.ready();
    run.pull_out();
    auto lost = run.t().wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(5));
    ASSERT_TRUE(lost.ok) << lost.screen.dump();
    // 'c': the main screen while the link check tries the port again, then
    // the prompt once more.
    run.t().send_literal("c");
    auto retry = run.t().wait_for([](const Screen& s) { return !s.contains("Communication to the QV7734 is off"); });
    ASSERT_TRUE(retry.ok) << retry.screen.dump();
    auto again = run.t().wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(5));
    ASSERT_TRUE(again.ok) << again.screen.dump();
    run.t().send_literal("q");
    EXPECT_EQ(run.t().wait_exit(), 0);
    EXPECT_TRUE(run.t().cursor_visible());
    EXPECT_EQ(run.complaints(), "");
}

// Plugged back in, the port is a new device node: 'c' at the prompt opens it
// again, and the part is found there.
TEST(RealPortFixture, APortPluggedBackInIsFoundOnC)
{
    FixtureRun run;
    run.ready();
    run.pull_out();
    auto lost = run.t().wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(5));
    ASSERT_TRUE(lost.ok) << lost.screen.dump();
    run.plug_back_in();
    run.t().send_literal("c");
    auto back = run.t().wait_for([](const Screen& s) {
        return !s.contains("Communication to the QV7734 is off") && s.text(62, 5, 9) == "   30 °C " &&
               s.text(36, 17, 9) == "   24 °C ";
    });
    ASSERT_TRUE(back.ok) << back.screen.dump();
    run.quit();
}

// With `hw` the library's own discovery finds the port, and it is LPT1.
TEST(RealPortFixture, HwFindsThePortAsLpt1)
{
    FixtureRun run("hw");
    Screen s = run.ready();
    EXPECT_TRUE(shown(s, 56, 13, "Using LPT Port 1", light_green)) << s.dump();
    run.quit();
}

using Result = test::ShellResult;   // standard output and standard error together

// `binary` with `env` and `args`, the fixture preloaded unless told otherwise.
Result run(const std::string& binary, const std::string& env, const std::string& args, bool preloaded = true)
{
    return run_with_fixture(preloaded ? QV7734_PARPORT_FIXTURE : nullptr, binary, env, args);
}

Result run_preloaded(const std::string& env, const std::string& args)
{
    return run(QV7734_BINARY, env, args);
}

TEST(RealPortFixture, HelpListsThePort)
{
    Result r = run_preloaded("", "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Parallel ports of this machine:\n  parport0 at 0x378\n"), std::string::npos) << r.out;
}

// Each one line on standard error, exit status 2, the terminal untouched.
TEST(RealPortFixture, EachFaultGivesTheMessageTheReadmePromises)
{
    const std::string port = "qv7734: parallel port parport0: ";
    struct Case {
        int line;
        const char* env;
        std::string message;
    } cases[] = {
        {__LINE__, "PARPORT_FIXTURE_OPEN=ENOENT",
         port + "/dev/parport0 does not exist; load the ppdev driver (sudo modprobe ppdev)"},
        {__LINE__, "PARPORT_FIXTURE_OPEN=EACCES",
         port + "no permission to use /dev/parport0; join its group lp (sudo usermod -aG lp $USER, then log in again)"},
        {__LINE__, "PARPORT_FIXTURE_OPEN=EBUSY",
         port + "/dev/parport0 is busy, another program holds it open; stop the program that uses it, or unload the "
                "printer driver (sudo rmmod lp)"},
        {__LINE__, "PARPORT_FIXTURE_OPEN=ENXIO",
         port + "/dev/parport0 reaches no port; load the parport_pc and ppdev drivers (sudo modprobe -a parport_pc "
                "ppdev) and use a port the kernel lists (/proc/sys/dev/parport)"},
        {__LINE__, "PARPORT_FIXTURE_CLAIM=refuse",
         port + "busy, another driver or program holds it; stop the program that uses it, or unload the printer "
                "driver (sudo rmmod lp)"},
    };
    for (const Case& c : cases) {
        for (const char* ports : {"hw:parport0", "hw"}) {
            SCOPED_TRACE(testing::Message() << "line " << c.line << ", " << ports);
            Result r = run_preloaded(std::string(c.env) + " QV7734_PORTS=" + ports + " QV7734_TONE=off", "1");
            EXPECT_EQ(r.status, 2);
            const std::string expected =
                c.message + (std::string(ports) == "hw" ? ", or choose the ports with hw:NAME" : "") + "\n";
            EXPECT_EQ(r.out, expected);
        }
    }
}

// The same part on the built-in simulated bench and behind the fixture:
// the port lines of the two traces decode to the same transactions.
std::vector<std::string> traced(const std::string& ports)
{
    test::TempPath file{"trace.vcd"};
    {
        FixtureRun run(ports, {{"QV7734_TRACE", file.path()}});
        run.ready();
        run.quit();
    }
    return test::decode_transactions(test::decode_slots(test::parse_vcd(test::read_text(file.path())), "lpt1"));
}

TEST(RealPortFixture, TheTraceDecodesAsOnTheSimulatedBench)
{
    const std::vector<std::string> real = traced("hw:parport0");
    const std::vector<std::string> simulated = traced("sim");
    // The runs last as long as the screens take to show; what both did
    // is the same.
    const size_t n = std::min(real.size(), simulated.size());
    ASSERT_GE(n, 24u) << "too short to compare: a link check and a read cycle at least";
    EXPECT_EQ(std::vector<std::string>(real.begin(), real.begin() + static_cast<long>(n)),
              std::vector<std::string>(simulated.begin(), simulated.begin() + static_cast<long>(n)));
    EXPECT_NE(std::find(real.begin(), real.end(), "read 1E"), real.end()) << "TH 30 was read";
}

// The companion on the same port: what it prints and its exit status are
// those of a run on the built-in simulated bench.
// qv7734ctl probe through the real library, on the latching and the strict
// adapter at what a port access costs: the latching one shows every
// handshake; the strict one's 3 us bit handshakes fall between looks from
// 5 us an access on, and the program still follows; at 20 us an access
// even its 20 us reset handshake does, and the probe says the program
// cannot follow.
// A port too slow for the strict adapter: no answer, and the message says
// where to look.
TEST(RealPortFixture, APortTooSlowForItsAdapterPointsToTheProbe)
{
    const std::string env = std::string("QV7734_SIM=") + part +
                            ",handshake=strict PARPORT_FIXTURE_ACCESS_NS=20000 QV7734_PORTS=hw:parport0";
    Result r = run(QV7734CTL_BINARY, env, "get temp");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_EQ(r.out, "qv7734ctl: no answer from the part: LPT1 0x378; its handshakes may come and go between two "
                     "looks at this port (qv7734ctl probe tells)\n");
    // A port that is merely empty says no more than that.
    Result empty = run(QV7734CTL_BINARY, "QV7734_PORTS=empty", "get temp", false);
    EXPECT_EQ(empty.out, "qv7734ctl: no answer from the part: LPT1 0x378\n");
}

TEST(RealPortFixture, TheProbeSeesEachAdapterAtEachAccessCost)
{
    struct Case {
        int line;
        bool strict;
        int access_ns;
        int status;
        const char* verdict;
    };
    const Case cases[] = {
        {__LINE__, false, 0, 0, "follows: every handshake seen"},
        {__LINE__, false, 2000, 0, "follows: every handshake seen"},
        {__LINE__, false, 5000, 0, "follows: every handshake seen"},
        {__LINE__, true, 0, 0, "follows: "},
        {__LINE__, true, 2000, 0, "follows: "},
        {__LINE__, true, 5000, 0, "follows: "},
        {__LINE__, true, 20000, 3, "cannot follow: the resets' handshakes came and went between two looks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const std::string env = std::string("QV7734_SIM=") + part + (c.strict ? ",handshake=strict" : "") +
                                " PARPORT_FIXTURE_ACCESS_NS=" + std::to_string(c.access_ns) +
                                " QV7734_PORTS=hw:parport0";
        Result r = run(QV7734CTL_BINARY, env, "--json probe --seconds 0.3");
        EXPECT_EQ(r.status, c.status) << r.out;
        const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << r.out;
        EXPECT_TRUE(j["verdict"].get<std::string>().starts_with(c.verdict)) << r.out;
        EXPECT_GE(j["access_ns"].get<double>(), c.access_ns) << r.out;
        const nlohmann::json& read = j["slots"]["read"];
        if (!c.strict) {
            for (const char* kind : {"reset", "write0", "write1", "read"})
                EXPECT_EQ(j["slots"][kind]["missed"], 0) << kind << ": " << r.out;
            EXPECT_EQ(j["resets_unanswered"], 0) << r.out;
        } else if (c.access_ns == 5000) {
            EXPECT_EQ(read["missed"], read["slots"]) << "every read slot's handshake falls between looks: " << r.out;
            EXPECT_EQ(j["resets_unanswered"], 0) << r.out;
        }
        if (c.status == 0) {
            EXPECT_GT(read["slots"].get<int>(), 0) << r.out;
            EXPECT_EQ(j["set_point_disagreements"], 0) << r.out;
        }
    }
}

TEST(RealPortFixture, TheCompanionRunsOnItAsOnTheSimulatedBench)
{
    const std::string sim = std::string("QV7734_SIM=") + part;
    for (const char* args : {"get", "--json get", "set th 27", "set config pol=0 oneshot=0", "start",
                             "thermostat", "log --count 2 --interval 0.1 --format jsonl"}) {
        SCOPED_TRACE(args);
        Result real = run(QV7734CTL_BINARY, sim + " QV7734_PORTS=hw:parport0", args);
        Result simulated = run(QV7734CTL_BINARY, sim + " QV7734_PORTS=sim", args, false);
        EXPECT_EQ(real.status, 0) << real.out;
        EXPECT_EQ(real.status, simulated.status);
        if (std::string(args).starts_with("log")) {
            // Rows carry the time they were taken; the readings must agree.
            EXPECT_NE(real.out.find(R"("temp_c":24)"), std::string::npos) << real.out;
            EXPECT_NE(real.out.find(R"("th_c":30)"), std::string::npos) << real.out;
        } else {
            EXPECT_EQ(real.out, simulated.out);
        }
    }
    // detect says which kind of port it found the part on, and which device.
    EXPECT_EQ(run(QV7734CTL_BINARY, sim + " QV7734_PORTS=hw:parport0", "detect").out,
              "LPT1 0x378 part hw\nLPT2 - no-port none\nLPT3 - no-port none\n");
    EXPECT_NE(run(QV7734CTL_BINARY, sim + " QV7734_PORTS=hw:parport0", "--json detect")
                  .out.find(R"({"port":1,"base":888,"kind":"hw","device":"/dev/parport0","state":"part"})"),
              std::string::npos);
    Result refused = run(QV7734CTL_BINARY, "PARPORT_FIXTURE_OPEN=EACCES QV7734_PORTS=hw:parport0", "get");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out,
              "qv7734ctl: parallel port parport0: no permission to use /dev/parport0; join its group lp "
              "(sudo usermod -aG lp $USER, then log in again)\n");
}

// A real port at 0x378 beside simulated ones: each port keeps an address of
// its own, so a command on one port never reaches the part on another.
TEST(RealPortFixture, SimulatedPortsBesideItEachHaveTheirOwnAddress)
{
    const std::string sim = std::string("QV7734_SIM=") + part;
    struct Case {
        int line;
        const char* ports;
        const char* detect;
    };
    const Case cases[] = {
        {__LINE__, "sim,adapter,hw:parport0", "LPT1 0x278 part sim\nLPT2 0x3BC no-answer adapter\nLPT3 0x378 part hw\n"},
        {__LINE__, "adapter,sim,hw:parport0", "LPT1 0x278 no-answer adapter\nLPT2 0x3BC part sim\nLPT3 0x378 part hw\n"},
        {__LINE__, "hw:parport0,adapter,sim", "LPT1 0x378 part hw\nLPT2 0x278 no-answer adapter\nLPT3 0x3BC part sim\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const std::string env = sim + " QV7734_PORTS=" + c.ports;
        EXPECT_EQ(run(QV7734CTL_BINARY, env, "detect").out, c.detect);
    }
    // The part on LPT1 is not LPT2's to read or write.
    Result r = run(QV7734CTL_BINARY, sim + " QV7734_PORTS=sim,adapter,hw:parport0", "--port 2 set th 40");
    EXPECT_EQ(r.status, 3) << r.out;
}

}  // namespace
}  // namespace qv::e2e
