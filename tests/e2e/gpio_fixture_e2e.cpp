// The program on three lines of a GPIO chip, through the real libgpiod,
// with the GPIO fixture preloaded where the kernel would be: the screen
// and its operations, the part pulled and put back, the companion, every
// fault the README promises a message for, the lines given back on the ways
// out, and a bus trace that decodes as on the built-in simulated bench.
//
// The fixture goes into the program only, and what it reports on standard
// error is kept apart: a run that leaves anything there used a call the
// fixture does not know, or left a line of the part driven.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/preloaded_run.h"
#include "e2e/tmux_session.h"
#include "support/signal_list.h"
#include "support/loopback_http.h"
#include "support/part_bus_decoder.h"
#include "support/shell_command.h"
#include "support/slot_decoder.h"
#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/vcd_reader.h"

namespace qv::e2e {
namespace {

constexpr const char* part = preloaded_part;
constexpr const char* pi_header = "gpio:gpiochip0:17:27:22";

std::string preload()
{
    return preload_items(QV7734_GPIO_FIXTURE);
}

// The program in tmux on `ports`, with the fixture preloaded into it alone.
class GpioRun : public PreloadedRun {
public:
    explicit GpioRun(const std::string& ports = pi_header, TmuxSession::Env extra = {}, int height = 25)
        : PreloadedRun(QV7734_GPIO_FIXTURE, ports, std::move(extra), height)
    {
    }
};

// At the two heights terminals open with; at 24 rows the screen leaves a
// blank row out below the cells used here.
class GpioScreen : public testing::TestWithParam<int> {};

TEST_P(GpioScreen, ShowsThePartAndStepsASetPointAndTogglesPol)
{
    GpioRun run(pi_header, {}, GetParam());
    step_a_set_point_and_toggle_pol(run);
}

INSTANTIATE_TEST_SUITE_P(GpioFixture, GpioScreen, testing::Values(25, 24),
                         [](const testing::TestParamInfo<int>& p) { return "Rows" + std::to_string(p.param); });

TEST(GpioFixture, SwitchesToThermostatModeAndBack)
{
    GpioRun run;
    switch_to_thermostat_mode_and_back(run);
}

TEST(GpioFixture, SurvivesThePartPulledAndPutBack)
{
    GpioRun run;
    survive_the_part_pulled_and_put_back(run);
}

// The chip pulled out mid-run, as a USB bridge is: its calls fail, and the
// lines read as nothing wired: the link-loss prompt; 'c' finds the part
// still gone. Plugged back in, it is a new chip: 'c' opens it and requests
// the lines again, and the part is read as before.
TEST(GpioFixture, AChipPulledOutAndPutBackIsFoundAgainByC)
{
    test::TempPath unplugged{"unplugged"};
    GpioRun run(pi_header, {{"GPIO_FIXTURE_UNPLUG", unplugged.path()}});
    run.ready();
    std::ofstream(unplugged.path()) << "gone\n";
    auto lost = run.t().wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(5));
    ASSERT_TRUE(lost.ok) << lost.screen.dump();
    run.t().send_literal("c");
    auto retry = run.t().wait_for([](const Screen& s) { return !s.contains("Communication to the QV7734 is off"); });
    ASSERT_TRUE(retry.ok) << retry.screen.dump();
    auto again = run.t().wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(5));
    ASSERT_TRUE(again.ok) << again.screen.dump();
    std::remove(unplugged.path().c_str());
    run.t().send_literal("c");
    auto back = run.t().wait_for([](const Screen& s) {
        return !s.contains("Communication to the QV7734 is off") && s.text(62, 5, 9) == "   30 °C ";
    });
    ASSERT_TRUE(back.ok) << back.screen.dump();
    run.quit();
    EXPECT_EQ(run.complaints(), "");
}

// Other lines, as GPIO_FIXTURE_LINES wires them, on LPT2; the lines are given
// back when a signal ends the program too.
TEST(GpioFixture, OtherLinesOnLpt2AndGivenBackWhenASignalEndsIt)
{
    GpioRun run("empty,gpio:gpiochip0:4:5:6", {{"GPIO_FIXTURE_LINES", "4:5:6"}});
    // LPT1 exists with nothing attached: the link-loss prompt, then LPT2.
    auto lost = run.t().wait_for_text("Communication to the QV7734 is off", std::chrono::seconds(5));
    ASSERT_TRUE(lost.ok) << lost.screen.dump();
    run.t().send_literal("s");
    auto select = run.t().wait_for_text("Select the parallel port to be used");
    ASSERT_TRUE(select.ok) << select.screen.dump();
    run.t().send_literal("2");
    auto w = run.t().wait_for([](const Screen& s) { return s.contains("Using LPT Port 2") && s.text(62, 5, 9) == "   30 °C "; });
    ASSERT_TRUE(w.ok) << w.screen.dump() << run.complaints();
    ASSERT_TRUE(run.t().signal_program(SIGTERM));
    EXPECT_EQ(run.t().wait_exit(), 128 + SIGTERM);
    EXPECT_EQ(run.complaints(), "");
}

