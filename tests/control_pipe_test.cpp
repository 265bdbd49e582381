#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/ticks.h"
#include "machine/dos.h"
#include "machine/sim/adapter.h"
#include "machine/sim/control_pipe.h"
#include "support/port_slots.h"
#include "support/sim_control.h"
#include "support/temp_path.h"

namespace qv {
namespace {

TEST(ControlCommands, EachCommandAndWhatIsIgnored)
{
    struct Case {
        int line;
        const char* command;
        bool known;
        bool powered;
        double ambient;
        double noise;
        int reset;   // what a reset slot gives afterwards
    };
    const Case cases[] = {
        {__LINE__, "remove", true, false, 21, 0, 0},
        {__LINE__, "  remove\r", true, false, 21, 0, 0},
        {__LINE__, "temp 30.5", true, true, 30.5, 0, 1},
        {__LINE__, "temp -12", true, true, -12, 0, 1},
        {__LINE__, "noise 0.25", true, true, 21, 0.25, 1},
        {__LINE__, "stuck high", true, true, 21, 0, 0},
        {__LINE__, "stuck low", true, true, 21, 0, 0},
        {__LINE__, "stuck off", true, true, 21, 0, 1},
        {__LINE__, "insert", true, true, 21, 0, 1},
        {__LINE__, "temp abc", false, true, 21, 0, 1},
        {__LINE__, "temp", false, true, 21, 0, 1},
        {__LINE__, "noise 2", false, true, 21, 0, 1},
        {__LINE__, "stuck sideways", false, true, 21, 0, 1},
        {__LINE__, "remove now", false, true, 21, 0, 1},
        {__LINE__, "", false, true, 21, 0, 1},
        {__LINE__, "explode", false, true, 21, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.command);
        VirtualMachine vm;
        SimAdapter adapter(vm.clock, SimSettings{}, true);
        test::select_lpt1(vm, &adapter);
        EXPECT_EQ(run_control_command(c.command, adapter), c.known);
        EXPECT_EQ(adapter.part().state().powered, c.powered);
        EXPECT_EQ(adapter.part().thermal().ambient_c, c.ambient);
        EXPECT_EQ(send_5206(slot_reset), c.reset);
    }
}

struct PipeFixture : testing::Test {
    PipeFixture() : adapter(vm.clock, SimSettings{}, true)
    {
        test::select_lpt1(vm, &adapter);
        auto opened = ControlPipe::open(path.path().c_str(), vm.clock);
        EXPECT_TRUE(opened) << opened.error();
        if (opened) {
            pipe = std::move(*opened);
            pipe->add_target(&adapter);
            pipe->install(vm.machine);
        }
    }
    void send(const std::string& text) { test::write_to_pipe(path.path(), text); }

