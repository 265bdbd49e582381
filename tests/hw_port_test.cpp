/*
 * Checks how port reads and writes by the program become libieee1284 calls, and how opening,
 * claiming and closing real parallel ports behave. An access such as outportb goes through the
 * virtual machine to a device opened by RealPorts, and from there to a fake library that logs each
 * call as a line of text and answers with the results a test has set. Taking the log also empties
 * it, so an expectation covers just what happened since the last take, and the order of statements
 * matters. Leaks and misuse are checked after RealPorts is destroyed, since its destructor still
 * has ports to close. The last test uses the system library instead.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/hw/parport_lib.h"
#include "machine/hw/real_ports.h"
#include "machine/virtual/virtual_machine.h"
#include "support/fake_parport_lib.h"

namespace qv {
namespace {

using test_support::FakeParportLib;
using test_support::FakePort;
using Calls = std::vector<std::string>;

// Base addresses: data is at offset 0, status at 1 and control at 2, so 0x378 has its status
// register at 0x379 and its control register at 0x37A.
constexpr uint16_t base0 = 0x378;
constexpr uint16_t base1 = 0x278;

// Two kernel ports, both opened and attached as LPT1 and LPT2; LPT3 is a
// port with nothing behind it.
class RealPortsTest : public ::testing::Test {
protected:
    RealPortsTest()
    {
        lib.add("parport0", base0, "/dev/parport0");
        lib.add("parport1", base1, "/dev/parport1");
        ports = std::make_unique<RealPorts>(lib);
    }

    // Opens both ports by name and attaches each at the base it was opened with. Opening leaves
    // neither port claimed, so a test that calls this still sees the first claim happen.
    void open_both()
    {
        for (int lpt : {1, 2}) {
            OpenedNamed opened = ports->open_named(lpt == 1 ? "parport0" : "parport1");
            ASSERT_TRUE(opened) << opened.error();
            vm.attach(lpt, opened->base, opened->device);
        }
        // LPT3 goes to a device that RealPorts did not open, which lets a test choose a port that
        // is not a real one.
        vm.attach(3, 0x3BC, &floating);
        // Drops the calls made by opening, so that a test's first expectation starts from an empty
        // log.
        lib.take_calls();
    }

    // The program chooses LPT `lpt`.
    void select(int lpt) { ports->select(vm.machine.ports.device(lpt)); }

    // Runs after each test of the fixture, and so adds the same leak and misuse checks to all of
    // them.
    void TearDown() override
    {
        // Destroying RealPorts closes what is still open, so this has to come before the counts
        // are read. Tests that leave ports open or claimed rely on it.
        ports.reset();
        EXPECT_EQ(lib.open_count(), 0) << "a port was left open";
        EXPECT_EQ(lib.lists_held, 0) << "a port list was not freed";
        EXPECT_EQ(lib.violations, Calls{});
    }

    VirtualMachine vm;
    // Declared before ports, which works on this object by reference: members are destroyed in
    // reverse order, so the library outlives its user even if TearDown did not reset it.
    FakeParportLib lib;
    FloatingPort floating;
    std::unique_ptr<RealPorts> ports;
};

// Rows run in order on one claimed port, so a row sees what the rows
// before it left.
struct RegisterCase {
    // Set from __LINE__, so a failure message points at the row and not just at the loop.
    int line;
    // Added to the base: 0 data, 1 status, 2 control, and 3 for an address just past the port.
    uint16_t offset;
    bool write;
    uint8_t value;        // written, or expected from a read
    int library_status;   // what read_status answers, for a status read
    // The complete log expected for this one access. An empty list means that the library must not
    // be called at all, as for a read answered from the last value written.
    Calls calls;
};

// Control values reach the library as (value & 0x0F) ^ 0x0B, because three of the four lines are
// inverted: 0x06 becomes 0x0D, and 0x16 does too, as bit 0x10 is dropped first. Status values come
// back as levels ^ 0x80: the select line alone is 0x10 and reads as 0x90, while busy alone is 0x80
// and reads as 0x00.
TEST_F(RealPortsTest, RegistersConvertBetweenPcValuesAndLineLevels)
{
    open_both();
    select(1);
    // Choosing LPT1 has just claimed the port and set its data direction. Those calls are dropped
    // here, or they would show up in the first row.
    lib.take_calls();
    // Order matters. The write of 0x26 sets direction bit 0x20 and so calls data_dir; 0x24 keeps
    // that bit and makes no such call; 0x04 clears it and calls data_dir again. Moving or removing
    // one of these rows changes what its neighbours must expect.
    const RegisterCase cases[] = {
        {__LINE__, 0, true, 0xFD, 0, {"write_data parport0 0xfd"}},
        {__LINE__, 0, true, 0x7F, 0, {"write_data parport0 0x7f"}},
        {__LINE__, 0, false, 0x7F, 0, {}},  // data reads back what was written
        // Strobe, select-in and auto-feed are inverted, initialise is not.
        {__LINE__, 2, true, 0x04, 0, {"write_control parport0 0x0f"}},
        {__LINE__, 2, true, 0x06, 0, {"write_control parport0 0x0d"}},
        {__LINE__, 2, true, 0x00, 0, {"write_control parport0 0x0b"}},
        {__LINE__, 2, true, 0x0F, 0, {"write_control parport0 0x04"}},
        {__LINE__, 2, true, 0x09, 0, {"write_control parport0 0x02"}},
        {__LINE__, 2, false, 0x09, 0, {}},  // control reads back what was written
        {__LINE__, 2, true, 0x16, 0, {"write_control parport0 0x0d"}},  // interrupt enable is not a line
        // The direction bit turns the data drivers off and on.
        {__LINE__, 2, true, 0x26, 0, {"data_dir parport0 0x01", "write_control parport0 0x0d"}},
        {__LINE__, 2, true, 0x24, 0, {"write_control parport0 0x0f"}},
        {__LINE__, 2, true, 0x04, 0, {"data_dir parport0 0x00", "write_control parport0 0x0f"}},
        // Only busy is inverted in the status register.
        {__LINE__, 1, false, 0x90, S1284_SELECT, {"read_status parport0"}},
        {__LINE__, 1, false, 0x80, 0x00, {"read_status parport0"}},
        {__LINE__, 1, false, 0x00, S1284_BUSY, {"read_status parport0"}},
        {__LINE__, 1, false, 0x68, S1284_BUSY | S1284_PERROR | S1284_NACK | S1284_NFAULT, {"read_status parport0"}},
        {__LINE__, 1, true, 0x00, 0, {}},  // the status register takes no writes
        {__LINE__, 3, true, 0x00, 0, {}},  // beyond the control register: not this port
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case at line " << c.line);
        auto address = static_cast<uint16_t>(base0 + c.offset);
        // One answer for a status read. Rows that write, or that read another register, leave it
        // unused, which is why the list is cleared at the end of the pass.
        lib.port("parport0").status = {c.library_status};
        if (c.write) {
            outportb(address, c.value);
        } else {
            EXPECT_EQ(inportb(address), c.value);
        }
        EXPECT_EQ(lib.take_calls(), c.calls);
        lib.port("parport0").status.clear();
    }
}

// Opening claims the port once and releases it at once, so a port held by someone else is reported
// when it is opened and not at the first access. The port stays open but unclaimed, and the list
// from find_ports is freed.
TEST_F(RealPortsTest, OpeningProbesTheClaimAndGivesItBack)
{
    OpenedNamed opened = ports->open_named("parport1");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_NE(opened->device, nullptr);
    EXPECT_EQ(opened->base, base1);
    EXPECT_EQ(lib.take_calls(), (Calls{"find_ports", "open_exclusive parport1", "claim parport1", "release parport1",
                                       "free_ports"}));
    EXPECT_FALSE(lib.port("parport1").claimed);
}

// At most one real port is claimed at a time, and the old one is released before the new one is
// claimed. The steps follow the claim through a first access, a choice, a repeated choice, a port
// that is not real, and accesses with no choice before them.
TEST_F(RealPortsTest, OnlyThePortInUseIsClaimed)
{
    open_both();

    // The first access claims and sets the data lines to drive.
    inportb(base0 + 1);
    EXPECT_EQ(lib.take_calls(), (Calls{"claim parport0", "data_dir parport0 0x00", "read_status parport0"}));

    // Choosing another real port gives the first one back.
    select(2);
    EXPECT_EQ(lib.take_calls(), (Calls{"release parport0", "claim parport1", "data_dir parport1 0x00"}));
    // Choosing the port that is already claimed must cost nothing: no release and no second claim.
    select(2);
    EXPECT_EQ(lib.take_calls(), Calls{});

    // A port that is not a real one releases every real one.
    select(3);
    EXPECT_EQ(lib.take_calls(), Calls{"release parport1"});

    // Using a port without choosing it first still swaps the claim.
    outportb(base1, 0xFF);
    outportb(base0, 0xFE);
    EXPECT_EQ(lib.take_calls(), (Calls{"claim parport1", "data_dir parport1 0x00", "write_data parport1 0xff",
                                       "release parport1", "claim parport0", "data_dir parport0 0x00",
                                       "write_data parport0 0xfe"}));

    ports->release_all();
    // The second call finds nothing claimed and does nothing, so the log holds a single release.
    ports->release_all();
    EXPECT_EQ(lib.take_calls(), Calls{"release parport0"});

    ports->close_all();
    EXPECT_EQ(lib.take_calls(), (Calls{"close parport0", "close parport1"}));
    // The device is still attached after close_all. It answers with the floating value and must
    // not touch the closed library port.
    EXPECT_EQ(inportb(base0 + 1), FloatingPort::floating_status);
    EXPECT_EQ(lib.take_calls(), Calls{});
}

// A library error in mid-slot releases the port and makes it silent. Control writes and status
// reads then stay away from the library, and a write to the data register is what tries the port
// again.
TEST_F(RealPortsTest, APortThatFailsInUseReadsAsNoAnswerUntilTheNextSlot)
{
    open_both();
    select(1);
    lib.take_calls();

    // The list takes line levels or one of the library's negative error codes; an error code makes
    // read_status fail.
    lib.port("parport0").status = {E1284_NOTAVAIL};
    uint8_t status = inportb(base0 + 1);
    EXPECT_EQ(status, FloatingPort::floating_status);
    EXPECT_TRUE(status & 0x10) << "the handshake line must read as never answered";
    EXPECT_EQ(lib.take_calls(), (Calls{"read_status parport0", "release parport0"}));

    // The rest of the slot makes no library calls.
    outportb(base0 + 2, 4);
    outportb(base0 + 2, 6);
    EXPECT_EQ(inportb(base0 + 1), FloatingPort::floating_status);
    EXPECT_EQ(lib.take_calls(), Calls{});

    // The next slot begins on the data lines and claims the port afresh,
    // with the control lines as the program last set them.
    outportb(base0, 0xFD);
    // The failure was used up by the earlier read. 0xD0 is what the program sees for line levels
    // 0x50, since only the busy bit, 0x80, is inverted.
    EXPECT_EQ(inportb(base0 + 1), 0xD0);
    EXPECT_EQ(lib.take_calls(), (Calls{"claim parport0", "data_dir parport0 0x00", "write_data parport0 0xfd",
                                       "read_status parport0"}));
}

TEST_F(RealPortsTest, APortTakenByAnotherProgramDuringTheRunReadsAsNoAnswer)
{
    open_both();
    // Set after both ports are open, because opening probes the claim and would already fail.
    // E1284_SYS says that the cause is in errno, which the next line supplies.
    lib.port("parport1").claim = E1284_SYS;
    lib.port("parport1").claim_errno = ENXIO;

    // The choice makes the one failing claim. The two reads and the control write that follow must
    // not try again.
    select(2);
    EXPECT_EQ(inportb(base1 + 1), FloatingPort::floating_status);
    outportb(base1 + 2, 6);
    EXPECT_EQ(inportb(base1 + 1), FloatingPort::floating_status);
    EXPECT_EQ(lib.take_calls(), Calls{"claim parport1"}) << "one claim per slot, not one per access";

    // A data write starts a new slot and so earns one more claim. That fails as well, so the value
    // is not written and the log has no write_data.
    outportb(base1, 0xFD);
    EXPECT_EQ(inportb(base1 + 1), FloatingPort::floating_status);
    EXPECT_EQ(lib.take_calls(), Calls{"claim parport1"});

    // Given back by the other program: the next slot has it, as does choosing it again.
    lib.port("parport1").claim = E1284_OK;
    outportb(base1, 0xFD);
    EXPECT_EQ(lib.take_calls(), (Calls{"claim parport1", "data_dir parport1 0x00", "write_data parport1 0xfd"}));
    select(1);
    select(2);
    EXPECT_EQ(lib.take_calls(), (Calls{"release parport1", "claim parport0", "data_dir parport0 0x00",
                                       "release parport0", "claim parport1", "data_dir parport1 0x00"}));
}

// One way for open_named to fail. The setup starts from a port that works and changes just what
// the case needs, and the whole message is compared, so rewording an error means changing its row.
struct OpenErrorCase {
    int line;
    const char* title;
    std::function<void(FakeParportLib&)> setup;  // parport0 at 0x378, /dev/parport0, kernel-listed
    const char* name;
    std::string expected;
};

// The message depends on the library's error and, where that is E1284_INIT, also on what opening
// the device file gives: ENOENT, EACCES and ENXIO each lead to different advice. The file's group
// is named when permission is the problem.
TEST(RealPortErrors, EachCauseNamesThePortAndTheFix)
{
    const OpenErrorCase cases[] = {
        {__LINE__, "unknown name", [](FakeParportLib&) {}, "parport9",
         "parallel port parport9: no such port; this machine has parport0 at 0x378"},
        {__LINE__, "unknown name, no ports",
         [](FakeParportLib& lib) {
             // Without kernel sharing the ports are guesses, and a guess that fails a shared open
             // is left out of the list. That turns the end of the message into "this machine has
             // no parallel port".
             lib.kernel = false;
             lib.port("parport0").open_shared = E1284_INIT;
         },
         "parport9",
         "parallel port parport9: no such port; this machine has no parallel port (qv7734 --help lists them)"},
        {__LINE__, "ppdev not loaded",
         [](FakeParportLib& lib) {
             lib.port("parport0").open_exclusive = E1284_INIT;
             lib.port("parport0").file = {ENOENT, {}};
         },
         "parport0", "parallel port parport0: /dev/parport0 does not exist; load the ppdev driver (sudo modprobe ppdev)"},
        {__LINE__, "no permission",
         [](FakeParportLib& lib) {
             lib.port("parport0").open_exclusive = E1284_INIT;
             lib.port("parport0").file = {EACCES, "lp"};
         },
         "parport0",
         "parallel port parport0: no permission to use /dev/parport0; join its group lp "
         "(sudo usermod -aG lp $USER, then log in again)"},
        // Where the library could not open the device while it looked for
        // ports, as when ppdev is missing or the user is not in its group,
        // it names no device file at all.
        {__LINE__, "ppdev not loaded, no device file named",
         [](FakeParportLib& lib) {
             // With no file name from the library, the message still says /dev/parport0, so the
             // path has to come from the port's own name.
             lib.port("parport0").filename = "";
             lib.port("parport0").open_exclusive = E1284_INIT;
             lib.port("parport0").file = {ENOENT, {}};
         },
         "parport0", "parallel port parport0: /dev/parport0 does not exist; load the ppdev driver (sudo modprobe ppdev)"},
        {__LINE__, "no permission, no device file named",
         [](FakeParportLib& lib) {
             lib.port("parport0").filename = "";
             lib.port("parport0").open_exclusive = E1284_INIT;
             lib.port("parport0").file = {EACCES, "lp"};
         },
         "parport0",
         "parallel port parport0: no permission to use /dev/parport0; join its group lp "
         "(sudo usermod -aG lp $USER, then log in again)"},
        {__LINE__, "guessed port, no device file named",
         [](FakeParportLib& lib) {
             // A guessed port with no file name gives no path to report, so the message speaks of
             // the port itself and names both drivers.
             lib.kernel = false;
             lib.port("parport0").filename = "";
             lib.port("parport0").open_exclusive = E1284_NOTAVAIL;
             lib.port("parport0").open_shared = E1284_INIT;
         },
         "parport0",
         "parallel port parport0: no way to reach it; load the parport_pc and ppdev drivers "
         "(sudo modprobe -a parport_pc ppdev)"},
        {__LINE__, "the library cannot initialise a port whose file opens",
         [](FakeParportLib& lib) {
             lib.port("parport0").open_exclusive = E1284_INIT;
             // An error number of 0 means that the device file opens, so neither a missing file
             // nor permission can be blamed.
             lib.port("parport0").file = {0, "lp"};
         },
         "parport0",
         "parallel port parport0: cannot be initialised through /dev/parport0; load the parport_pc and ppdev drivers "
         "(sudo modprobe -a parport_pc ppdev)"},
        {__LINE__, "a device node no driver answers",
         [](FakeParportLib& lib) {
             lib.port("parport0").open_exclusive = E1284_INIT;
             lib.port("parport0").file = {ENXIO, "lp"};
         },
         "parport0",
         "parallel port parport0: /dev/parport0 reaches no port; load the parport_pc and ppdev drivers "
         "(sudo modprobe -a parport_pc ppdev) and use a port the kernel lists (/proc/sys/dev/parport)"},
        {__LINE__, "no exclusive access without ppdev",
         [](FakeParportLib& lib) { lib.port("parport0").open_exclusive = E1284_NOTAVAIL; }, "parport0",
         "parallel port parport0: exclusive access needs the ppdev driver; load it (sudo modprobe ppdev)"},
        {__LINE__, "already open",
         [](FakeParportLib& lib) { lib.port("parport0").open_exclusive = E1284_INVALIDPORT; }, "parport0",
         "parallel port parport0: already open; name each port once"},
        {__LINE__, "out of memory", [](FakeParportLib& lib) { lib.port("parport0").open_exclusive = E1284_NOMEM; },
         "parport0", "parallel port parport0: out of memory"},
        {__LINE__, "system error",
         [](FakeParportLib& lib) {
             lib.port("parport0").open_exclusive = E1284_SYS;
             lib.port("parport0").open_errno = EIO;
         },
         "parport0", std::string("parallel port parport0: ") + std::strerror(EIO) + "; check /dev/parport0"},
        {__LINE__, "busy",
         [](FakeParportLib& lib) {
             // This alone would give the "no pin-level access" error, as a later row shows.
             // Together with a failing claim the port must be reported as busy, so the claim
             // failure takes precedence.
             lib.port("parport0").capabilities = CAP1284_COMPAT;
             lib.port("parport0").claim = E1284_SYS;
             lib.port("parport0").claim_errno = ENXIO;
         },
         "parport0",
         "parallel port parport0: busy, another driver or program holds it; stop the program that uses it, "
         "or unload the printer driver (sudo rmmod lp)"},
        {__LINE__, "claim fails otherwise",
         [](FakeParportLib& lib) {
             lib.port("parport0").claim = E1284_SYS;
             // Only the errno differs from the busy row: ENXIO reads as held by another, while EIO
             // is passed on as the system's own text.
             lib.port("parport0").claim_errno = EIO;
         },
         "parport0", std::string("parallel port parport0: cannot be claimed: ") + std::strerror(EIO)},
        {__LINE__, "no pin-level access", [](FakeParportLib& lib) { lib.port("parport0").capabilities = CAP1284_COMPAT; },
         "parport0",
         "parallel port parport0: offers no pin-level access; use a PC-style port run by the parport_pc driver"},
        {__LINE__, "guessed port with no way to reach it",
         [](FakeParportLib& lib) {
             lib.kernel = false;
             lib.port("parport0").filename = "/dev/port";
             lib.port("parport0").file = {ENOENT, {}};
             lib.port("parport0").open_exclusive = E1284_NOTAVAIL;
             lib.port("parport0").open_shared = E1284_INIT;
         },
         "parport0",
         "parallel port parport0: /dev/port does not exist, so the port cannot be reached; load the parport_pc "
         "and ppdev drivers (sudo modprobe -a parport_pc ppdev)"},
        {__LINE__, "no port list", [](FakeParportLib& lib) { lib.find_result = E1284_NOMEM; }, "parport0",
         "cannot list the parallel ports: out of memory"},
    };
    for (const OpenErrorCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.title << ", case at line " << c.line);
        FakeParportLib lib;
        lib.add("parport0", base0, "/dev/parport0");
        c.setup(lib);
        {
            // The inner block ends the life of RealPorts before the list count and the violations
            // are checked.
            RealPorts ports(lib);
            OpenedNamed opened = ports.open_named(c.name);
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error(), c.expected);
            // Checked while RealPorts still exists, so a refused port must be closed by open_named
            // itself and not later by the destructor.
            EXPECT_EQ(lib.open_count(), 0) << "a port that cannot be used is not left open";
            EXPECT_FALSE(lib.port("parport0").claimed);
        }
        EXPECT_EQ(lib.lists_held, 0);
        EXPECT_EQ(lib.violations, Calls{});
    }
}

// RealPorts remembers the names it has opened and refuses the repeat with its own words, which
// differ from the "already open" message for E1284_INVALIDPORT from the library.
TEST(RealPortErrors, APortNamedTwiceIsRefused)
{
    FakeParportLib lib;
    lib.add("parport0", base0, "/dev/parport0");
    RealPorts ports(lib);
    // The result is discarded, yet the port stays open, because RealPorts keeps it and not the
    // returned value.
    ASSERT_TRUE(ports.open_named("parport0"));
    OpenedNamed again = ports.open_named("parport0");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "parallel port parport0: named twice; name each port once");
}

// E1284_NOTAVAIL from the exclusive open is an error for a kernel port, which needs ppdev for it.
// For a guessed port it leads to a second, shared open, followed by the usual claim and release.
TEST(RealPortOpen, AGuessedPortOpensWithoutExclusionWhereThereIsNoKernelSharing)
{
    FakeParportLib lib;
    lib.kernel = false;
    FakePort& p = lib.add("0x378", 0x378, "/dev/port");
    p.open_exclusive = E1284_NOTAVAIL;
    RealPorts ports(lib);
    OpenedNamed opened = ports.open_named("0x378");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->base, 0x378);
    EXPECT_EQ(lib.take_calls(), (Calls{"find_ports", "open_exclusive 0x378", "open_shared 0x378", "claim 0x378",
                                       "release 0x378", "free_ports"}));
}

// The ports `hw` finds on machines of several kinds.
struct MachineCase {
    int line;
    const char* title;
    bool kernel;
    std::function<void(FakeParportLib&)> setup;
    std::array<uint16_t, 3> bases;  // of LPT1..LPT3, 0 for no port
    // Empty when the ports must open. Having no port at all is a success too, with three zero
    // bases.
    std::string error;
};

// Usable ports fill LPT1 to LPT3 in list order. A guess that does not open is skipped without a
// gap: if only 0x378 opens, it becomes LPT1 although 0x278 comes before it. A kernel port that
// fails is an error for the whole call.
TEST(RealPortMachine, HwTakesThisMachinesPortsInOrder)
{
    // Lists three guessed addresses, none of which opens either way. A case then repairs the one
    // it wants.
    auto guessed = [](FakeParportLib& lib) {
        for (auto [name, base] : {std::pair{"0x278", 0x278}, {"0x378", 0x378}, {"0x3bc", 0x3BC}}) {
            FakePort& p = lib.add(name, static_cast<unsigned long>(base), "/dev/port");
            p.open_exclusive = E1284_NOTAVAIL;
            p.open_shared = E1284_INIT;
        }
    };
    const MachineCase cases[] = {
        {__LINE__, "no parallel port, guessed addresses do not open", false, guessed, {0, 0, 0}, ""},
        {__LINE__, "one guessed address opens", false,
         [&](FakeParportLib& lib) {
             guessed(lib);
             lib.port("0x378").open_shared = E1284_OK;
         },
         {0x378, 0, 0}, ""},
        {__LINE__, "two kernel ports", true,
         [](FakeParportLib& lib) {
             lib.add("parport0", 0x378, "/dev/parport0");
             lib.add("parport1", 0x278, "/dev/parport1");
         },
         {0x378, 0x278, 0}, ""},
        {__LINE__, "four kernel ports, one without an I/O address", true,
         [](FakeParportLib& lib) {
             lib.add("parport0", 0x378, "/dev/parport0");
             // Listed with address 0, this port is still LPT2 and gets base 0xFF00, because a base
             // of 0 stands for no port. The fourth port, at 0x278, finds no LPT left and is not
             // opened.
             lib.add("parport1", 0, "/dev/parport1");
             lib.add("parport2", 0xBC00, "/dev/parport2");
             lib.add("parport3", 0x278, "/dev/parport3");
         },
         {0x378, 0xFF00, 0xBC00}, ""},
        {__LINE__, "a kernel port that is busy", true,
         [](FakeParportLib& lib) {
             lib.add("parport0", 0x378, "/dev/parport0");
             FakePort& p = lib.add("parport1", 0x278, "/dev/parport1");
             // Just the second port is busy, but parport0 must not stay open either, so the
             // expected bases are all 0.
             p.claim = E1284_SYS;
             p.claim_errno = ENXIO;
         },
         {0, 0, 0},
         "parallel port parport1: busy, another driver or program holds it; stop the program that uses it, "
         "or unload the printer driver (sudo rmmod lp), or choose the ports with hw:NAME"},
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.title << ", case at line " << c.line);
        FakeParportLib lib;
        lib.kernel = c.kernel;
        c.setup(lib);
        {
            RealPorts ports(lib);
            OpenedPorts opened = ports.open_machine_ports();
            EXPECT_EQ(opened ? "" : opened.error(), c.error);
            // Nothing is opened on an error.
            const std::array<OpenedPort, 3> lpt = opened ? *opened : std::array<OpenedPort, 3>{};
            int open = 0;
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(lpt[i].base, c.bases[i]) << "LPT" << i + 1;
                EXPECT_EQ(lpt[i].device != nullptr, c.bases[i] != 0) << "LPT" << i + 1;
                // Adds one for each base that is not 0, giving the number of ports that should be
                // open: 2 for bases 0x378, 0x278 and 0.
                open += c.bases[i] != 0;
            }
            // Counted before RealPorts is destroyed, so it shows ports opened beyond the three, or
            // left open after an error.
            EXPECT_EQ(lib.open_count(), open);
        }
        EXPECT_EQ(lib.open_count(), 0);
        EXPECT_EQ(lib.lists_held, 0);
        EXPECT_EQ(lib.violations, Calls{});
    }
}

// Kernel ports are listed whether or not they can be opened, and one without an address is shown
// by name alone. Guessed ports are listed only if a shared open succeeds, and that trial must
// leave nothing open.
TEST(RealPortMachine, TheListForHelpHasThePortsThisMachineHas)
{
    FakeParportLib kernel;
    kernel.add("parport0", 0x378, "/dev/parport0").open_exclusive = E1284_INIT;  // listed, even if not usable
    kernel.add("parport1", 0, "/dev/parport1");
    EXPECT_EQ(describe_ports(RealPorts(kernel).machine_ports()), "parport0 at 0x378, parport1");

    FakeParportLib guessed;
    guessed.kernel = false;
    guessed.add("0x278", 0x278, "/dev/port").open_shared = E1284_INIT;
    guessed.add("0x378", 0x378, "/dev/port");
    EXPECT_EQ(describe_ports(RealPorts(guessed).machine_ports()), "0x378 at 0x378");
    EXPECT_EQ(guessed.open_count(), 0);

    // The last guess that opened now fails too, and an empty list is described as "none".
    guessed.port("0x378").open_shared = E1284_INIT;
    EXPECT_EQ(describe_ports(RealPorts(guessed).machine_ports()), "none");
    EXPECT_EQ(guessed.violations, Calls{});
    EXPECT_EQ(guessed.lists_held, 0);
}

// This machine, through libieee1284 itself. Build machines have no parallel
// port; where the kernel lists ports or the raw port file can be used, what
// `hw` finds is real hardware and not ours to predict.
TEST(RealPortMachine, ThisMachineHasNoParallelPort)
{
    // The skip comes before anything is opened, so the test does not claim real hardware.
    if (system_parport_lib().kernel_lists_ports() || ::access("/dev/port", R_OK | W_OK) == 0)
        GTEST_SKIP() << "this machine can reach parallel ports";
    RealPorts ports(system_parport_lib());
    OpenedPorts opened = ports.open_machine_ports();
    // A machine without ports is not an error here: the call succeeds with three empty entries.
    ASSERT_TRUE(opened) << opened.error();
    for (const OpenedPort& p : *opened) {
        EXPECT_EQ(p.device, nullptr);
        EXPECT_EQ(p.base, 0);
    }
    EXPECT_EQ(describe_ports(ports.machine_ports()), "none");
    OpenedNamed named = ports.open_named("parport0");
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error(),
              "parallel port parport0: no such port; this machine has no parallel port (qv7734 --help lists them)");
    // Asked for by name, a guessed address that cannot be reached is an error, not an absent port.
    OpenedNamed guessed = ports.open_named("0x378");
    ASSERT_FALSE(guessed);
    // Just the start is compared, because the reason that follows depends on the drivers and
    // permissions of the machine running the test.
    EXPECT_TRUE(guessed.error().starts_with("parallel port 0x378: ")) << guessed.error();
}

}  // namespace
}  // namespace qv
