#include "link/port.h"

#include "link/device.h"
#include "machine/dos.h"
#include "machine/machine.h"

namespace qv {

uint16_t lpt_base(int lpt)
{
    return peek(0x0000, static_cast<uint16_t>(0x0408 + 2 * (lpt - 1)));
}

bool select_port(int lpt)
{
    if (lpt < 1 || lpt > 3)
        return false;
    uint16_t base = lpt_base(lpt);
    if (base == 0)
        return false;
    p_addr = lpt;
    set_registers_known(false);
    OUT = base;
    IN = static_cast<uint16_t>(OUT + 1);
    IN_OUT = static_cast<uint16_t>(OUT + 2);
    return true;
}

void reconnect_port()
{
    if (p_addr != 0)
        machine().ports.reconnect(OUT);
}

}  // namespace qv
