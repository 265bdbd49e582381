#pragma once
// Start-up, the port-selection dialog and shutdown. The selected port
// itself is in link/port.h.

#include "link/port.h"

namespace qv {

void save_screen();
void terminate();
signed char comm_port(signed char port_num);

}  // namespace qv
