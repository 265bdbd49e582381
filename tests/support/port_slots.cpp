/*
 * Turns a log of port accesses into bus time slots and then into readable text. port_slots follows
 * the data and control writes, opens a slot at each rising strobe and takes its result from the
 * status reads that follow. describe_port_slots groups those slots into resets, mode pulses,
 * opcodes and bytes. The setup helpers at the end put a device on the same base address that the
 * bus text is read from.
 */
#include "support/port_slots.h"

#include "control/startup.h"
#include "machine/bus_layout.h"

namespace qv::test {

namespace {

PortSlotKind kind_of(uint8_t data)
{
    // A cleared line selects the kind, and the order decides when several are cleared: reset wins
    // over write0, and write0 over mode.
    if (!(data & data_line_reset))
        return PortSlotKind::reset;
    if (!(data & data_line_write0))
        return PortSlotKind::write0;
    if (!(data & data_line_mode))
        return PortSlotKind::mode;
    return PortSlotKind::write1_or_read;
}

bool is_read_opcode(int op)
{
    for (int r : read_opcodes)
        if (r == op)
            return true;
    return false;
}

std::string hex(int v)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 0xF], digits[v & 0xF]};
}

}  // namespace

std::vector<PortSlot> port_slots(const std::vector<PortAccess>& log, uint16_t base)
{
    const uint16_t data = base, status = static_cast<uint16_t>(base + 1), control = static_cast<uint16_t>(base + 2);
    std::vector<PortSlot> slots;
    uint8_t last_data = 0xFF;
    uint8_t last_control = 0x0C;
    bool in_slot = false, saw_low = false, last_high = false, await_sample = false;
    // A reset counts as answered only if status was seen low and its last read was high again, so
    // the result can't be known before the slot ends.
    auto close = [&] {
        if (in_slot && slots.back().kind == PortSlotKind::reset)
            slots.back().result = saw_low && last_high;
        in_slot = false;
    };
    for (const PortAccess& a : log) {
        if (a.write && a.address == data) {
            last_data = a.value;
            // In a bit slot this data write marks the sample point: the next status read is the
            // result, and later reads do not change it.
            await_sample = in_slot && a.value == data_write0 && slots.back().kind != PortSlotKind::reset;
        } else if (a.write && a.address == control) {
            // Only a rising edge counts, so writing control again with the strobe still set opens
            // no second slot.
            const bool strobe = !(last_control & control_strobe_bit) && (a.value & control_strobe_bit);
            last_control = a.value;
            if (strobe) {
                close();
                slots.push_back(PortSlot{kind_of(last_data), false, a.t_us});
                in_slot = true;
                saw_low = last_high = await_sample = false;
            }
        } else if (!a.write && a.address == status && in_slot) {
            const bool high = (a.value & status_line) != 0;
            if (await_sample) {
                slots.back().result = high;
                await_sample = false;
            } else {
                saw_low = saw_low || !high;
                last_high = high;
            }
        }
    }
    // No further strobe follows the last slot, so it is closed here or a final reset would stay
    // unanswered.
    close();
    return slots;
}

std::string describe_port_slots(const std::vector<PortSlot>& slots)
{
    std::string out;
    auto emit = [&](const std::string& s) {
        if (!out.empty())
            out += ", ";
        out += s;
    };
    enum class Next { none, opcode, read, write } next = Next::none;
    std::vector<bool> bits;
    bool reading = false;
    // Bits that never filled a byte are shown raw in the order they came.
    auto flush_bits = [&] {
        if (bits.empty())
            return;
        std::string s = "bits ";
        for (bool b : bits)
            s += b ? '1' : '0';
        emit(s);
        bits.clear();
    };
    for (size_t i = 0; i < slots.size(); ++i) {
        const PortSlot& s = slots[i];
        if (s.kind == PortSlotKind::reset) {
            flush_bits();
            emit(s.result ? "reset" : "reset (no answer)");
            // After an unanswered reset the bits have no known meaning, so they pile up raw until
            // the next reset, mode pulse or the end.
            next = s.result ? Next::opcode : Next::none;
            continue;
        }
        if (s.kind == PortSlotKind::mode) {
            flush_bits();
            size_t n = 1;
            while (i + 1 < slots.size() && slots[i + 1].kind == PortSlotKind::mode) {
                ++i;
                ++n;
            }
            emit("mode pulses " + std::to_string(n));
            next = Next::none;
            continue;
        }
        reading = next == Next::read;
        // In a read the bit is what was sampled; otherwise it is what the master sent, where
        // write0 is 0.
        bits.push_back(reading ? s.result : s.kind == PortSlotKind::write1_or_read);
        if (bits.size() < 8 || next == Next::none)
            continue;
        int value = 0;
        // The lowest bit comes first: 1,0,0,0,0,1,0,1 gives A1.
        for (size_t b = 0; b < 8; ++b)
            value |= bits[b] << b;
        bits.clear();
        switch (next) {
        case Next::opcode:
            emit("opcode " + hex(value));
            // The direction holds for all bytes up to the next reset or mode pulse.
            next = is_read_opcode(value) ? Next::read : Next::write;
            break;
        case Next::read: emit("read " + hex(value)); break;
        case Next::write: emit("write " + hex(value)); break;
        case Next::none: break;
        }
    }
    flush_bits();
    return out;
}

std::string describe_bus(const std::vector<PortAccess>& log, uint16_t base)
{
    return describe_port_slots(port_slots(log, base));
}

void select_lpt1(VirtualMachine& vm, PortDevice* device)
{
    vm.attach(1, lpt1_base, device);
    link().p_addr = 1;
    // These three addresses follow the data, status, control order that port_slots expects from
    // the base.
    link().OUT = lpt1_base;
    link().IN = static_cast<uint16_t>(lpt1_base + 1);
    link().IN_OUT = static_cast<uint16_t>(lpt1_base + 2);
}

RecordedLpt1::RecordedLpt1(PortDevice* device, Clock& clock)
{
    // The machine keeps a pointer, so the clock must outlive this record.
    vm.machine.clock = &clock;
    select_lpt1(vm, device);
}

}  // namespace qv::test
