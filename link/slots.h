#pragma once
// The bus time slots the port adapter performs, and the mode pulse train.

#include <cstdint>

#include "link/link_state.h"

namespace qv {

// The kinds of send_5206's `command`, and the mode pulse of toggle.
enum SlotKind : int { slot_reset = 0, slot_write0 = 1, slot_write1 = 2, slot_read = 3, slot_mode_pulse = 4 };

int send_5206(int command);
void toggle();
void mode();

// What the link takes an adapter to do, in microseconds: answer a strobe
// (pull the line low) within longest_take_us, and hold the line low for at
// least shortest_bit_handshake_us in a bit slot or mode pulse and
// shortest_reset_handshake_us in a reset, or until the program has looked.
// Looks that come closer together than a handshake lasts cannot miss it.
inline constexpr uint64_t longest_take_us = 10;
inline constexpr uint64_t shortest_bit_handshake_us = 2;
inline constexpr uint64_t shortest_reset_handshake_us = 20;
// The simulated and GPIO adapters release the line within 20 us of the
// program's first look after the handshake began; a line held low past
// longest_handshake_us is held by a reset nothing answered, by a fault or
// by a slower adapter, and is waited for asleep.
inline constexpr uint64_t longest_handshake_us = 200;
// A reset whose handshake may have been missed is performed again, this
// many times in all at most.
inline constexpr int reset_attempts = 4;

// What one slot or mode pulse saw, for a probe of the adapter's timing.
struct SlotRecord {
    SlotKind kind = slot_reset;
    int result = 0;              // what send_5206 returned (a reset: answered)
    bool taken = false;          // a look saw the line low
    bool released = false;       // and a later one saw it high again, before the deadline
    uint64_t take_us = 0;        // from the strobe to the look that saw it low
    uint64_t handshake_us = 0;   // from that look to the one that saw it released
    int attempts = 1;            // a reset performed again after a handshake it may have missed
    bool ended_unseen = false;   // a bit slot or pulse ended once past the take time, unseen
    int renewals = 0;            // deadlines renewed after the program was away
};

class SlotWatcher {
public:
    virtual ~SlotWatcher() = default;
    virtual void on_slot(const SlotRecord& record) = 0;
};

// Every slot and pulse from now on is told to `watcher`; nullptr for none.
void watch_slots(SlotWatcher* watcher);

}  // namespace qv
