// The program's answers before it takes over a terminal: --help, --version,
// bad configuration and a standard output that is no terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/tmux_session.h"
#include "support/shell_command.h"
#include "support/temp_path.h"
#include "machine/version.h"

namespace qv::e2e {
namespace {

using Result = test::ShellResult;   // standard output and standard error together

// The argument may begin with VAR=value words, which env takes before the command. The shell
// splits it, so a caller quotes what must stay one word. Standard input is /dev/null, so the
// program finds no terminal there.
Result run(const std::string& env_and_args)
{
    return test::run_shell("env " + env_and_args + " 2>&1 </dev/null");
}

// "qv7734: " starts the message, and only there.
bool names_the_program_once(const std::string& out)
{
    // The second search starts at index 1 to pass over the match at 0.
    return out.starts_with("qv7734: ") && out.find("qv7734: ", 1) == std::string::npos;
}

std::string bin()
{
    return shell_quote(QV7734_BINARY);
}

TEST(CommandLine, VersionAndHelp)
{
    Result v = run(bin() + " --version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "qv7734 " QV7734_VERSION "\n");

    Result h = run(bin() + " --help");
    EXPECT_EQ(h.status, 0);
    for (const char* word : {"Usage: qv7734 [PORT]", "QV7734_PORTS", "QV7734_TONE", "QV7734_SIM",
                             "QV7734_SIM_CONTROL", "QV7734_SIM_STATE", "QV7734_TRACE", "Parallel ports of this machine:"})
        EXPECT_NE(h.out.find(word), std::string::npos) << word << "\n" << h.out;
}

TEST(CommandLine, ShortOptionsAnswerAsTheLongOnes)
{
    EXPECT_EQ(run(bin() + " -V").out, run(bin() + " --version").out);
    Result h = run(bin() + " -h");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, run(bin() + " --help").out);
}

TEST(CommandLine, UnknownOptionIsOneLineAndStatus2)
{
    // The last option carries a clear-screen sequence. Its single quotes are for the shell, and
    // the message must not repeat the raw escape byte.
    for (const char* option : {"-x", "--nope", "-", "-1", "--", "'-\033[2J'"}) {
        SCOPED_TRACE(option);
        Result r = run("QV7734_PORTS=sim " + bin() + " " + option);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.find("qv7734: unknown option -"), 0u) << r.out;
        // The first newline must be the last character. For empty output both sides would be npos,
        // since size() - 1 wraps, so it is the check of the message above that rejects it.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "not one line: " << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "the terminal was touched";
    }
}

TEST(CommandLine, BadConfigurationIsOneLineAndStatus2)
{
    // env is one assignment, split at its first '=': QV7734_SIM=temp=warm sets QV7734_SIM to
    // temp=warm. names is the text the message must contain to point at the culprit.
    struct Case {
        int line;
        const char* env;
        const char* names;
    } cases[] = {
        {__LINE__, "QV7734_PORTS=lpt1", "QV7734_PORTS"},
        {__LINE__, "QV7734_PORTS=sim,sim,sim,sim", "QV7734_PORTS"},
        {__LINE__, "QV7734_TONE=loud", "QV7734_TONE"},
        {__LINE__, "QV7734_SIM=temp=warm", "temp"},
        {__LINE__, "QV7734_SIM=colour=red", "colour"},
        {__LINE__, "QV7734_PORTS=hw:nosuchport", "nosuchport"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Result r = run(std::string(c.env) + " " + bin() + " 1");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find(c.names), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "not one line: " << r.out;
        EXPECT_TRUE(names_the_program_once(r.out)) << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "the terminal was touched";
    }
}

TEST(CommandLine, NotATerminal)
{
    // The tone setting is a valid one, so what stops the start is the terminal check: input is
    // /dev/null and output is captured.
    Result r = run("QV7734_TONE=off " + bin() + " 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "qv7734: standard input and output are not a terminal\n");
}

// TERM comes from outside: a value the terminal would act on is shown, not sent.
TEST(CommandLine, AnUnknownTerminalTypeIsEchoedEscaped)
{
    // A tmux window gives the program a real terminal, so it gets as far as using TERM. The value
    // holds a sequence that sets the window title, from ESC ] to BEL.
    TmuxSession s({"env", "TERM=no-such\x1b]2;owned\x07", QV7734_BINARY, "1"},
                  {{"QV7734_PORTS", "sim"}, {"QV7734_TONE", "off"}});
    EXPECT_EQ(s.wait_exit(), 2);
    Screen screen = s.capture();
    // The doubled backslashes are single ones on the screen: the ESC byte shows as the four
    // characters \x1B.
    EXPECT_TRUE(screen.contains("qv7734: cannot use terminal type 'no-such\\x1B]2;owned\\x07'")) << screen.dump();
}

// A start that is refused creates nothing: no control pipe, no trace.
TEST(CommandLine, ARefusedStartLeavesNoFileBehind)
{
    test::TempPath dir{"x"};
    const std::string pipe = dir.dir() + "/control", trace = dir.dir() + "/trace.vcd";
    // Both files are asked for in each round, so their absence afterwards comes from the refusal,
    // which status 2 confirms.
    const std::string files = "QV7734_SIM_CONTROL=" + shell_quote(pipe) + " QV7734_TRACE=" + shell_quote(trace) + " ";
    for (const std::string& refused : {std::string("QV7734_TONE=loud"), std::string("QV7734_TONE=off")}) {
        SCOPED_TRACE(refused);  // a bad variable; no terminal
        Result r = run(files + refused + " " + bin() + " 1");
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_FALSE(std::filesystem::exists(pipe));
        EXPECT_FALSE(std::filesystem::exists(trace));
    }
}

}  // namespace
}  // namespace qv::e2e
