#pragma once
// The bus time slots the port adapter performs, and the mode pulse train.

#include <cstdint>

#include "link/link_state.h"

namespace qv {

enum SlotKind : int { slot_reset = 0, slot_write0 = 1, slot_write1 = 2, slot_read = 3 };

int send_5206(int command);
void toggle();
void mode();

}  // namespace qv
