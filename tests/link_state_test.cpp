#include <gtest/gtest.h>

#include "link/device.h"
#include "link/link_state.h"
#include "machine/bus_layout.h"

namespace qv {
namespace {

// A test, or a second bench, gets a link as at power-on without resetting
// the port, the deadline and the known registers one by one, and the link
// before it comes back whole.
TEST(LinkState, AScopeStartsAtPowerOnAndGivesBackTheLinkBefore)
{
    LinkScope outer;
    link().p_addr = 2;
    link().OUT = 0x278;
    link().IN = 0x279;
    link().IN_OUT = 0x27A;
    link().M = 77;
    set_registers_known(true);
    const LinkState before = link();
    {
        LinkScope inner;
        EXPECT_EQ(link(), LinkState{});
        for (int reg : {reg_th, reg_tl, reg_config, reg_temp})
            EXPECT_FALSE(register_known(reg)) << reg;
        link().p_addr = 3;
        link().OUT = 0x3BC;
        link().M = 5;
        set_registers_known(true);
    }
    EXPECT_EQ(link(), before);
    EXPECT_EQ(link().p_addr, 2);
    EXPECT_EQ(link().M, 77u);
}

}  // namespace
}  // namespace qv
