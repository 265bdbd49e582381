/*
 * Plays the adapter's side of the port handshake as a state machine that moves on register
 * accesses alone. A rising strobe bit latches the data byte as the slot's kind, the second status
 * read after it runs end_of_slot, and later status reads show the outcome until the next strobe.
 * The scripted queues are consumed in end_of_slot.
 */
#include "support/scripted_adapter.h"

#include <gtest/gtest.h>

#include "machine/bus_layout.h"

namespace qv::test {

uint8_t ScriptedAdapter::read(PortReg reg)
{
    switch (reg) {
    case PortReg::data: return data_;
    case PortReg::control: return control_;
    case PortReg::status: break;
    }
    if (busy_) {
        if (!taken_) {
            taken_ = true;   // the first look sees the slot taken, the next one sees it done
            return 0x6F;
        }
        end_of_slot();
    }
    bool high = !held_;
    // The slot's bit shows only while the data register holds data_write0; with another value the
    // line reads high unless a reset went unanswered.
    if (high && bit_slot_ && data_ == data_write0)
        high = bit_;
    return static_cast<uint8_t>(0x6F | (high ? status_line : 0));
}

void ScriptedAdapter::write(PortReg reg, uint8_t value)
{
    if (reg == PortReg::data) {
        data_ = value;
    } else if (reg == PortReg::control) {
        const bool edge = !(control_ & control_strobe_bit) && (value & control_strobe_bit);
        control_ = value;
        if (edge)
            strobe();
    }
}

void ScriptedAdapter::strobe()
{
    ++strobes;
    kind_ = data_;
    busy_ = true;
    taken_ = false;
    held_ = false;
    bit_slot_ = false;
}

void ScriptedAdapter::end_of_slot()
{
    busy_ = false;
    if (!(kind_ & data_line_reset)) {
        bool answer = true;
        if (!resets.empty()) {
            answer = resets.front();
            resets.pop_front();
        }
        // An unanswered reset leaves answered_ false, so the slots after it are not counted and
        // take nothing from reads.
        held_ = !answer;
        answered_ = answer;
        bits_ = 0;
        opcode_ = 0;
        reading_ = false;
        return;
    }
    if (kind_ == data_mode) {
        ++mode_pulses;
        answered_ = false;
        return;
    }
    bit_slot_ = true;
    const bool one = (kind_ & data_line_write0) != 0;
    bit_ = one;
    if (!answered_)
        return;
    if (bits_ < 8) {
        // Bits arrive lowest first: slots 1,0,0,0,0,1,0,1 build 0xA1.
        opcode_ = static_cast<uint8_t>(opcode_ | (one ? 1 : 0) << bits_);
        if (++bits_ == 8) {
            for (int op : read_opcodes)
                reading_ = reading_ || op == opcode_;
            if (reading_) {
                if (reads.empty()) {
                    ADD_FAILURE() << "register read (opcode " << std::hex << int{opcode_} << ") beyond the script";
                    value_ = 0xFF;
                } else {
                    value_ = reads.front();
                    reads.pop_front();
                }
            }
        }
        return;
    }
    // The eight slots after a read opcode serve value_ lowest bit first: bits_ 8 picks bit 0,
    // bits_ 15 picks bit 7.
    if (reading_ && bits_ < 16)
        bit_ = (value_ >> (bits_ - 8)) & 1;
    ++bits_;
}

}  // namespace qv::test
