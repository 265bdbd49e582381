#pragma once
// Start-up, port selection and shutdown: the port globals that every time
// slot reads, and the console state saved at start-up.

#include <cstdint>

#include "machine/dos.h"

namespace qv {

extern int p_addr;         // selected port 1..3, 0 while none is chosen
extern uint16_t OUT;       // data register of the selected port
extern uint16_t IN;        // status register, OUT + 1
extern uint16_t IN_OUT;    // control register, OUT + 2
extern text_info scrnsave;   // console state at start-up
extern uint16_t cursorsave;  // cursor shape at start-up
extern REGS regs;            // video BIOS register block

void save_screen();
void terminate();
signed char comm_port(signed char port_num);

// The program itself: start-up, the polling loop, shutdown. Returns the exit status.
int main(int argc, char** argv);

}  // namespace qv
