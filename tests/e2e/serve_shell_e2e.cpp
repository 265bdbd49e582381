// serve in an interactive bash on a real terminal: one Ctrl-C at the
// keyboard ends it, by SIGINT, while its server's threads are running, and
// the shell's loop around it stops there.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/interactive_bash.h"
#include "support/loopback_http.h"

namespace qv::e2e {
namespace {

TEST(ServeShell, OneCtrlCEndsServeAndTheLoopAroundIt)
{
    TmuxSession t = interactive_bash();
    ASSERT_TRUE(t.wait_for_text("$ ").ok);
    const int port = test::free_loopback_port();
    t.send_literal("for i in 1 2; do qv7734ctl serve --interval 0.1 --listen 127.0.0.1:" + std::to_string(port) +
                   "; echo \"rou\"\"nd $i\"; done; echo \"loop\"\" left\"");
    t.send_keys({"Enter"});
    ASSERT_TRUE(test::wait_for_http(port, "/metrics", std::chrono::seconds(10)));
    t.send_keys({"C-c"});
    t.send_literal("echo \"after: $?\"");
    t.send_keys({"Enter"});
    auto after = t.wait_for_text("after: 130");
    ASSERT_TRUE(after.ok) << after.screen.dump();
    EXPECT_FALSE(after.screen.contains("round")) << after.screen.dump();
    EXPECT_FALSE(after.screen.contains("loop left")) << after.screen.dump();
    // Nothing is left listening.
    EXPECT_FALSE(test::http_get(port, "/metrics", std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace qv::e2e
