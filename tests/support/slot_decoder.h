#pragma once
// Turns the port lines of a trace back into time slots and bytes, knowing
// only the adapter's rules: a slot starts when the strobe pulse ends (the
// strobe rising again), its kind is on D1/D0/D7 at that moment, the adapter
// answers by releasing select (low while it works) within the slot, and the
// bit of a read slot is what select showed when the slot ended.

#include <cstdint>
#include <string>
#include <vector>

#include "support/vcd_reader.h"

namespace qv::test {

enum class LineSlot { reset, write0, write1, mode_pulse };  // write1 is also a read slot

struct DecodedSlot {
    uint64_t t;
    LineSlot kind;
    bool handshake;  // select rose within the slot
    int sample;      // select as last read before the next slot, 0 or 1 (-1 unknown)
};

std::vector<DecodedSlot> decode_slots(const VcdFile& f, const std::string& port);

// The slots as transactions: "reset", "reset (no answer)", "opcode A1",
// "read 19", "write 15", "mode pulses 18", or "slots N" for a tail that is
// not a whole byte. Read opcodes (Ax) are followed by read bytes, others by
// written bytes.
std::vector<std::string> decode_transactions(const std::vector<DecodedSlot>& slots);

}  // namespace qv::test