    test::TempPath path{"control"};
    VirtualMachine vm;
    SimAdapter adapter;
    std::unique_ptr<ControlPipe> pipe;
};

TEST_F(PipeFixture, CreatesAPrivateNamedPipe)
{
    ASSERT_TRUE(pipe);
    struct stat st {};
    ASSERT_EQ(::stat(path.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(vm.machine.waits.list.size(), 1);
    EXPECT_EQ(vm.machine.waits.list[0].fd, pipe->fd());
}

TEST_F(PipeFixture, CarriesOutWholeLinesOnly)
{
    ASSERT_TRUE(pipe);
    send("temp 3");
    pipe->service();
    EXPECT_EQ(adapter.part().thermal().ambient_c, 21);
    send("5\nremove\nstuck\n");
    pipe->service();
    EXPECT_EQ(adapter.part().thermal().ambient_c, 35);
    EXPECT_FALSE(adapter.part().state().powered);
    // A writer that has gone away leaves the pipe quiet: a wait on it
    // must not wake for ever.
    pollfd p{pipe->fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    pipe->service();
    EXPECT_FALSE(adapter.part().state().powered);
}

TEST_F(PipeFixture, AnOverlongLineIsDropped)
{
    ASSERT_TRUE(pipe);
    send("remove" + std::string(ControlPipe::max_line + 10, ' ') + "x\ntemp 40\n");
    pipe->service();
    EXPECT_TRUE(adapter.part().state().powered);
    EXPECT_EQ(adapter.part().thermal().ambient_c, 40);
}

// Pulled out of a running program: the link check that follows fails, and
// passes again once the part is back.
TEST_F(PipeFixture, RemovalSeenByTheLinkCheck)
{
    ASSERT_TRUE(pipe);
    EXPECT_EQ(check_port(), 1);
    send("remove\n");
    delay(20);   // the wait serves the pipe in the real program; here the next port access does
    EXPECT_EQ(check_port(), 0);
    send("insert\n");
    delay(20);
    EXPECT_EQ(check_port(), 1);
}

// Served from the port accesses of a wait: a stuck line set free in the
// middle of a reset slot lets that slot be answered. A line held low that
// long is waited out asleep, looking at each change of the count: the pipe
// is served at one look and the line seen free at the next, at the latest
// the one that comes as the deadline passes, which still counts.
TEST_F(PipeFixture, ServedInTheMiddleOfABusWait)
{
    ASSERT_TRUE(pipe);
    adapter.set_stuck(SimAdapter::Stuck::low);
    send("stuck off\n");
    const uint64_t start = vm.clock.now_us();
    EXPECT_EQ(send_5206(slot_reset), 1);
    const uint64_t took = vm.clock.now_us() - start;
    EXPECT_GE(took, ControlPipe::port_service_interval_us);
    EXPECT_LE(took, us_of_tick(2));
}

TEST(ControlPipe, RefusesWhatIsNotANamedPipe)
{
    test::TempPath path{"file"};
    std::ofstream(path.path()) << "remove\n";
    VirtualMachine vm;
    auto not_a_pipe = ControlPipe::open(path.path().c_str(), vm.clock);
    ASSERT_FALSE(not_a_pipe);
    EXPECT_EQ(not_a_pipe.error(), "QV7734_SIM_CONTROL: " + path.path() + " exists and is not a named pipe");

    auto missing_dir = ControlPipe::open((path.dir() + "/missing/dir/pipe").c_str(), vm.clock);
    ASSERT_FALSE(missing_dir);
    EXPECT_EQ(missing_dir.error(), "QV7734_SIM_CONTROL: cannot create " + path.dir() + "/missing/dir/pipe: No such file or directory");
}

// Anyone who may write to the pipe steers the bench: only a pipe of this
// user's that no one else may write to is taken, as is one it makes.
TEST(ControlPipe, RefusesAPipeOthersMayWriteTo)
{
    test::TempPath dir{"x"};
    struct Case {
        int line;
        const char* name;
        mode_t mode;
        bool give_away;
        const char* why;  // empty: accepted
    };
    const Case cases[] = {
        {__LINE__, "mine", 0600, false, ""},
        {__LINE__, "readable", 0644, false, ""},
        {__LINE__, "group-writable", 0620, false, " may be written by other users"},
        {__LINE__, "world-writable", 0602, false, " may be written by other users"},
        {__LINE__, "theirs", 0600, true, " belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ": " << c.name);
        const std::string path = dir.dir() + "/" + c.name;
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.give_away && ::chown(path.c_str(), 1, 1) != 0)
            continue;  // only root can give a file away
        VirtualMachine vm;
        const Status checked = ControlPipe::check(path.c_str());
        auto opened = ControlPipe::open(path.c_str(), vm.clock);
        if (*c.why == '\0') {
            EXPECT_TRUE(checked) << checked.error();
            EXPECT_TRUE(opened) << opened.error();
        } else {
            ASSERT_FALSE(checked);
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().find("QV7734_SIM_CONTROL: " + path + c.why), 0u) << opened.error();
            EXPECT_EQ(checked.error(), opened.error());
        }
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << "a pipe it did not make is left where it was";
    }
}

// The pipe is made by open alone, never by the check, and goes again with
// the ControlPipe that made it.
TEST(ControlPipe, RemovesThePipeItMade)
{
    test::TempPath path{"control"};
    struct stat st {};
    ASSERT_TRUE(ControlPipe::check(path.path().c_str()));
    EXPECT_NE(::stat(path.path().c_str(), &st), 0) << "the check made the pipe";
    {
        VirtualMachine vm;
        auto opened = ControlPipe::open(path.path().c_str(), vm.clock);
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_EQ(::stat(path.path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_NE(::stat(path.path().c_str(), &st), 0) << "the pipe it made was left behind";
}

TEST(ControlPipe, LeavesTheMachineWhenUninstalledOrDestroyed)
{
    test::TempPath path{"control"};
    VirtualMachine vm;
    auto opened = ControlPipe::open(path.path().c_str(), vm.clock);
    ASSERT_TRUE(opened) << opened.error();
    auto pipe = std::move(*opened);
    pipe->install(vm.machine);
    pipe->install(vm.machine);
    EXPECT_EQ(vm.machine.waits.list.size(), 1);
    pipe->uninstall();
    EXPECT_EQ(vm.machine.waits.list.size(), 0);
    pipe->install(vm.machine);
    pipe.reset();
    EXPECT_EQ(vm.machine.waits.list.size(), 0);
    outportb(0x378, 0xFF);   // no observer left behind to call
}

}  // namespace
}  // namespace qv
