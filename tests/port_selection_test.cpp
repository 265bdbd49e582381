/*
 * Checks how a printer port is chosen, by argument character, by dialog key or by number, and how
 * the console is saved at start and restored at the end. comm_port returns 0 once a port is
 * selected and -1 when the user quits; the choice is then read from link(). Keys are queued before
 * the call, and a key wait that finds the queue empty throws KeysExhausted, which lets a test stop
 * at a screen and look at it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "control/startup.h"
#include "machine/virtual/virtual_machine.h"
#include "support/console_text.h"

namespace qv {
namespace {

using test::text_at;

// Only characters count here; a blank screen may have any colours.
bool screen_blank(const Console& c)
{
    for (const Cell& cell : c.cells())
        if (cell.ch != ' ')
            return false;
    return true;
}

constexpr const char* dialog_title = "QV7734 Development Program";
constexpr const char* dialog_prompt = "Enter '1', '2', or '3' for port 1, 2, or 3, or 'q' to quit";

bool shows_dialog(const Console& c)
{
    return text_at(c, 27, 11, 26) == dialog_title &&
           text_at(c, 22, 13, 35) == "Select the parallel port to be used" &&
           text_at(c, 10, 15, 58) == dialog_prompt;
}

class PortSelection : public testing::Test {
protected:
    // Marker values that match no port used here, so a field left alone can be told from one that
    // was written. Tests that loop call this again before each case.
    void SetUp() override
    {
        link().p_addr = 7;
        link().OUT = 0x1111;
        link().IN = 0x2222;
        link().IN_OUT = 0x3333;
    }
    // A base of 0 stands for a port that does not exist. No device is needed, since selection is
    // judged by the addresses alone.
    void bios(uint16_t lpt1, uint16_t lpt2, uint16_t lpt3)
    {
        vm.attach(1, lpt1, nullptr);
        vm.attach(2, lpt2, nullptr);
        vm.attach(3, lpt3, nullptr);
    }
    // The three addresses follow from the base: 0x378 gives OUT 0x378, IN 0x379 and IN_OUT 0x37A.
    void expect_port(int n, uint16_t base)
    {
        EXPECT_EQ(link().p_addr, n);
        EXPECT_EQ(link().OUT, base);
        EXPECT_EQ(link().IN, base + 1);
        EXPECT_EQ(link().IN_OUT, base + 2);
    }
    VirtualMachine vm;
};

TEST_F(PortSelection, ArgumentCharacter)
{
    // Only the first character of the argument reaches comm_port; the rest
    // of a word such as "23" or "LPT1" never counts.
    struct Case {
        int line;
        signed char arg;
        const char* keys;  // typed into the dialog, if it comes
        bool dialog;
        int port;
    } cases[] = {
        {__LINE__, '2', "", false, 2},
        {__LINE__, '1', "", false, 1},
        {__LINE__, '4', "3", true, 3},
        {__LINE__, '0', "1", true, 1},
        {__LINE__, 'x', "1", true, 1},
        {__LINE__, 'L', "2", true, 2},
        {__LINE__, 0, "2", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        // A new machine for each case starts with an empty screen; a dialog left by an earlier
        // case would otherwise spoil the blank-screen check.
        VirtualMachine local;
        local.attach(1, 0x378, nullptr);
        local.attach(2, 0x278, nullptr);
        local.attach(3, 0x0300, nullptr);
        local.keys.type(c.keys);
        uint8_t attr_before = local.console().attribute();

        EXPECT_EQ(comm_port(c.arg), 0);

        // Every typed key must have been used. For '4' with "3", the argument names no port, the
        // dialog opens, and the 3 selects base 0x0300.
        EXPECT_TRUE(local.keys.empty());
        EXPECT_EQ(shows_dialog(local.console()), c.dialog);
        if (!c.dialog) {
            EXPECT_TRUE(screen_blank(local.console()));
            EXPECT_EQ(local.console().attribute(), attr_before);  // no colour changed
        }
        EXPECT_EQ(link().p_addr, c.port);
        const uint16_t bases[] = {0x378, 0x278, 0x0300};
        EXPECT_EQ(link().OUT, bases[c.port - 1]);
        EXPECT_EQ(link().IN, link().OUT + 1);
        EXPECT_EQ(link().IN_OUT, link().OUT + 2);
        EXPECT_TRUE(local.tones.tones().empty());
    }
}

TEST_F(PortSelection, EntryWithZeroLowByteCountsAsPresent)
{
    // A presence test that looked only at the low byte of 0x0300 would see 0 and call the port
    // missing. Both routes are tried, the argument first and then the dialog.
    bios(0, 0, 0x0300);
    EXPECT_EQ(comm_port('3'), 0);
    expect_port(3, 0x0300);

    vm.keys.type("3");
    EXPECT_EQ(comm_port(0), 0);
    expect_port(3, 0x0300);
}

TEST_F(PortSelection, MissingNamedPortShowsErrorScreenThenDialog)
{
    bios(0x378, 0, 0);
    vm.keys.type("x1");  // any key dismisses the error screen; then the dialog takes 1
    EXPECT_EQ(comm_port('2'), 0);
    EXPECT_TRUE(vm.keys.empty());
    EXPECT_TRUE(shows_dialog(vm.console()));
    EXPECT_EQ(vm.console().at(27, 11).attr, 0x0F);
    expect_port(1, 0x378);
    EXPECT_TRUE(vm.tones.tones().empty());
}

TEST_F(PortSelection, ErrorScreenTextsAndPositions)
{
    bios(0, 0, 0);
    // Stop at the error screen's key wait to look at it.
    EXPECT_THROW(comm_port('3'), KeysExhausted);
    const Console& c = vm.console();
    EXPECT_EQ(text_at(c, 24, 13, 34), "Parallel port LPT3 does not exist!");
    EXPECT_EQ(text_at(c, 27, 15, 29), "Press a key to continue . . .");
    EXPECT_EQ(c.at(24, 13).attr, 0x0F);
    // The number is 0 and not the 7 from SetUp, so comm_port clears it before a port is settled,
    // even when none is chosen.
    EXPECT_EQ(link().p_addr, 0);
}

TEST_F(PortSelection, DialogIgnoresOtherKeysSilently)
{
    bios(0x378, 0x278, 0x3BC);
    vm.keys.type("4a\r");
    vm.keys.push({27, 0, 72, '0', ' '});
    EXPECT_THROW(comm_port(0), KeysExhausted);
    EXPECT_TRUE(shows_dialog(vm.console()));
    EXPECT_TRUE(vm.tones.tones().empty());
    EXPECT_EQ(link().p_addr, 0);
    // The screen shows only the dialog: nothing was echoed.
    int shown = 0, expected = 0;
    // Counting the visible characters of the whole screen catches a stray one anywhere, which
    // comparing the three texts at their places would not.
    for (const Cell& cell : vm.console().cells())
        shown += cell.ch != ' ';
    for (std::string_view t : {dialog_title, dialog_prompt, "Select the parallel port to be used"})
        for (char ch : t)
            expected += ch != ' ';
    EXPECT_EQ(shown, expected);
}

TEST_F(PortSelection, MissingDigitInDialogShowsErrorForThatDigitAgain)
{
    bios(0x378, 0, 0);
    vm.keys.type("2k3");  // LPT2 missing, a key, then LPT3 missing
    EXPECT_THROW(comm_port(0), KeysExhausted);
    // Stopped at the second error screen, which names 3.
    EXPECT_EQ(text_at(vm.console(), 24, 13, 34), "Parallel port LPT3 does not exist!");
    EXPECT_EQ(link().p_addr, 0);
}

TEST_F(PortSelection, QuitLeavesGlobalsAsTheyWere)
{
    for (const char* key : {"q", "Q"}) {
        SCOPED_TRACE(key);
        SetUp();
        bios(0x378, 0x278, 0);
        vm.keys.type(key);
        EXPECT_EQ(comm_port('x'), -1);
        // Quitting still leaves the number cleared to 0; only the three addresses keep their
        // earlier values.
        EXPECT_EQ(link().p_addr, 0);
        EXPECT_EQ(link().OUT, 0x1111);
        EXPECT_EQ(link().IN, 0x2222);
        EXPECT_EQ(link().IN_OUT, 0x3333);
    }
}

TEST_F(PortSelection, NoPortsAtAllOnlyQuitLeaves)
{
    bios(0, 0, 0);
    // Each missing port takes two keys, the digit and one to dismiss its error screen, so three
    // rounds use six keys and Q is read by the dialog.
    vm.keys.type("1k2k3kQ");
    EXPECT_EQ(comm_port(0), -1);
    EXPECT_TRUE(vm.keys.empty());
}

// A front end without the dialog selects a port by number; a port the BIOS
// table does not have leaves the selection as it was.
TEST_F(PortSelection, SelectPortByNumber)
{
    struct Case {
        int line;
        int lpt;
        bool selected;
    } cases[] = {
        {__LINE__, 1, true}, {__LINE__, 3, true}, {__LINE__, 2, false},
        {__LINE__, 0, false}, {__LINE__, 4, false}, {__LINE__, -1, false},
    };
    bios(0x378, 0, 0x3BC);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        // Without fresh markers, a refused port would be compared with the selection made by the
        // case before it.
        SetUp();
        EXPECT_EQ(select_port(c.lpt), c.selected);
        if (c.selected) {
            expect_port(c.lpt, c.lpt == 1 ? 0x378 : 0x3BC);
        } else {
            // Unlike comm_port, a refused select_port does not clear the number either, so the 7
            // stays.
            EXPECT_EQ(link().p_addr, 7);
            EXPECT_EQ(link().OUT, 0x1111);
            EXPECT_EQ(link().IN, 0x2222);
            EXPECT_EQ(link().IN_OUT, 0x3333);
        }
    }
    EXPECT_EQ(lpt_base(1), 0x378);
    EXPECT_EQ(lpt_base(2), 0);
    EXPECT_EQ(lpt_base(3), 0x3BC);
}

TEST(StartUpConsole, SaveHidesCursorAndTerminateRestores)
{
    // A block cursor, so that the restored shape is the saved one, not the start shape.
    constexpr uint16_t block = 0x000F;
    VirtualMachine vm;
    // The colour in force at save_screen is the one terminate must clear the screen with; 0x4F,
    // set later, must not survive.
    vm.console().textattr(0x1E);
    vm.console().set_cursor_shape(block);
    save_screen();
    EXPECT_FALSE(vm.console().cursor_visible());
    // Hiding adds a bit to the shape and keeps the rest, so the block shape is still there to be
    // restored.
    EXPECT_EQ(vm.console().cursor_shape(), block | Console::cursor_hidden_bit);

    vm.console().textattr(0x4F);
    vm.console().put("left behind");
    // A hidden cursor of another shape, so terminate passes only if it brings back the saved shape
    // and not the current one with the bit removed.
    vm.console().set_cursor_shape(Console::start_cursor_shape | Console::cursor_hidden_bit);
    terminate();
    EXPECT_TRUE(vm.console().cursor_visible());
    EXPECT_EQ(vm.console().cursor_shape(), block);
    // ASSERT stops at the first wrong cell instead of reporting the whole screen.
    for (const Cell& cell : vm.console().cells())
        ASSERT_EQ(cell, (Cell{' ', 0x1E}));
    // Console positions count from 1, so this is the top left corner.
    EXPECT_EQ(vm.console().x(), 1);
    EXPECT_EQ(vm.console().y(), 1);
}

}  // namespace
}  // namespace qv
