/*
 * Looks up a parallel port in the BIOS table and makes it the current link's port.
 */
#include "link/port.h"

#include "link/device.h"
#include "machine/dos.h"
#include "machine/machine.h"

namespace qv {

uint16_t lpt_base(int lpt)
{
    // Entries are two bytes apart: LPT 2 is at 0x040A.
    return peek(0x0000, static_cast<uint16_t>(0x0408 + 2 * (lpt - 1)));
}

bool select_port(int lpt)
{
    if (lpt < 1 || lpt > 3)
        return false;
    uint16_t base = lpt_base(lpt);
    if (base == 0)
        return false;
    LinkState& l = link();
    l.p_addr = lpt;
    // Registers read through the previous port say nothing about this one.
    set_registers_known(false);
    l.OUT = base;
    l.IN = static_cast<uint16_t>(base + 1);
    l.IN_OUT = static_cast<uint16_t>(base + 2);
    return true;
}

void unselect_port()
{
    link().p_addr = 0;
}

void reconnect_port()
{
    if (link().p_addr != 0)
        machine().ports.reconnect(link().OUT);
}

}  // namespace qv
