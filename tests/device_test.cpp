/*
 * Checks the link code from single bytes up to whole register transfers and the port check, by
 * playing a scripted adapter on a virtual LPT1. A test loads the script with the bytes the part
 * will send and the resets it will answer, then calls the link functions, which take no machine
 * argument because select_lpt1 has set one up. Afterwards it reads the recorded port accesses
 * back, as slot kinds or as a line of text, and compares them with the expected traffic. Each case
 * builds its own Scripted, so no script or record carries over.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"
#include "support/port_slots.h"
#include "support/scripted_adapter.h"

namespace qv {
namespace {

using test::PortSlot;
using test::lpt1_base;
using test::select_lpt1;
using test::PortSlotKind;

// A virtual machine with a scripted adapter on LPT1.
struct Scripted {
    // Both scripts are used from the front. A reset beyond the end of the resets script is
    // answered, so an empty list means a part that is present throughout.
    explicit Scripted(std::vector<uint8_t> reads = {}, std::deque<bool> resets = {})
    {
        adapter.reads.assign(reads.begin(), reads.end());
        adapter.resets = std::move(resets);
        select_lpt1(vm, &adapter);
    }
    std::vector<PortSlotKind> kinds() const
    {
        std::vector<PortSlotKind> out;
        for (const PortSlot& s : test::port_slots(vm.ports.accesses(), lpt1_base))
            out.push_back(s.kind);
        return out;
    }
    std::string bus() const { return test::describe_bus(vm.ports.accesses(), lpt1_base); }

    VirtualMachine vm;
    test::ScriptedAdapter adapter;
};

// A written one and a read slot share a kind, so these lists can tell sends apart only where
// nothing is read.
constexpr PortSlotKind w0 = PortSlotKind::write0, w1 = PortSlotKind::write1_or_read;

TEST(Bytes, WriteByteSendsBitZeroFirst)
{
    Scripted b;
    // 0xA1 is 1010 0001, which is not its own mirror image, so sending the top bit first would
    // give a different list.
    write_byte(0xA1);
    EXPECT_EQ(b.kinds(), (std::vector<PortSlotKind>{w1, w0, w0, w0, w0, w1, w0, w1}));
}

TEST(Bytes, WritePortSendsTheLastCharacterFirst)
{
    // The same value goes out once as text and once as a number. The inner scopes end one machine
    // before the next is selected, which keeps the two records apart.
    std::vector<PortSlotKind> by_port, by_byte;
    {
        Scripted b;
        write_port("00011001");
        by_port = b.kinds();
    }
    {
        Scripted b;
        write_byte(25);
        by_byte = b.kinds();
    }
    EXPECT_EQ(by_port, (std::vector<PortSlotKind>{w1, w0, w0, w1, w1, w0, w0, w0}));
    EXPECT_EQ(by_port, by_byte);
}

TEST(Bytes, IntTo8GivesTheLowEightBitsMostSignificantFirst)
{
    struct Case {
        int line;
        int value;
        const char* bits;
    };
    const Case cases[] = {
        {__LINE__, 0, "00000000"},   {__LINE__, 25, "00011001"},  {__LINE__, 255, "11111111"},
        {__LINE__, 256, "00000000"}, {__LINE__, 511, "11111111"}, {__LINE__, 128, "10000000"},
        {__LINE__, -1, "11111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        char data[10];
        // The fill means the terminator after the eighth digit has to come from int_to_8 itself.
        std::fill(std::begin(data), std::end(data), 'x');
        int_to_8(c.value, data);
        EXPECT_STREQ(data, c.bits);
    }
}

TEST(Bytes, Read8TakesBitZeroFirstAndLeavesTheBitString)
{
    Scripted b({0x01});
    // read_8 sends neither reset nor opcode, so write_com has to come first. The lone one arrives
    // in the first slot and ends up as the last character.
    ASSERT_EQ(write_com(0xAA), 1);
    char data[10];
    EXPECT_EQ(read_8(data), 1);
    EXPECT_STREQ(data, "00000001");
    EXPECT_EQ(b.bus(), "reset, opcode AA, read 01");
}

// The single strobe is the reset itself; the opcode would have added more.
TEST(Bytes, WriteComSendsNothingAfterAnUnansweredReset)
{
    Scripted b({}, {false});
    EXPECT_EQ(write_com(op_start), 0);
    EXPECT_EQ(b.adapter.strobes, 1);
}

TEST(Registers, ReadEachRegisterByItsOpcode)
{
    struct Case {
        int line;
        int selector;
        uint8_t value;
        const char* bus;
    };
    // Values come back as the raw byte: 0xF6 is returned as 246, not as -10, so the sign is left
    // to the caller.
    const Case cases[] = {
        {__LINE__, reg_th, 0x19, "reset, opcode A1, read 19"},
        {__LINE__, reg_tl, 0x12, "reset, opcode A2, read 12"},
        {__LINE__, reg_config, 0x4C, "reset, opcode AC, read 4C"},
        {__LINE__, reg_temp, 0xF6, "reset, opcode AA, read F6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Scripted b({c.value});
        EXPECT_EQ(rd_part(c.selector), c.value);
        EXPECT_EQ(b.bus(), c.bus);
    }
}

TEST(Registers, WriteEachSetPointAndTheConfiguration)
{
    struct Case {
        int line;
        int selector;
        int value;
        const char* bus;
    };
    // For the temperature the bus stays empty, without even a reset.
    const Case cases[] = {
        {__LINE__, reg_th, 26, "reset, opcode 01, write 1A"},
        {__LINE__, reg_tl, 21, "reset, opcode 02, write 15"},
        {__LINE__, reg_config, 0x5D, "reset, opcode 0C, write 5D"},
        {__LINE__, reg_temp, 30, ""},   // the temperature is not written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Scripted b;
        wr_part(c.selector, c.value);
        EXPECT_EQ(b.bus(), c.bus);
    }
}

// The 0 returned here looks just like a register that holds 0, so the result of rd_part alone does
// not tell whether the part answered.
TEST(Registers, NoAnswerCostsExactlyOneSlot)
{
    {
        Scripted b({}, {false});
        EXPECT_EQ(rd_part(reg_th), 0);
        EXPECT_EQ(b.adapter.strobes, 1);
        EXPECT_EQ(b.bus(), "reset (no answer)");
    }
    {
        Scripted b({}, {false});
        wr_part(reg_tl, 21);
        EXPECT_EQ(b.adapter.strobes, 1);
    }
}

TEST(Registers, ReadValAcceptsAChangeOnlyWhenTwoReadsAgree)
{
    struct Case {
        int line;
        std::vector<uint8_t> reads;
        int result;
        const char* bus;
    };
    // A read equal to the old value ends the matter after one pass. A different one is read again:
    // 26 and 26 give 26, while 26 and 27 disagree and leave the old 25, with no third read. Each
    // pass closes with a further reset.
    const Case cases[] = {
        {__LINE__, {25}, 25, "reset, opcode AA, read 19, reset"},
        {__LINE__, {26, 26}, 26, "reset, opcode AA, read 1A, reset, reset, opcode AA, read 1A, reset"},
        {__LINE__, {26, 27}, 25, "reset, opcode AA, read 1A, reset, reset, opcode AA, read 1B, reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Scripted b(c.reads);
        EXPECT_EQ(read_val(reg_temp, 25), c.result);
        EXPECT_EQ(b.bus(), c.bus);
        EXPECT_TRUE(b.adapter.reads.empty());
        // The pause comes after the reads, whichever way they went.
        const auto& log = b.vm.ports.accesses();
        ASSERT_FALSE(log.empty());
        // Measured on the virtual clock, from the last port access: at least 100 ms.
        EXPECT_GE(b.vm.clock.now_us() - log.back().t_us, 100'000u);
    }
}

// A part that stops answering reads as 0, but 0 is never accepted for it:
// the value last accepted stands until the part answers again.
TEST(Registers, ReadValKeepsTheOldValueWhenAResetGoesUnanswered)
{
    struct Case {
        int line;
        std::vector<uint8_t> reads;
        std::deque<bool> resets;
        const char* bus;
    };
    // A pass takes two resets from the script, opening and closing, even when the opening one
    // fails, so two passes use four. In the third case the opening reset is answered and FF is
    // read, but the closing one is not, so FF is dropped; the second pass gets no answer and 25
    // stands.
    const Case cases[] = {
        {__LINE__, {}, {false, false, false, false},
         "reset (no answer), reset (no answer), reset (no answer), reset (no answer)"},
        {__LINE__, {26}, {true, true, false, false}, "reset, opcode AA, read 1A, reset, reset (no answer), reset (no answer)"},
        // Pulled during the read: the bits are those of an empty socket.
        {__LINE__, {0xFF}, {true, false, false, false}, "reset, opcode AA, read FF, reset (no answer), reset (no answer), reset (no answer)"},
        {__LINE__, {25}, {false, false, true, true}, "reset (no answer), reset (no answer), reset, opcode AA, read 19, reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Scripted b(c.reads, c.resets);
        EXPECT_EQ(read_val(reg_temp, 25), 25);
        EXPECT_EQ(b.bus(), c.bus);
    }
}

// The train is for a part that answers no reset (one in thermostat mode):
// a part that answers but whose configuration fails the check (a bit read
// wrong) is read again instead, and never sent the train.
TEST(Registers, CheckPortSendsTheTrainOnlyToAPartThatDidNotAnswer)
{
    const std::string read_4c = "reset, opcode AC, read 4C, reset";
    const std::string read_ff = "reset, opcode AC, read FF, reset";
    const std::string train = "reset (no answer), reset (no answer), mode pulses 18, ";
    std::string all_ff = read_ff;
    // Five more after the first: a part that answers but keeps failing the check is read six times
    // before check_port gives up.
    for (int k = 1; k < 6; ++k)
        all_ff += ", " + read_ff;
    struct Case {
        int line;
        std::vector<uint8_t> reads;
        std::deque<bool> resets;
        int result;
        std::string bus;
    };
    // The list pins down both ways out. Bad values such as 00 or 6C are read again while the
    // resets are answered. After the train there is one read only, so 00 then means failure at
    // once, where before the train it would have earned another try.
    const Case cases[] = {
        {__LINE__, {0x4C}, {}, 1, read_4c},
        {__LINE__, {0x00, 0x4C}, {}, 1, "reset, opcode AC, read 00, reset, " + read_4c},
        {__LINE__, {0x6C, 0x0C, 0xFF, 0x4C}, {}, 1,
         "reset, opcode AC, read 6C, reset, reset, opcode AC, read 0C, reset, " + read_ff + ", " + read_4c},
        {__LINE__, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}, 0, all_ff},
        {__LINE__, {0x5F}, {false, false}, 1, train + "reset, opcode AC, read 5F, reset"},
        {__LINE__, {0x00}, {false, false}, 0, train + "reset, opcode AC, read 00, reset"},
        {__LINE__, {0x00, 0x5F}, {true, true, false, false}, 1,
         "reset, opcode AC, read 00, reset, " + train + "reset, opcode AC, read 5F, reset"},
        // Pulled during the read: its closing reset goes unanswered.
        {__LINE__, {0xFF}, {true, false, false, false, false}, 0,
         "reset, opcode AC, read FF, reset (no answer), mode pulses 18, reset (no answer), reset (no answer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        Scripted b(c.reads, c.resets);
        EXPECT_EQ(check_port(), c.result);
        EXPECT_EQ(b.bus(), c.bus);
        EXPECT_TRUE(b.adapter.reads.empty());
    }
}

TEST(Registers, CheckPortFailsWhenNothingAnswers)
{
    // The train is sent once. When the part is still silent after it, the result is 0 and the
    // train is not repeated.
    Scripted b({}, {false, false, false, false});
    EXPECT_EQ(check_port(), 0);
    EXPECT_EQ(b.bus(), "reset (no answer), reset (no answer), mode pulses 18, reset (no answer), reset (no answer)");
}

}  // namespace
}  // namespace qv
