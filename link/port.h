#pragma once
// The selected parallel port (`p_addr`, `OUT`, `IN`, `IN_OUT`, kept in the
// link's state), and the look-up of a port in the BIOS table. Any front end
// selects a port here; the dialog only asks which.

#include <cstdint>

#include "link/link_state.h"

namespace qv {

// The BIOS table entry of LPT `lpt` (1..3): its base address, 0 when the
// port does not exist.
uint16_t lpt_base(int lpt);

// Makes LPT `lpt` the port of every slot if the BIOS table has it; otherwise
// leaves the selection as it was and returns false.
bool select_port(int lpt);

// No port is chosen while the user picks one: the number goes to 0 and the
// addresses stay as they were, for a quit that keeps them.
void unselect_port();

// The user says the part or the port is back: the selected port's device
// is opened again if the system replaced it (a port plugged back in).
void reconnect_port();

}  // namespace qv
