#pragma once
// Reading recorded port accesses back as the bus traffic they carried:
// time slots first, then transactions written as text, for example
// "reset, opcode A1, read 19, reset" or "reset (no answer), mode pulses 18".

#include <cstdint>
#include <string>
#include <vector>

#include "machine/virtual/virtual_machine.h"

namespace qv::test {

enum class PortSlotKind : uint8_t { reset, write0, write1_or_read, mode };

struct PortSlot {
    PortSlotKind kind;
    bool result;      // reset: answered; bit slot: status bit 4 after the 0xFE write
    uint64_t t_us;    // the strobe
    friend bool operator==(const PortSlot&, const PortSlot&) = default;
};

std::vector<PortSlot> port_slots(const std::vector<PortAccess>& log, uint16_t base);
std::string describe_bus(const std::vector<PortAccess>& log, uint16_t base);
std::string describe_port_slots(const std::vector<PortSlot>& slots);

// Attaches a device as LPT1 at 0x378 and makes it the selected port.
inline constexpr uint16_t lpt1_base = 0x378;
void select_lpt1(VirtualMachine& vm, PortDevice* device);

// A machine on `clock` with `device` selected as LPT1 and every access
// recorded.
struct RecordedLpt1 {
    RecordedLpt1(PortDevice* device, Clock& clock);
    std::string bus() const { return describe_bus(vm.ports.accesses(), lpt1_base); }

    VirtualMachine vm;
};

}  // namespace qv::test
