// The control pipe a command made is gone when the command is, however it
// ends: a log or a set stopped by a signal leaves no pipe behind for the next
// run to trip over.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ctl/ctl_process.h"
#include "support/signal_list.h"
#include "support/temp_path.h"

namespace qv::test {
namespace {

// Every signal whose default action ends the process, the crashes' included:
// each goes through code of the command's own first.
class SignalEndsTheCommand : public testing::TestWithParam<int> {};

TEST_P(SignalEndsTheCommand, ThePipeItMadeIsRemoved)
{
    const int sig = GetParam();
    struct Case {
        int line;
        std::vector<std::string> args;
        bool reads_rows;  // a log: its header says the bench is open; a set: its pause
    };
    const Case cases[] = {
        {__LINE__, {"log", "--interval", "0.1"}, true},
        {__LINE__, {"set", "th", "30"}, false},
    };
    // No core files from the crash signals.
    const rlimit no_core{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        TempPath pipe("control");
        CtlProcess p(c.args, {{"QV7734_PORTS", "sim"}, {"QV7734_SIM_CONTROL", pipe.path()}});
        if (c.reads_rows)
            ASSERT_TRUE(p.read_line().has_value());
        else
            ASSERT_TRUE(p.wait_for_sleep());
        ASSERT_TRUE(std::filesystem::is_fifo(pipe.path()));
        p.signal(sig);
        const Ran ran = p.wait();
        EXPECT_EQ(ran.signal, sig) << ran.err;
        EXPECT_FALSE(std::filesystem::exists(pipe.path()));
    }
}

INSTANTIATE_TEST_SUITE_P(ControlPipe, SignalEndsTheCommand, testing::ValuesIn(ending_signals()),
                         [](const testing::TestParamInfo<int>& p) { return signal_name(p.param); });

// A pipe the user made stays: only what the command made is its to remove.
TEST(ControlPipe, MadeByTheUserStaysWhenASignalEndsTheCommand)
{
    TempPath pipe("control");
    ASSERT_EQ(::mkfifo(pipe.path().c_str(), 0600), 0);
    CtlProcess p({"log", "--interval", "0.1"}, {{"QV7734_PORTS", "sim"}, {"QV7734_SIM_CONTROL", pipe.path()}});
    ASSERT_TRUE(p.read_line().has_value());
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait().signal, SIGTERM);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe.path()));
}

}  // namespace
}  // namespace qv::test
