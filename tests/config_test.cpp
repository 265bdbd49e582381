/*
 * Checks how the text of QV7734_PORTS becomes three LPT entries, or an error message fit for a
 * terminal. Accepted text is compared with the whole parsed result, refused text by its message.
 * The last test follows a port name through the parser into a later error, which has to escape it
 * as well.
 */
#include <gtest/gtest.h>

#include "machine/config.h"
#include "machine/hw/port_errors.h"
#include "machine/text.h"

namespace qv {
namespace {

// Leaves the GPIO part at its defaults; entries of that kind are spelled out in the table.
PortEntry e(PortKind k, std::string name = {})
{
    return PortEntry{k, std::move(name)};
}

TEST(PortsConfig, AcceptedValues)
{
    using K = PortKind;
    // A null text stands for an unset variable and gives sim, empty, none. A list that is given
    // fills its missing places with none instead, so "sim" leaves LPT2 as none, not empty. "hw"
    // alone sets all_hw and leaves the entries at their defaults.
    struct Case {
        int line;
        const char* text;
        bool all_hw;
        std::array<PortEntry, 3> lpt;
    } cases[] = {
        {__LINE__, nullptr, false, {e(K::sim), e(K::empty), e(K::none)}},
        {__LINE__, "sim", false, {e(K::sim), e(K::none), e(K::none)}},
        {__LINE__, "none,none,none", false, {e(K::none), e(K::none), e(K::none)}},
        {__LINE__, "adapter, empty ,sim", false, {e(K::adapter), e(K::empty), e(K::sim)}},
        {__LINE__, "sim,hw:parport0,none", false, {e(K::sim), e(K::hw, "parport0"), e(K::none)}},
        {__LINE__, "hw", true, {}},
        {__LINE__, "gpio:gpiochip0:17:27:22", false,
         {PortEntry{K::gpio, {}, {"gpiochip0", 17, 27, 22}}, e(K::none), e(K::none)}},
        {__LINE__, "empty, gpio:gpiochip1:0:1:2 ,sim", false,
         {e(K::empty), PortEntry{K::gpio, {}, {"gpiochip1", 0, 1, 2}}, e(K::sim)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        auto r = parse_ports(c.text);
        ASSERT_TRUE(r) << r.error();
        const auto& got = *r;
        EXPECT_EQ(got.all_hw, c.all_hw);
        EXPECT_EQ(got.lpt, c.lpt);
    }
}

TEST(PortsConfig, RefusedValuesNameTheVariable)
{
    // Empty text is refused, unlike null. The GPIO entries cover too few and too many fields, a
    // repeated line number (17:17) and a chip name with a path in it.
    for (const char* text : {"", "sim,,none", "sim,empty,none,sim", "lpt1", "hw:", "sim,hw", "SIM", "gpio:",
                             "gpio:gpiochip0:17:27", "gpio:gpiochip0:17:27:22:5", "gpio::17:27:22",
                             "gpio:gpiochip0:17:27:x", "gpio:gpiochip0:17:-1:22", "gpio:gpiochip0:17:17:22",
                             "gpio:../gpiochip0:17:27:22", "gpio:gpiochip0:17:27:999999"}) {
        SCOPED_TRACE(text);
        auto r = parse_ports(text);
        ASSERT_FALSE(r);
        const std::string& msg = r.error();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(msg.rfind("QV7734_PORTS: ", 0), 0u) << msg;
        EXPECT_EQ(msg.find('\n'), std::string::npos);
    }
}

// What the user gave is echoed as text: no escape sequence, control byte or
// stray byte beyond ASCII reaches the terminal, and a long value is cut.
TEST(PortsConfig, RefusedValuesAreEchoedEscapedAndCut)
{
    // Quotes and backslashes are escaped too, so a"b\c shows as a\x22b\x5Cc and cannot be confused
    // with the closing quote or an escape.
    struct Case {
        int line;
        std::string text;
        std::string shown;  // in the message
    } cases[] = {
        {__LINE__, "\x1b]0;owned\x07", "bad entry \"\\x1B]0;owned\\x07\""},
        {__LINE__, "sim,\xff\xfe", "bad entry \"\\xFF\\xFE\""},
        {__LINE__, "a\"b\\c", "bad entry \"a\\x22b\\x5Cc\""},
        {__LINE__, std::string(5000, 'z'), "bad entry \"" + std::string(echo_limit, 'z') + "\"..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        auto r = parse_ports(c.text.c_str());
        ASSERT_FALSE(r);
        const std::string& msg = r.error();
        EXPECT_NE(msg.find(c.shown), std::string::npos) << msg;
        for (unsigned char b : msg)
            ASSERT_TRUE(b >= 0x20 && b < 0x7F) << msg;
        // Holds for the 5000-character value too, which is cut at echo_limit.
        EXPECT_LT(msg.size(), 400u);
    }
}

TEST(PortsConfig, ARealPortNameIsEchoedEscaped)
{
    // The parser accepts this name, control byte included, so the escaping rests on
    // unknown_port_error.
    auto parsed = parse_ports("hw:\x1b[2Jgone");
    ASSERT_TRUE(parsed);
    const std::string msg = unknown_port_error(parsed->lpt[0].hw_name, "parport0");
    EXPECT_EQ(msg.rfind("parallel port \\x1B[2Jgone: no such port", 0), 0u) << msg;
}

}  // namespace
}  // namespace qv
