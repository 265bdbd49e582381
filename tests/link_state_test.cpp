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
    p_addr = 2;
    OUT = 0x278;
    IN = 0x279;
    IN_OUT = 0x27A;
    M = 77;
    set_registers_known(true);
    const LinkState before = link_state;
    {
        LinkScope inner;
        EXPECT_EQ(link_state, LinkState{});
        for (int reg : {reg_th, reg_tl, reg_config, reg_temp})
            EXPECT_FALSE(register_known(reg)) << reg;
        p_addr = 3;
        OUT = 0x3BC;
        M = 5;
        set_registers_known(true);
    }
    EXPECT_EQ(link_state, before);
    EXPECT_EQ(p_addr, 2);
    EXPECT_EQ(M, 77u);
}

}  // namespace
}  // namespace qv