// A crash gives the lines back as well: the crash handler turns them into
// inputs before the program dies by its signal.
TEST(GpioFixture, ACrashLeavesNoLineDriven)
{
    test::TempPath directions{"directions"};
    GpioRun run(pi_header, {{"GPIO_FIXTURE_DIRECTIONS", directions.path()}});
    run.ready();
    EXPECT_EQ(test::read_text(directions.path()), "17 out\n27 out\n22 out\n");
    ASSERT_TRUE(run.t().signal_program(SIGSEGV));
    EXPECT_EQ(run.t().wait_exit(), 128 + SIGSEGV);
    EXPECT_EQ(test::read_text(directions.path()), "17 in\n27 in\n22 in\n");
}

// The companion's crash gives the lines back as well, and it dies by the
// crash's signal.
TEST(GpioFixture, ACrashOfTheCompanionLeavesNoLineDriven)
{
    test::TempPath directions{"directions"};
    const std::string file = shell_quote(directions.path());
    test::TempPath log{"rows.csv"};
    const std::string rows = shell_quote(log.path());
    const std::string script = "env " + preload() + "GPIO_FIXTURE_DIRECTIONS=" + file + " QV7734_PORTS=" + pi_header +
                               " " + shell_quote(QV7734CTL_BINARY) +
                               " log --interval 0.1 -o " + rows + " >/dev/null 2>&1 </dev/null & pid=$!; "
                               // Crashed once a row was read: every line is held by then.
                               "for i in $(seq 200); do grep -q ',ok,' " + rows + " 2>/dev/null && break; sleep 0.05; done; "
                               "kill -SEGV $pid; wait $pid; echo status=$?";
    test::ShellResult r = test::run_shell(script);
    EXPECT_NE(r.out.find("status=" + std::to_string(128 + SIGSEGV)), std::string::npos) << r.out;
    EXPECT_EQ(test::read_text(directions.path()), "17 in\n27 in\n22 in\n");
}

// Every signal whose default action ends the process, sent to each command
// of the companion that holds the lines for a while: the lines are given
// back, and it dies by that signal (a shell loop stops, a service manager
// sees why). SIGPIPE and SIGXFSZ are ignored: a write then fails and says so.
class CompanionSignal : public testing::TestWithParam<int> {};

