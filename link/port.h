#pragma once
// The selected parallel port: its number and the three I/O addresses that
// every time slot reads, and the look-up of a port in the BIOS table. Any
// front end selects a port here; the dialog only asks which.

#include <cstdint>

namespace qv {

extern int p_addr;         // selected port 1..3, 0 while none is chosen
extern uint16_t OUT;       // data register of the selected port
extern uint16_t IN;        // status register, OUT + 1
extern uint16_t IN_OUT;    // control register, OUT + 2

// The BIOS table entry of LPT `lpt` (1..3): its base address, 0 when the
// port does not exist.
uint16_t lpt_base(int lpt);

// Makes LPT `lpt` the port of every slot if the BIOS table has it; otherwise
// leaves the selection as it was and returns false.
bool select_port(int lpt);

}  // namespace qv
