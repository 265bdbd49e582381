// Every command on every kind of bench, run as a script runs it: what it
// prints, what it says on standard error and its exit status.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ctl/ctl_process.h"
#include "support/temp_path.h"

namespace qv::test {
namespace {

// The machines the commands are run against. bench_env turns each one into environment variables,
// as the companion is a separate process and learns of its simulated ports that way.
enum class Bench { part, adapter, empty, no_port, thermostat, three_ports };

// QV7734_PORTS lists the ports in order from LPT1, separated by commas, so "adapter,sim,empty"
// puts the part on LPT2. Ports past the end of the list do not exist: with "sim" alone, detect
// reports LPT2 and LPT3 as no-port. The thermostat bench holds the same part as the first one, but
// it starts out in a mode in which it answers nothing until `comm` brings it back.
Env bench_env(Bench b)
{
    switch (b) {
    case Bench::part: return {{"QV7734_PORTS", "sim"}};
    case Bench::adapter: return {{"QV7734_PORTS", "adapter"}};
    case Bench::empty: return {{"QV7734_PORTS", "empty"}};
    case Bench::no_port: return {{"QV7734_PORTS", "none"}};
    case Bench::thermostat: return {{"QV7734_PORTS", "sim"}, {"QV7734_SIM", "mode=thermostat"}};
    case Bench::three_ports: return {{"QV7734_PORTS", "adapter,sim,empty"}};
    }
    // Reached only with a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new bench is added without a case here.
    return {};
}

// The result becomes part of a test name, where gtest accepts only letters, digits and
// underscores, so a new bench needs a name of that kind.
const char* bench_name(Bench b)
{
    switch (b) {
    case Bench::part: return "part";
    case Bench::adapter: return "adapter";
    case Bench::empty: return "empty";
    case Bench::no_port: return "no_port";
    case Bench::thermostat: return "thermostat";
    case Bench::three_ports: return "three_ports";
    }
    return "?";
}

// This and the next two strings have to stay above bench_cases. Objects of one source file are
// initialised in the order they are defined, and the table copies these strings while it is being
// built. They name LPT1 only; rows for other ports spell their message out.
const std::string no_answer = "qv7734ctl: no answer from the part: LPT1 0x378\n";
const std::string no_port = "qv7734ctl: no such port: LPT1\n";
// Said by `thermostat` alone. A part already in thermostat mode is as silent as a missing one, so
// the command cannot tell the two apart, and the adapter bench and the thermostat bench must give
// the same line and status 3.
const std::string not_there =
    "qv7734ctl: no answer from the part (none there, or already in thermostat mode): LPT1 0x378\n";

struct Case {
    int line;
    // Goes into the test's name, so the same limit on characters applies. It may repeat: "detect"
    // stands once for each bench.
    const char* name;
    Bench bench;
    std::vector<std::string> args;
    // Compared byte for byte. A temperature line shows whole degrees, Fahrenheit and the register
    // byte: `set tl -4F` is (-4 - 32) * 5 / 9 = -20 °C, stored as 256 - 20 = 236 = 0xEC. `set tl
    // -.5` comes out as -1 °C, 0xFF. For the configuration, pol=0 clears 0x02 and trb=1 sets 0x04,
    // which takes the power-up value 0xC2 to 0xC4.
    std::string out;
    // With several ports and --json a failure is told twice: as a member of the object on standard
    // output and as the usual line here.
    std::string err;
    // 0 for done, 2 for wrong usage, 3 if no part answered. When `get` or `dump` runs on several
    // ports, one silent port is enough for 3, even though the others printed their results.
    // `detect` is the other way round: one part found on any port gives 0.
    int status;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failing case would be shown as raw bytes instead of the bench and the command typed.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << "line " << c.line << ": " << bench_name(c.bench);
    for (const std::string& a : c.args)
        *os << " " << a;
}

// The power-up state of the default simulated part: 21 °C, TH 25, TL 18, POL.
const Case bench_cases[] = {
    {__LINE__, "detect", Bench::part, {"detect"}, "LPT1 0x378 part sim\nLPT2 - no-port none\nLPT3 - no-port none\n", "", 0},
    {__LINE__, "detect_json", Bench::part, {"--json", "detect"},
     R"({"ports":[{"port":1,"base":888,"kind":"sim","device":"0x378","state":"part"},)"
     R"({"port":2,"base":null,"kind":"none","device":null,"state":"no-port"},)"
     R"({"port":3,"base":null,"kind":"none","device":null,"state":"no-port"}]})" "\n",
     "", 0},
    {__LINE__, "get", Bench::part, {"get"},
     "temp 21 °C 69.8 °F 0x15 00010101b\n"
     "th 25 °C 77.0 °F 0x19 00011001b\n"
     "tl 18 °C 64.4 °F 0x12 00010010b\n"
     "config 0xC2 done=1 thf=0 tlf=0 trb=0 pol=1 oneshot=0\n", "", 0},
    {__LINE__, "get_some", Bench::part, {"get", "tl", "config"},
     "tl 18 °C 64.4 °F 0x12 00010010b\nconfig 0xC2 done=1 thf=0 tlf=0 trb=0 pol=1 oneshot=0\n", "", 0},
    {__LINE__, "get_json", Bench::part, {"--json", "get", "temp", "config"},
     R"({"port":1,"temp_c":21,"temp_f":69.8,"config":194,"done":1,"thf":0,"tlf":0,"trb":0,"pol":1,"oneshot":0})" "\n", "", 0},
    {__LINE__, "json_after_the_command", Bench::part, {"get", "th", "--json"}, R"({"port":1,"th_c":25,"th_f":77.0})" "\n", "", 0},
    {__LINE__, "set_th", Bench::part, {"set", "th", "30"}, "th 30 °C 86.0 °F 0x1E 00011110b\n", "", 0},
    {__LINE__, "set_tl_negative", Bench::part, {"set", "tl", "-5"}, "tl -5 °C 23.0 °F 0xFB 11111011b\n", "", 0},
    {__LINE__, "set_after_dashes", Bench::part, {"set", "tl", "--", "-5"}, "tl -5 °C 23.0 °F 0xFB 11111011b\n", "", 0},
    {__LINE__, "set_point_five_below", Bench::part, {"set", "tl", "-.5"}, "tl -1 °C 30.2 °F 0xFF 11111111b\n", "", 0},
    {__LINE__, "set_negative_fahrenheit", Bench::part, {"set", "tl", "-4F"}, "tl -20 °C -4.0 °F 0xEC 11101100b\n", "", 0},
    {__LINE__, "set_flags_after_value", Bench::part, {"set", "tl", "-5", "--json"}, R"({"port":1,"tl_c":-5,"tl_f":23.0})" "\n", "", 0},
    {__LINE__, "set_config", Bench::part, {"set", "config", "pol=0", "trb=1"},
     "config 0xC4 done=1 thf=0 tlf=0 trb=1 pol=0 oneshot=0\n", "", 0},
    {__LINE__, "start", Bench::part, {"start"}, "", "", 0},
    {__LINE__, "start_json", Bench::part, {"--json", "start"}, R"({"port":1,"command":"start"})" "\n", "", 0},
    {__LINE__, "stop_json", Bench::part, {"stop", "--json"}, R"({"port":1,"command":"stop"})" "\n", "", 0},
    {__LINE__, "thermostat_json", Bench::part, {"--json", "thermostat"},
     R"({"port":1,"command":"thermostat","mode":"thermostat","train_sent":true})" "\n", "", 0},
    {__LINE__, "comm_json_already", Bench::part, {"--json", "comm"},
     R"({"port":1,"command":"comm","mode":"comm","train_sent":false})" "\n", "", 0},
    {__LINE__, "get_raw", Bench::part, {"get", "--raw"}, "21\n25\n18\n0xC2\n", "", 0},
    {__LINE__, "get_raw_one", Bench::part, {"get", "tl", "--raw"}, "18\n", "", 0},
    {__LINE__, "stop", Bench::part, {"stop"}, "", "", 0},
    {__LINE__, "convert", Bench::part, {"convert"}, "temp 21 °C 69.8 °F 0x15 00010101b\n", "", 0},
    {__LINE__, "thermostat", Bench::part, {"thermostat"}, "", "", 0},
    {__LINE__, "comm_already", Bench::part, {"comm"}, "", "", 0},

    {__LINE__, "detect", Bench::adapter, {"detect"}, "LPT1 0x378 no-answer adapter\nLPT2 - no-port none\nLPT3 - no-port none\n", "", 3},
    {__LINE__, "get", Bench::adapter, {"get"}, "", no_answer, 3},
    {__LINE__, "set_th", Bench::adapter, {"set", "th", "30"}, "", no_answer, 3},
    {__LINE__, "set_config", Bench::adapter, {"set", "config", "pol=0"}, "", no_answer, 3},
    {__LINE__, "start", Bench::adapter, {"start"}, "", no_answer, 3},
    {__LINE__, "convert", Bench::adapter, {"convert"}, "", no_answer, 3},
    {__LINE__, "thermostat", Bench::adapter, {"thermostat"}, "", not_there, 3},
    {__LINE__, "comm", Bench::adapter, {"comm"}, "", no_answer, 3},

    {__LINE__, "detect", Bench::empty, {"detect"}, "LPT1 0x378 no-answer empty\nLPT2 - no-port none\nLPT3 - no-port none\n", "", 3},
    {__LINE__, "get", Bench::empty, {"get", "temp"}, "", no_answer, 3},
    {__LINE__, "stop", Bench::empty, {"stop"}, "", no_answer, 3},
    {__LINE__, "comm", Bench::empty, {"comm"}, "", no_answer, 3},

    {__LINE__, "detect", Bench::no_port, {"detect"}, "LPT1 - no-port none\nLPT2 - no-port none\nLPT3 - no-port none\n", "", 3},
    {__LINE__, "get", Bench::no_port, {"get"}, "", no_port, 3},
    {__LINE__, "set_tl", Bench::no_port, {"set", "tl", "10"}, "", no_port, 3},
    {__LINE__, "log", Bench::no_port, {"log", "--count", "1"}, "", no_port, 3},
    {__LINE__, "other_port", Bench::part, {"--port", "2", "get"}, "", "qv7734ctl: no such port: LPT2\n", 3},

    {__LINE__, "detect", Bench::thermostat, {"detect"}, "LPT1 0x378 no-answer sim\nLPT2 - no-port none\nLPT3 - no-port none\n", "", 3},
    {__LINE__, "get", Bench::thermostat, {"get"}, "", no_answer, 3},
    {__LINE__, "set_th", Bench::thermostat, {"set", "th", "30"}, "", no_answer, 3},
    {__LINE__, "convert", Bench::thermostat, {"convert"}, "", no_answer, 3},
    {__LINE__, "thermostat", Bench::thermostat, {"thermostat"}, "", not_there, 3},
    {__LINE__, "comm", Bench::thermostat, {"comm"}, "", "", 0},
    {__LINE__, "comm_json", Bench::thermostat, {"--json", "comm"},
     R"({"port":1,"command":"comm","mode":"comm","train_sent":true})" "\n", "", 0},

    {__LINE__, "detect", Bench::three_ports, {"detect"}, "LPT1 0x378 no-answer adapter\nLPT2 0x278 part sim\nLPT3 0x3BC no-answer empty\n", "", 0},
    {__LINE__, "get_lpt1", Bench::three_ports, {"get", "th"}, "", no_answer, 3},
    {__LINE__, "get_lpt2", Bench::three_ports, {"--port", "2", "get", "th"}, "th 25 °C 77.0 °F 0x19 00011001b\n", "", 0},
    {__LINE__, "get_lpt3", Bench::three_ports, {"get", "--port", "3", "th"}, "", "qv7734ctl: no answer from the part: LPT3 0x3BC\n", 3},

    // Several ports in one call: each port's lines behind its name, one JSON
    // member per port; a port that fails says so and the others still run.
    {__LINE__, "get_all", Bench::three_ports, {"--port", "all", "get", "th"}, "LPT2 th 25 °C 77.0 °F 0x19 00011001b\n",
     "qv7734ctl: no answer from the part: LPT1 0x378\nqv7734ctl: no answer from the part: LPT3 0x3BC\n", 3},
    {__LINE__, "get_list_json", Bench::three_ports, {"--port", "2,3", "--json", "get", "th"},
     R"({"lpt2":{"port":2,"th_c":25,"th_f":77.0},"lpt3":{"port":3,"error":"no answer from the part: LPT3 0x3BC","status":3}})" "\n",
     "qv7734ctl: no answer from the part: LPT3 0x3BC\n", 3},
    {__LINE__, "get_list_missing_port", Bench::part, {"--port", "2,1", "get", "temp", "tl"},
     "LPT1 temp 21 °C 69.8 °F 0x15 00010101b\nLPT1 tl 18 °C 64.4 °F 0x12 00010010b\n", "qv7734ctl: no such port: LPT2\n", 3},
    {__LINE__, "get_all_one_port", Bench::part, {"--port", "all", "--json", "get", "tl"},
     R"({"lpt1":{"port":1,"tl_c":18,"tl_f":64.4}})" "\n", "", 0},
    {__LINE__, "get_all_no_port", Bench::no_port, {"--port", "all", "get"}, "",
     "qv7734ctl: no port: LPT1, LPT2 and LPT3 are all missing\n", 3},
    {__LINE__, "set_takes_one_port", Bench::part, {"--port", "1,2", "set", "th", "30"}, "",
     "qv7734ctl: set takes one port: --port 1,2\n", 2},
    {__LINE__, "not_a_port", Bench::part, {"--port", "1,4", "get"}, "",
     "qv7734ctl: --port: not a port, a list of ports or all (1..3, 1,3, all): 1,4\n", 2},
    {__LINE__, "port_named_twice", Bench::part, {"--port", "1,1", "get"}, "",
     "qv7734ctl: --port: LPT1 named twice: 1,1\n", 2},

    // The raw bytes by read opcode: temperature, configuration, TH, TL.
    {__LINE__, "dump", Bench::part, {"dump"}, "0xAA 0x15  0xAC 0xC2  0xA1 0x19  0xA2 0x12\n", "", 0},
    {__LINE__, "dump_json", Bench::part, {"--json", "dump"},
     R"({"port":1,"registers":[{"opcode":170,"value":21},{"opcode":172,"value":194},{"opcode":161,"value":25},)"
     R"({"opcode":162,"value":18}]})" "\n", "", 0},
    {__LINE__, "dump", Bench::adapter, {"dump"}, "", no_answer, 3},
    {__LINE__, "dump", Bench::thermostat, {"dump"}, "", no_answer, 3},
    {__LINE__, "dump_all", Bench::three_ports, {"--port", "all", "dump"}, "LPT2 0xAA 0x15  0xAC 0xC2  0xA1 0x19  0xA2 0x12\n",
     "qv7734ctl: no answer from the part: LPT1 0x378\nqv7734ctl: no answer from the part: LPT3 0x3BC\n", 3},
};

// Holds no state. Each row is a test of its own and expects the simulated part as it powers up, so
// no row may count on what another one has set: TH still reads 25 in the rows that come after `set
// th 30`.
class Command : public testing::TestWithParam<Case> {};

TEST_P(Command, PrintsAndExitsAsDocumented)
{
    const Case& c = GetParam();
    const Ran ran = run_ctl(c.args, bench_env(c.bench));
    // These three are EXPECT rather than ASSERT because they explain each other: a wrong status is
    // easier to understand with the error text beside it.
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(ran.status, c.status);
}

// gtest wants the names within a suite to be unique. Bench and command alone would not ensure that
// for rows added later under the same name, so the `line` field is appended as well.
INSTANTIATE_TEST_SUITE_P(OnEachBench, Command, testing::ValuesIn(bench_cases), [](const auto& p) {
    return std::string(bench_name(p.param.bench)) + "_" + p.param.name + "_" + std::to_string(p.param.line);
});

struct UsageCase {
    int line;
    std::vector<std::string> args;
    // Extra variables for the run, empty in nearly all rows. The last two use it, as there the
    // configuration is wrong and not the command line.
    Env env;
    std::string err;   // the one line said, without the program's name
};

// Called through testing::PrintToString for the trace message, so that a failure inside the loop
// shows the words that were typed.
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << "line " << c.line << ":";
    for (const std::string& a : c.args)
        *os << " " << a;
}

// Wrong arguments, values and configuration: status 2, one line on standard
// error, nothing printed, and the bench never opened (no trace is written).
TEST(Usage, RefusedWithOneLineAndNothingSent)
{
    // The numbers sit just past the limits. 258F is (258 - 32) * 5 / 9 = 125.6, which rounds to
    // 126 °C, one above the top, while 0x80 is read as a signed byte and is therefore -128. 1e309
    // is more than a double can hold and must be refused like "inf". The long `get` has 17
    // arguments, and the message names the seventeenth. Of the 300 letters typed as a command, 200
    // are shown, followed by "...".
    const UsageCase cases[] = {
        {__LINE__, {"set", "th", "126"}, {}, "beyond the part's range of -55 to 125 °C: 126 (126 °C)"},
        {__LINE__, {"set", "tl", "-56C"}, {}, "beyond the part's range of -55 to 125 °C: -56C (-56 °C)"},
        {__LINE__, {"set", "th", "0x80"}, {}, "beyond the part's range of -55 to 125 °C: 0x80 (-128 °C)"},
        {__LINE__, {"set", "th", "258F"}, {}, "beyond the part's range of -55 to 125 °C: 258F (126 °C)"},
        {__LINE__, {"set", "th", "99999"}, {}, "beyond the part's range of -55 to 125 °C: 99999 (99999 °C)"},
        {__LINE__, {"set", "th", "12.34"}, {}, ""},
        {__LINE__, {"set", "th", "abc"}, {}, ""},
        {__LINE__, {"set", "th", "-"}, {}, ""},
        {__LINE__, {"set", "th", "123h"}, {}, ""},
        {__LINE__, {"set", "th", "000111102b"}, {}, ""},
        {__LINE__, {"set"}, {}, "set takes th VALUE, tl VALUE or config FLAG=0|1..."},
        {__LINE__, {"set", "th"}, {}, "set th takes one VALUE"},
        {__LINE__, {"set", "th", "1", "2"}, {}, "set th takes one VALUE"},
        {__LINE__, {"set", "temp", "30"}, {}, "set what: temp (th, tl or config)"},
        {__LINE__, {"set", "config", "thf=1"}, {}, "thf and tlf can only be cleared: thf=1"},
        {__LINE__, {"set", "config", "pol=2"}, {}, ""},
        {__LINE__, {"set", "config", "pol=1", "pol=0"}, {}, "flag named twice: pol=0"},
        {__LINE__, {"set", "config"}, {}, ""},
        {__LINE__, {"--port", "4", "get"}, {}, ""},
        {__LINE__, {"get", "humidity"}, {}, ""},
        {__LINE__, {"log", "--interval", "0.05"}, {}, "--interval: not a number of seconds from 0.1 to 1000000000: 0.05"},
        {__LINE__, {"log", "--count", "0"}, {}, "--count: not a whole number from 1 to 1000000000: 0"},
        {__LINE__, {"log", "--duration", "1e12"}, {}, "--duration: not a number of seconds above 0, up to 1000000000: 1e12"},
        {__LINE__, {"log", "--above", "abc"}, {}, "--above: not a temperature (30, 30C or 86F): abc"},
        {__LINE__, {"log", "--above", "nan"}, {}, "--above: not a temperature (30, 30C or 86F): nan"},
        {__LINE__, {"log", "--above", "inf"}, {}, "--above: not a temperature (30, 30C or 86F): inf"},
        {__LINE__, {"log", "--below", "-inf"}, {}, "--below: not a temperature (30, 30C or 86F): -inf"},
        {__LINE__, {"log", "--above", "1e309"}, {}, "--above: not a temperature (30, 30C or 86F): 1e309"},
        {__LINE__, {"log", "--above", "C"}, {}, "--above: not a temperature (30, 30C or 86F): C"},
        {__LINE__, {"log", "--above", "30CF"}, {}, "--above: not a temperature (30, 30C or 86F): 30CF"},
        {__LINE__, {"log", "--output", ""}, {}, "--output: an empty file name: ''"},
        {__LINE__, {"log", "--count"}, {}, "--count: needs a value (N)"},
        {__LINE__, {"log", "--count", "3", "--count", "4"}, {}, "--count: given twice: 4"},
        {__LINE__, {"log", "--json=1"}, {}, "--json: takes no value: --json=1"},
        {__LINE__, {"get", "--frob"}, {}, "get: unknown option: --frob"},
        {__LINE__, {"detect", "extra"}, {}, "detect: unexpected argument: extra"},
        {__LINE__, {"get", "temp", "th", "tl", "config", "temp", "th", "tl", "config", "temp", "th", "tl", "config", "temp",
                    "th", "tl", "config", "temp"}, {}, "get: at most 16 arguments: temp"},
        {__LINE__, {"set", "th", "-inf"}, {}, ""},
        {__LINE__, {"set", "tl", "-F"}, {}, ""},
        {__LINE__, {"set", "tl", "-C"}, {}, ""},
        {__LINE__, {"gte"}, {}, "no such command: gte (did you mean get?)"},
        {__LINE__, {"therm"}, {}, "no such command: therm (did you mean thermostat?)"},
        {__LINE__, {"xyzzy"}, {}, "no such command: xyzzy (commands: detect, get, set, start, stop, convert, thermostat, comm, log, serve, dump, probe, plot)"},
        // What was typed shows as text: a control character or a byte that is
        // no UTF-8 escaped, a long word cut.
        {__LINE__, {"x\x1B[31mred\xFF"}, {}, "no such command: x\\x1B[31mred\\xFF (commands: detect, get, set, start, stop, convert, thermostat, comm, log, serve, dump, probe, plot)"},
        {__LINE__, {std::string(300, 'a')}, {}, "no such command: " + std::string(200, 'a') + "... (commands: detect, get, set, start, stop, convert, thermostat, comm, log, serve, dump, probe, plot)"},
        {__LINE__, {"--help", "extra"}, {}, "no such command: extra (commands: detect, get, set, start, stop, convert, thermostat, comm, log, serve, dump, probe, plot)"},
        {__LINE__, {}, {}, "no command given (see qv7734ctl --help)"},
        {__LINE__, {"--frob"}, {}, "unknown option: --frob"},
        {__LINE__, {"plot", "log.csv", "-o", ""}, {}, "--output: an empty file name: ''"},
        {__LINE__, {"--json", "log", "--format", "csv"}, {}, "--format: csv, but --json asks for JSON Lines: csv"},
        {__LINE__, {"--json", "get", "--raw"}, {}, "--raw: the values alone, not JSON: --json"},
        {__LINE__, {"log", "-o", ""}, {}, "--output: an empty file name: ''"},
        {__LINE__, {"log", "--format", "xml"}, {}, ""},
        {__LINE__, {"log", "--output", "/nonexistent/dir/log.csv"}, {},
         "cannot write the log: /nonexistent/dir/log.csv: No such file or directory"},
        {__LINE__, {"get"}, {{"QV7734_PORTS", "sim,bogus"}}, ""},
        {__LINE__, {"get"}, {{"QV7734_SIM", "temp=hot"}}, ""},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        // A path of its own for each row, so that a trace file left by one row cannot fail the
        // next. The last check of the loop relies on nothing being there beforehand.
        TempPath trace("trace.vcd");
        // Copied, since the row is const and the trace variable has to be added to whatever it
        // sets itself.
        Env env = c.env;
        env["QV7734_TRACE"] = trace.path();
        const Ran ran = run_ctl(c.args, env);
        EXPECT_EQ(ran.status, 2);
        // Under --json the refusal is one object on standard output too.
        const bool json = std::find(c.args.begin(), c.args.end(), "--json") != c.args.end();
        // Only the exact word --json counts. `log --json=1` is refused for its form, so JSON was
        // never asked for and standard output stays empty.
        if (json) {
            // The object is put together from the row's `err` as it stands. A row with --json must
            // therefore spell its message out, and that message may not hold quotes or
            // backslashes, which JSON would escape.
            EXPECT_EQ(ran.out, R"({"error":")" + c.err + R"(","status":2})" "\n");
        } else {
            EXPECT_EQ(ran.out, "");
        }
        // Has to come before the next check and stop the test. For an empty text, size() - 1 wraps
        // round to npos, which is also what find returns when there is no newline, so silence
        // would pass as one line.
        ASSERT_TRUE(ran.err.starts_with("qv7734ctl: ")) << ran.err;
        // The first newline is the last character, which means exactly one line.
        EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << ran.err;
        // An empty `err` in a row leaves the wording open: the status, the program's name in front
        // and the single line are still checked, but not the text.
        if (!c.err.empty()) {
            EXPECT_EQ(ran.err, "qv7734ctl: " + c.err + "\n");
        }
        EXPECT_FALSE(std::filesystem::exists(trace.path())) << "the bench was opened";
    }
}

// --help and --version answer on standard output with status 0; the help
// names every exit status and every variable the companion reads.
TEST(Usage, HelpAndVersion)
{
    const Ran help = run_ctl({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The comma in "QV7734_SIM," is needed. Two other variables begin with the same letters, so
    // without it the search would succeed even if the help left QV7734_SIM itself out.
    for (const char* text : {"detect", "get", "set", "log", "plot", "thermostat", "comm", "convert",
                             "0  done", "1  a log limit", "2  usage", "3  the part did not answer", "4  a read-back",
                             "QV7734_PORTS", "QV7734_SIM,", "QV7734_SIM_STATE", "QV7734_SIM_CONTROL", "QV7734_TRACE"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    // Kept for the comparisons below: `--help log` and `log -h` must print the very same text as
    // `log --help`.
    const Ran sub = run_ctl({"log", "--help"});
    EXPECT_EQ(sub.status, 0);
    EXPECT_NE(sub.out.find("--interval"), std::string::npos);
    const Ran version = run_ctl({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the beginning is fixed, so that a new version number does not break the test; -V is
    // then held to the full text.
    EXPECT_TRUE(version.out.starts_with("qv7734ctl ")) << version.out;
    EXPECT_EQ(run_ctl({"-V"}).out, version.out);
    // Help for a command, before or after its name.
    EXPECT_EQ(run_ctl({"--help", "log"}).out, sub.out);
    EXPECT_EQ(run_ctl({"log", "-h"}).out, sub.out);
    // The notation is the last letter's: said beside an example.
    EXPECT_NE(run_ctl({"set", "--help"}).out.find("7F is 7 degrees Fahrenheit (-14 C) while 7Fh is hexadecimal"), std::string::npos);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Ctrl-C in the middle of a command: the transaction under way is finished
// (a set point is still read back after its store, not before), then the
// command ends by the signal.
TEST(Interrupted, CommandFinishesItsTransactionThenEnds)
{
    struct StopCase {
        int line;
        std::vector<std::string> args;
        std::string out;
    };
    // Both `set` rows still print their read-back, since the signal waits for the transaction.
    // `convert` is ended before it has a temperature to show, so it prints nothing. In the second
    // row oneshot=1 sets bit 0x01, taking 0xC2 to 0xC3.
    const StopCase cases[] = {
        {__LINE__, {"set", "th", "30"}, "th 30 °C 86.0 °F 0x1E 00011110b\n"},
        {__LINE__, {"set", "config", "oneshot=1"}, "config 0xC3 done=1 thf=0 tlf=0 trb=0 pol=1 oneshot=1\n"},
        {__LINE__, {"convert"}, ""},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.line);
        CtlProcess p(c.args, {{"QV7734_PORTS", "sim"}});
        // The signal must arrive while the command is at work. Sent earlier, it could end the
        // process before the set point is stored, and the expected output would be missing.
        ASSERT_TRUE(p.wait_for_sleep());
        p.signal(SIGINT);
        const Ran ran = p.wait();
        // The process must really die by the signal and not exit with a status of its own, so that
        // a shell or script calling it sees an interruption.
        EXPECT_EQ(ran.signal, SIGINT);
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, "");
    }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A signal while the link check fails (an adapter with no part answers no
// reset, which takes a while to tell) still ends the command by the signal.
TEST(Interrupted, DuringAFailedLinkCheckEndsByTheSignal)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        CtlProcess p({"get"}, {{"QV7734_PORTS", "adapter"}});
        // Waits for the handler of this very signal. Until it is installed, the default action
        // would end the process with the same signal and empty output, and the test would pass
        // without the link check ever being interrupted.
        ASSERT_TRUE(p.wait_for_handler(sig));
        p.signal(sig);
        const Ran ran = p.wait();
        // If the check ran to its end instead, the command would exit with status 3 and the "no
        // answer" line; printing `err` shows that this is what happened.
        EXPECT_EQ(ran.signal, sig) << ran.err;
        EXPECT_EQ(ran.out, "");
        // Cut short, the check found nothing missing.
        EXPECT_EQ(ran.err, "");
    }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A locale that is not UTF-8 gets the units in ASCII, on standard output
// and in messages alike; a UTF-8 one the degree sign.
// A locale named but not installed is no UTF-8 either; the help follows
// the locale as the results do.
TEST(Locale, UnitsInAsciiWhereTheLocaleIsNotUtf8)
{
    for (const char* locale : {"C", "POSIX", "xx_XX.UTF-8"}) {
        SCOPED_TRACE(locale);
        // LC_ALL takes precedence over LANG and the other LC_ variables, so the settings of the
        // machine that runs the tests do not matter here.
        const Env env{{"QV7734_PORTS", "sim"}, {"LC_ALL", locale}};
        EXPECT_EQ(run_ctl({"get", "temp"}, env).out, "temp 21 C 69.8 F 0x15 00010101b\n");
        // 200 is out of range on purpose: a refusal is the shortest way to a message that holds
        // both the range and a unit.
        EXPECT_EQ(run_ctl({"set", "th", "200"}, env).err, "qv7734ctl: beyond the part's range of -55 to 125 C: 200 (200 C)\n");
        for (const char* command : {"get", "set", "log"}) {
            const std::string help = run_ctl({command, "--help"}, env).out;
            // Asks for the unit first. Without this, empty help or help that had lost its units
            // would pass the next check.
            EXPECT_NE(help.find(" C"), std::string::npos) << help;
            // In the output the degree sign is the two bytes C2 B0, and neither half may be left
            // behind as a stray character, so the whole help text is searched.
            EXPECT_EQ(help.find("\u00B0"), std::string::npos) << help;
        }
    }
    // The counterpart, which shows that the sign is dropped because of the locale and not
    // everywhere. It needs C.UTF-8 to be installed where the tests run, as a locale that is only
    // named gets ASCII.
    EXPECT_EQ(run_ctl({"get", "temp"}, {{"QV7734_PORTS", "sim"}, {"LC_ALL", "C.UTF-8"}}).out, "temp 21 °C 69.8 °F 0x15 00010101b\n");
}

}  // namespace
}  // namespace qv::test