TEST_P(CompanionSignal, GivesTheLinesBackAndEndsByIt)
{
    const int sig = GetParam();
    const std::string listen = "127.0.0.1:" + std::to_string(test::free_loopback_port());
    for (const std::string& command : std::vector<std::string>{"log --interval 0.1", "serve --interval 0.1 --listen " + listen,
                                                                "probe --seconds 5", "set th 30"}) {
        SCOPED_TRACE(command);
        test::TempPath directions{"directions"};
        const std::string file = shell_quote(directions.path());
        // Sent once every line is held, with the handlers in place long before.
        const std::string script = "ulimit -c 0; env " + preload() + "GPIO_FIXTURE_DIRECTIONS=" + file +
                                   " QV7734_PORTS=" + pi_header + " " + shell_quote(QV7734CTL_BINARY) + " " + command +
                                   " >/dev/null 2>&1 </dev/null & pid=$!; "
                                   "for i in $(seq 500); do grep -q out " + file + " 2>/dev/null && break; sleep 0.01; done; "
                                   "kill -" + std::to_string(sig) + " $pid; "
                                   // One that ignores it is ended after a while, so the test sees it.
                                   "(sleep 10; kill -KILL $pid) >/dev/null 2>&1 & wait $pid; echo status=$?; kill $! 2>/dev/null";
        const test::ShellResult r = test::run_shell(script);
        EXPECT_NE(r.out.find("status=" + std::to_string(128 + sig) + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(test::read_text(directions.path()), "17 in\n27 in\n22 in\n");
    }
}

INSTANTIATE_TEST_SUITE_P(GpioFixture, CompanionSignal, testing::ValuesIn(test::ending_signals()),
                         [](const testing::TestParamInfo<int>& p) { return test::signal_name(p.param); });

using Result = test::ShellResult;   // standard output and standard error together

Result run(const std::string& binary, const std::string& env, const std::string& args, bool preloaded = true)
{
    return run_with_fixture(preloaded ? QV7734_GPIO_FIXTURE : nullptr, binary, env, args);
}

TEST(GpioFixture, HelpListsTheChip)
{
    Result r = run(QV7734_BINARY, "", "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("GPIO chips of this machine:\n  gpiochip0 (gpio-fixture, 54 lines)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("gpio:CHIP:DQ:CLK:RST"), std::string::npos) << r.out;
    Result none = run(QV7734_BINARY, "GPIO_FIXTURE_OPEN=ENOENT", "--help");
    EXPECT_NE(none.out.find("GPIO chips of this machine:\n  none\n"), std::string::npos) << none.out;
}

// Each one line on standard error and exit status 2, from both programs,
// the terminal untouched.
TEST(GpioFixture, EachFaultGivesTheMessageTheReadmePromises)
{
    const std::string chip = "GPIO chip gpiochip0: ";
    struct Case {
        int line;
        std::string env;
        std::string ports;
        std::string message;
    } cases[] = {
        {__LINE__, "GPIO_FIXTURE_OPEN=ENOENT", pi_header,
         chip + "no such chip; this machine has no GPIO chip (qv7734 --help lists them)"},
        {__LINE__, "", "gpio:gpiochip7:17:27:22",
         "GPIO chip gpiochip7: no such chip; this machine has gpiochip0 (gpio-fixture, 54 lines)"},
        {__LINE__, "", "gpio:gpiochip0:17:27:54", chip + "line 54 (RST) is past the chip's 54 lines (0 to 53)"},
        {__LINE__, "GPIO_FIXTURE_BUSY=17", pi_header,
         chip + "line 17 (DQ) is busy, used by \"spi0 CS1\"; free it or wire the part to another line"},
        {__LINE__, "GPIO_FIXTURE_BUSY=27:w1-gpio", pi_header,
         chip + "line 27 (CLK) is busy, used by \"w1-gpio\"; free it or wire the part to another line"},
        {__LINE__, "GPIO_FIXTURE_OPEN=EACCES", pi_header,
         chip + "no permission to use /dev/gpiochip0; give it to the gpio group with a udev rule (see the README) "
                "and join that group"},
        {__LINE__, "GPIO_FIXTURE_OPEN=EACCES GPIO_FIXTURE_GROUP=dialout", pi_header,
         chip + "no permission to use /dev/gpiochip0; join its group dialout (sudo usermod -aG dialout $USER, then "
                "log in again) or give it to yours with a udev rule"},
        {__LINE__, "", "gpio:gpiochip0:17:27",
         "QV7734_PORTS: bad entry \"gpio:gpiochip0:17:27\": gpio takes a chip and three line offsets (up to three "
         "entries for LPT1,LPT2,LPT3, each none, empty, adapter, sim, hw:NAME or gpio:CHIP:DQ:CLK:RST; or hw alone "
         "for this machine's ports)"},
    };
    for (const Case& c : cases) {
        for (const char* program : {"qv7734", "qv7734ctl"}) {
            SCOPED_TRACE(testing::Message() << "line " << c.line << ", " << program);
            const bool companion = std::string(program) == "qv7734ctl";
            Result r = run(companion ? QV7734CTL_BINARY : QV7734_BINARY,
                           c.env + " QV7734_TONE=off QV7734_PORTS=" + shell_quote(c.ports), companion ? "get" : "1");
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, std::string(program) + ": " + c.message + "\n");
        }
    }
}

// The same part on the built-in simulated bench and on the GPIO lines: the
// port lines of the two traces decode to the same transactions, and so do
// the part's own wires, byte for byte.
struct Traced {
    std::vector<std::string> port;
    std::vector<test::PartTransaction> part;
};

Traced traced(const std::string& ports)
{
    test::TempPath file{"trace.vcd"};
    {
        GpioRun run(ports, {{"QV7734_TRACE", file.path()}});
        run.ready();
        run.quit();
    }
    const test::VcdFile vcd = test::parse_vcd(test::read_text(file.path()));
    return {test::decode_transactions(test::decode_slots(vcd, "lpt1")), test::decode_part_bus(vcd, "lpt1")};
}

TEST(GpioFixture, TheTraceDecodesAsOnTheSimulatedBench)
{
    const Traced gpio = traced(pi_header);
    const Traced simulated = traced("sim");
    // The runs last as long as the screens take to show; what both did is the same.
    const size_t n = std::min(gpio.port.size(), simulated.port.size());
    ASSERT_GE(n, 24u) << "too short to compare: a link check and a read cycle at least";
    EXPECT_EQ(std::vector<std::string>(gpio.port.begin(), gpio.port.begin() + static_cast<long>(n)),
              std::vector<std::string>(simulated.port.begin(), simulated.port.begin() + static_cast<long>(n)));
    EXPECT_NE(std::find(gpio.port.begin(), gpio.port.end(), "read 1E"), gpio.port.end()) << "TH 30 was read";

    const size_t m = std::min(gpio.part.size(), simulated.part.size());
    ASSERT_GE(m, 8u);
    for (size_t i = 0; i < m; ++i) {
        SCOPED_TRACE(testing::Message() << "transaction " << i << " on the part's wires");
        EXPECT_EQ(gpio.part[i].bytes, simulated.part[i].bytes);
        EXPECT_EQ(gpio.part[i].extra_bits, simulated.part[i].extra_bits);
    }
}

// The companion on the same lines: what it prints and its exit status are
// those of a run on the built-in simulated bench.
TEST(GpioFixture, TheCompanionGetsSetsAndLogsAsOnTheSimulatedBench)
{
    const std::string sim = std::string("QV7734_SIM=") + part;
    for (const char* args : {"get", "--json get", "set th 27", "set tl -- -7", "set config pol=0 oneshot=0",
                             "log --count 3 --interval 0.1 --format jsonl"}) {
        SCOPED_TRACE(args);
        Result gpio = run(QV7734CTL_BINARY, sim + " QV7734_PORTS=" + pi_header, args);
        Result simulated = run(QV7734CTL_BINARY, sim + " QV7734_PORTS=sim", args, false);
        EXPECT_EQ(gpio.status, 0) << gpio.out;
        EXPECT_EQ(gpio.status, simulated.status);
        if (std::string(args).starts_with("log")) {
            // Rows carry the time they were taken; the readings must agree.
            EXPECT_NE(gpio.out.find(R"("temp_c":24)"), std::string::npos) << gpio.out;
            EXPECT_NE(gpio.out.find(R"("th_c":30)"), std::string::npos) << gpio.out;
            EXPECT_EQ(std::count(gpio.out.begin(), gpio.out.end(), '\n'), 3) << gpio.out;
        } else {
            EXPECT_EQ(gpio.out, simulated.out);
        }
    }
    // A log ended by Ctrl-C gives the lines back too (the fixture would say
    // which line it left driven).
    Result stopped = test::run_shell("timeout -s INT 0.7 env " + preload() + sim + " QV7734_PORTS=" + pi_header + " " +
                                     shell_quote(QV7734CTL_BINARY) + " log --interval 0.1 2>&1 </dev/null");
    EXPECT_NE(stopped.out.find("time,elapsed_s,port,status"), std::string::npos) << stopped.out;
    EXPECT_EQ(stopped.out.find("gpio fixture"), std::string::npos) << stopped.out;

    // The port is named by its wiring wherever it is named, and detect says
    // its kind; with the part out of its socket the lines answer as the
    // simulated adapter with an empty socket does.
    const std::string wired = "LPT1 " + std::string(pi_header);
    const std::string others = "LPT2 - no-port none\nLPT3 - no-port none\n";
    struct Case {
        int line;
        const char* env;
        const char* args;
        int status;
        std::string out;
    } cases[] = {
        {__LINE__, "", "detect", 0, wired + " part gpio\n" + others},
        {__LINE__, "", "--json detect", 0,
         std::string(R"({"ports":[{"port":1,"base":null,"kind":"gpio","device":")") + pi_header +
             R"(","state":"part"},{"port":2,"base":null,"kind":"none","device":null,"state":"no-port"},)"
             R"({"port":3,"base":null,"kind":"none","device":null,"state":"no-port"}]})" "\n"},
        {__LINE__, "GPIO_FIXTURE_PART=out", "detect", 3, wired + " no-answer gpio\n" + others},
        {__LINE__, "GPIO_FIXTURE_PART=out", "get", 3, "qv7734ctl: no answer from the part: " + wired + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Result r = run(QV7734CTL_BINARY, std::string(c.env) + " QV7734_PORTS=" + pi_header, c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
}  // namespace qv::e2e
