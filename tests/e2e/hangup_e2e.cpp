// A terminal that hangs up without a SIGHUP reaching the program (here the
// program has no controlling terminal, as under a parent that keeps the
// signal from it): the program sees the hang-up on the terminal itself,
// whether it is polling or waiting at a prompt, and ends as on SIGHUP,
// with status 129 and its trace written out.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/vcd_reader.h"

namespace qv::e2e {
namespace {

// A program that did not end is the wrapper shell's one child.
void end_left_behind(const std::string& wrapper_pid)
{
    std::string pid = wrapper_pid.substr(0, wrapper_pid.find('\n'));
    std::string child = test::read_text("/proc/" + pid + "/task/" + pid + "/children");
    if (!child.empty())
        kill(std::stoi(child), SIGKILL);
}

TEST(Hangup, WithoutSighupEndsAsOnSighupWithTheTraceWrittenOut)
{
    struct Case {
        int line;
        const char* ports;
        const char* shown;
    };
    const Case cases[] = {
        {__LINE__, "sim", "Using LPT Port 1"},                        // polling, mostly asleep
        {__LINE__, "adapter", "Communication to the QV7734 is off"},  // a prompt waiting for a key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.shown);
        test::TempPath trace{"trace.vcd"};
        test::TempPath status{"status"};
        test::TempPath wrapper{"pid"};
        {
            // setsid: a session of its own, so the hang-up sends it no signal.
            TmuxSession t({"setsid", "sh", "-c", "echo $$ > \"$2\"; \"$0\" 1; echo $? > \"$1\"", QV7734_BINARY,
                           status.path(), wrapper.path()},
                          {{"QV7734_PORTS", c.ports},
                           {"QV7734_TONE", "off"},
                           {"QV7734_TRACE", trace.path()},
                           {"LANG", "C.UTF-8"}});
            auto up = t.wait_for_text(c.shown);
            ASSERT_TRUE(up.ok) << up.screen.dump();
        }  // the window closes with its server: the terminal hangs up

        std::string code;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             code.empty() && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            code = test::read_text(status.path());
        }
        EXPECT_EQ(code, "129\n");
        if (code.empty())
            end_left_behind(test::read_text(wrapper.path()));
        test::VcdFile vcd = test::parse_vcd(test::read_text(trace.path()));
        ASSERT_FALSE(vcd.changes.empty());
        EXPECT_GT(vcd.last_time, vcd.changes.back().t) << "no closing time stamp";
    }
}

}  // namespace
}  // namespace qv::e2e
