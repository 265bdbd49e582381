#include <gtest/gtest.h>

#include "machine/config.h"

namespace qv {
namespace {

PortEntry e(PortKind k, std::string name = {})
{
    return PortEntry{k, std::move(name)};
}

TEST(PortsConfig, AcceptedValues)
{
    using K = PortKind;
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
    for (const char* text : {"", "sim,,none", "sim,empty,none,sim", "lpt1", "hw:", "sim,hw", "SIM"}) {
        SCOPED_TRACE(text);
        auto r = parse_ports(text);
        ASSERT_FALSE(r);
        const std::string& msg = r.error();
        EXPECT_EQ(msg.rfind("QV7734_PORTS: ", 0), 0u) << msg;
        EXPECT_EQ(msg.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace qv
