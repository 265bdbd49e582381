// Standard output as a shell uses it: a reader that goes away ends every
// command the same way, at once; the live status line only where it cannot
// mix into the rows; a failure under --json still one object.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl/ctl_process.h"
#include "support/shell_command.h"
#include "support/temp_path.h"

namespace qv::test {
namespace {

std::string shell_quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A pipe whose reader is gone: every command dies by SIGPIPE, as cat and seq
// do, without a word, once its bench is closed again.
TEST(ClosedPipe, EveryCommandEndsBySigpipeWithoutAWord)
{
    struct Case {
        int line;
        std::vector<std::string> args;
    } cases[] = {
        {__LINE__, {"detect"}},
        {__LINE__, {"--json", "detect"}},
        {__LINE__, {"get"}},
        {__LINE__, {"get", "temp"}},
        {__LINE__, {"--port", "all", "get", "temp"}},
        {__LINE__, {"--json", "--port", "all", "get"}},
        {__LINE__, {"dump"}},
        {__LINE__, {"--port", "1,2", "dump"}},
        {__LINE__, {"log", "--count", "3", "--interval", "0.1"}},
        {__LINE__, {"log", "--format", "jsonl", "--count", "3", "--interval", "0.1"}},
        {__LINE__, {"convert"}},
        {__LINE__, {"--json", "start"}},
        {__LINE__, {"probe", "--seconds", "0.2"}},
        {__LINE__, {"--help"}},
        {__LINE__, {"get", "--help"}},
        {__LINE__, {"--version"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const Ran ran = run_ctl(c.args, {{"QV7734_PORTS", "sim,sim"}}, {.user = {}, .file_size_limit = {}, .closed_stdout = true});
        EXPECT_EQ(ran.signal, SIGPIPE) << ran.status;
        EXPECT_EQ(ran.err, "");
    }
}

// Standard output that cannot take the help or the version (a full disk)
// says why, status 2.
TEST(FullOutput, HelpAndVersionSayWhy)
{
    for (const char* flag : {"--help", "-V", "get --help"}) {
        SCOPED_TRACE(flag);
        const ShellResult r = run_shell(shell_quote(QV7734CTL_BINARY) + " " + flag + " 2>&1 >/dev/full");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "qv7734ctl: cannot write the output: standard output: No space left on device\n");
    }
}

// A log between two rows sees its reader go at once, not at its next row.
TEST(ClosedPipe, ALogSeesItsReaderGoBetweenTwoRows)
{
    CtlProcess p({"log", "--interval", "60"}, {{"QV7734_PORTS", "sim"}});
    ASSERT_TRUE(p.read_line().has_value());   // the header
    ASSERT_TRUE(p.read_line().has_value());   // the first row; the next is a minute away
    p.close_output();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (p.state() != 'Z' && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(p.state(), 'Z') << "still waiting for its next row";
    const Ran ran = p.wait();
    EXPECT_EQ(ran.signal, SIGPIPE);
    EXPECT_EQ(ran.err, "");
}

// The log in a terminal, as script(1) gives it one: what reached that
// terminal. Its standard error is the terminal; `rows` says where the rows go.
std::string on_a_terminal(const std::string& flags, const std::string& rows)
{
    const std::string command = shell_quote(QV7734CTL_BINARY) + " log --count 3 --interval 0.1 " + flags + " " + rows;
    return run_shell("QV7734_PORTS=sim LANG=C.UTF-8 script -qec " + shell_quote(command) + " /dev/null </dev/null").out;
}

TEST(LiveStatus, OnlyWhereItCannotMixIntoTheRows)
{
    TempPath file("rows.csv");
    const std::string to_file = "> " + shell_quote(file.path());
    struct Case {
        int line;
        std::string flags;
        std::string rows;
        bool shown;
    } cases[] = {
        // A pipe may well lead to this terminal (| cat, | tee).
        {__LINE__, "", "| cat", false},
        {__LINE__, "--progress", "| cat", true},
        // A file: nothing but the status reaches the terminal.
        {__LINE__, "", to_file, true},
        {__LINE__, "--no-progress", to_file, false},
        // The terminal itself: the status line makes way for each row.
        {__LINE__, "", "", true},
        {__LINE__, "--no-progress", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.flags << " " << c.rows);
        const std::string screen = on_a_terminal(c.flags, c.rows);
        EXPECT_EQ(screen.find("3 rows") != std::string::npos, c.shown) << screen;
    }
}

// A failure under --json prints one object that says what failed, and with
// several ports the failing port's member says why.
TEST(JsonFailure, SaysWhatFailedAsAnObject)
{
    TempPath state("bench.state");
    const Env env{{"QV7734_PORTS", "sim,empty"}, {"QV7734_SIM_STATE", state.path()}};
    ASSERT_EQ(run_ctl({"thermostat"}, env).status, 0);
    const Ran one = run_ctl({"--json", "get"}, env);
    EXPECT_EQ(one.status, 3);
    const nlohmann::json object = nlohmann::json::parse(one.out, nullptr, false);
    ASSERT_TRUE(object.is_object()) << one.out;
    EXPECT_EQ(object.value("port", 0), 1);
    EXPECT_EQ(object.value("status", 0), 3);
    EXPECT_EQ(object.value("error", ""), "no answer from the part: LPT1 0x378") << one.out;

    const Ran all = run_ctl({"--json", "--port", "all", "get"}, env);
    EXPECT_EQ(all.status, 3);
    const nlohmann::json both = nlohmann::json::parse(all.out, nullptr, false);
    ASSERT_TRUE(both.is_object()) << all.out;
    for (const char* port : {"lpt1", "lpt2"}) {
        SCOPED_TRACE(port);
        ASSERT_TRUE(both.contains(port) && both[port].is_object()) << all.out;
        EXPECT_EQ(both[port].value("status", 0), 3);
        EXPECT_NE(both[port].value("error", ""), "");
    }

    // A port the bench does not have.
    const Ran missing = run_ctl({"--json", "--port", "3", "get"}, env);
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.out, R"({"port":3,"error":"no such port: LPT3","status":3})" "\n");

    // Nothing reached the part: still one object, with the status.
    const Ran bad = run_ctl({"--json", "get"}, {{"QV7734_PORTS", "nonsense"}});
    EXPECT_EQ(bad.status, 2);
    const nlohmann::json refused = nlohmann::json::parse(bad.out, nullptr, false);
    ASSERT_TRUE(refused.is_object()) << bad.out;
    EXPECT_EQ(refused.value("status", 0), 2);
    EXPECT_NE(refused.value("error", ""), "");
}

// So is a command line that is refused before the bench opens, whether the
// parser or the command finds the fault; without --json nothing goes to
// standard output.
TEST(JsonFailure, ARefusedCommandLineIsAnObjectToo)
{
    const Env env{{"QV7734_PORTS", "sim"}};
    struct Case {
        int line;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {__LINE__, {"--json", "get", "tmep"}, "not a register: tmep (temp, th, tl or config)"},
        {__LINE__, {"--json", "get", "--raw"}, "--raw: the values alone, not JSON: --json"},
        {__LINE__, {"--json", "log", "--intervl", "2"}, "log: unknown option: --intervl (did you mean --interval?)"},
        {__LINE__, {"--json", "--count", "2", "get"}, ""},
        {__LINE__, {"get", "--json", "--json"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        const Ran ran = run_ctl(c.args, env);
        EXPECT_EQ(ran.status, 2);
        const nlohmann::json object = nlohmann::json::parse(ran.out, nullptr, false);
        ASSERT_TRUE(object.is_object()) << ran.out;
        EXPECT_EQ(object.value("status", 0), 2);
        EXPECT_FALSE(object.contains("port")) << ran.out;
        // The same words as the message, without the program's name.
        EXPECT_EQ("qv7734ctl: " + object.value("error", "") + "\n", ran.err) << ran.out;
        if (!c.error.empty()) {
            EXPECT_EQ(object.value("error", ""), c.error);
        }
    }
    const Ran plain = run_ctl({"get", "tmep"}, env);
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.out, "");
}

}  // namespace
}  // namespace qv::test
