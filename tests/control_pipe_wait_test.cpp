// A command sent while the program only pauses (no port is touched) still
// reaches the simulated bench: the pause watches the pipe.

#include <gtest/gtest.h>

#include <string>

#include "machine/host/real_clock.h"
#include "machine/machine.h"
#include "machine/sim/adapter.h"
#include "machine/sim/control_pipe.h"
#include "support/sim_control.h"
#include "support/temp_path.h"

namespace qv {
namespace {

TEST(ControlPipeWhileWaiting, APauseCarriesOutACommandWithNoPortTouched)
{
    test::TempPath path{"control"};
    Machine m;
    MachineScope scope(m);
    RealClock clock(m.waits);
    m.clock = &clock;
    SimAdapter adapter(clock, SimSettings{}, true);
    auto opened = ControlPipe::open(path.path().c_str(), clock);
    ASSERT_TRUE(opened) << opened.error();
    auto pipe = std::move(*opened);
    pipe->add_target(&adapter);
    pipe->install(m);

    test::send_command(path.path(), "remove");
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_TRUE(adapter.part().state().powered);

    // The pipe is readable at once, so this pause serves it straight away.
    clock.sleep_until(clock.now_us() + 2000);
    EXPECT_FALSE(adapter.part().state().powered);
}

}  // namespace
}  // namespace qv
