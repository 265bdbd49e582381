#pragma once
// An adapter whose answers a test writes down: it keeps the handshake of a
// real adapter with no time of its own (the first status read after a
// strobe sees the line low, the next one sees the slot done), answers resets as
// scripted, and serves each register read the next value of a script.
// A register read beyond the script fails the test.

#include <cstdint>
#include <deque>

#include "machine/backend.h"

namespace qv::test {

class ScriptedAdapter final : public PortDevice {
public:
    std::deque<bool> resets;           // answers to the coming resets; answered when empty
    std::deque<uint8_t> reads;         // values of the coming register reads
    int strobes = 0;
    int mode_pulses = 0;

    uint8_t read(PortReg reg) override;
    void write(PortReg reg, uint8_t value) override;

private:
    void strobe();
    void end_of_slot();

    uint8_t data_ = 0xFF;
    uint8_t control_ = 0x0C;
    bool busy_ = false;
    bool taken_ = false;
    bool held_ = false;        // an unanswered reset: never released
    bool bit_slot_ = false;
    bool bit_ = true;
    bool answered_ = false;    // a transaction is open
    int bits_ = 0;
    uint8_t opcode_ = 0;
    bool reading_ = false;
    uint8_t value_ = 0;
    uint8_t kind_ = 0xFF;
};

}  // namespace qv::test
