// The simulated bench kept in QV7734_SIM_STATE, between real runs of the
// program: what one run leaves, the next finds; one program at a time.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/shell_command.h"
#include "support/temp_path.h"
#include "support/text_file.h"

#include "e2e/tmux_session.h"

namespace qv::e2e {
namespace {

using test::read_text;

TmuxSession::Env kept(const std::string& file)
{
    return {{"QV7734_PORTS", "sim"}, {"QV7734_SIM", "th=25,tl=18"}, {"QV7734_TONE", "off"}, {"LANG", "C.UTF-8"},
            {"QV7734_SIM_STATE", file}};
}

using Result = test::ShellResult;   // standard output and standard error together

// The program as a process with no terminal: it stops at its configuration.
Result run_without_terminal(const std::string& file)
{
    return test::run_shell("env QV7734_TONE=off QV7734_SIM_STATE=" + shell_quote(file) + " " + shell_quote(QV7734_BINARY) +
                           " 1 2>&1 </dev/null");
}

bool highlighted(const Screen& s, int x, int y)
{
    return s.at(x, y).bg == light_gray;
}

// TH typed in one run, which is then killed outright; the next run starts
// with the part holding it.
TEST(BenchAcrossRuns, ASetPointOutlivesAKilledRun)
{
    test::TempPath file("bench.state");
    {
        TmuxSession t({QV7734_BINARY, "1"}, kept(file.path()));
        ASSERT_TRUE(t.wait_for_text("   25 \u00b0C ").ok) << t.capture().dump();
        // From START over to ONESHOT and up onto the TH reading in degrees C.
        t.send_keys({"Right"});
        ASSERT_TRUE(t.wait_for([](const Screen& s) { return highlighted(s, 62, 21); }).ok) << t.capture().dump();
        for (int y : {8, 7, 6, 5}) {
            t.send_keys({"Up"});
            ASSERT_TRUE(t.wait_for([y](const Screen& s) { return highlighted(s, 62, y); }).ok) << t.capture().dump();
        }
        t.send_keys({"Enter"});
        ASSERT_TRUE(t.wait_for([](const Screen& s) { return s.text(62, 5, 9) == "         "; }).ok);
        t.send_literal("30");
        t.send_keys({"Enter"});
        auto read_back = t.wait_for([](const Screen& s) { return highlighted(s, 62, 5) && s.contains("86.0 \u00b0F"); });
        ASSERT_TRUE(read_back.ok) << read_back.screen.dump();
        ASSERT_TRUE(t.signal_program(SIGKILL));
        // Killed, it leaves the terminal as it was: watch the process instead.
        ASSERT_TRUE(t.wait_for([&](const Screen&) { return t.program_pid() < 0; }).ok);
    }
    TmuxSession t({QV7734_BINARY, "1"}, kept(file.path()));
    auto shown = t.wait_for([](const Screen& s) { return s.text(62, 5, 9) == "   30 \u00b0C "; });
    EXPECT_TRUE(shown.ok) << shown.screen.dump();
    EXPECT_NE(read_text(file.path()).find("lpt1.th=30\n"), std::string::npos) << read_text(file.path());
}

// While one program has the bench a second is refused, as a port opened
// exclusively; a SIGTERM gives it back.
TEST(BenchAcrossRuns, ASecondProgramFindsTheBenchBusy)
{
    test::TempPath file("bench.state");
    TmuxSession t({QV7734_BINARY, "1"}, kept(file.path()));
    ASSERT_TRUE(t.wait_for_text("   25 \u00b0C ").ok) << t.capture().dump();

    const Result busy = run_without_terminal(file.path());
    EXPECT_EQ(busy.status, 2);
    EXPECT_EQ(busy.out, "qv7734: QV7734_SIM_STATE: bench busy: " + file.path() + " is in use by another program\n");

    ASSERT_TRUE(t.signal_program(SIGTERM));
    ASSERT_TRUE(t.wait_exit().has_value()) << t.capture().dump();
    const Result free = run_without_terminal(file.path());
    EXPECT_EQ(free.out.find("bench busy"), std::string::npos) << free.out;
    EXPECT_NE(free.out.find("not a terminal"), std::string::npos) << free.out;
}

TEST(BenchAcrossRuns, ACorruptFileStopsTheProgramAndIsLeftAsItWas)
{
    test::TempPath file("bench.state");
    const std::string corrupt = "version=1\nlpt1.th=thirty\n\x01\x02";
    std::ofstream(file.path(), std::ios::binary) << corrupt;
    const Result r = run_without_terminal(file.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "qv7734: QV7734_SIM_STATE: " + file.path() +
                         " is not a bench state file: line 2: bad value for lpt1.th (whole C, -128 to 127)\n");
    EXPECT_EQ(read_text(file.path()), corrupt);
}

// A missing file is made by the first run that puts the bench to use; a run
// that stops at its configuration leaves nothing behind but the lock.
TEST(BenchAcrossRuns, AMissingFileIsCreatedByTheFirstRun)
{
    test::TempPath file("bench.state");
    const Result stopped = run_without_terminal(file.path());
    EXPECT_NE(stopped.out.find("not a terminal"), std::string::npos) << stopped.out;
    EXPECT_FALSE(std::filesystem::exists(file.path()));

    TmuxSession t({QV7734_BINARY, "1"}, kept(file.path()));
    ASSERT_TRUE(t.wait_for_text("   25 \u00b0C ").ok) << t.capture().dump();
    const std::string text = read_text(file.path());
    EXPECT_TRUE(text.starts_with("# qv7734 simulated bench state")) << text;
    EXPECT_NE(text.find("\nlpt1.th=25\n"), std::string::npos) << text;
    t.send_keys({"Escape"});
    EXPECT_TRUE(t.wait_exit().has_value()) << t.capture().dump();
}

}  // namespace
}  // namespace qv::e2e
