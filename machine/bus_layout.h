#pragma once
// The one home of what travels between the program and the part: the
// register selectors and their opcodes, the commands, the configuration
// bits, and the line values of the parallel port that carry each time slot.

#include <array>
#include <cstdint>

namespace qv {

// ---- register selectors ----
enum RegisterSelector : int { reg_th = 0, reg_tl = 1, reg_config = 2, reg_temp = 3 };

// Read opcode of each selector, indexed by selector.
inline constexpr std::array<int, 4> read_opcodes = {0xA1, 0xA2, 0xAC, 0xAA};
// Write opcode of each writable selector (the temperature is not written).
inline constexpr std::array<int, 3> write_opcodes = {0x01, 0x02, 0x0C};

// ---- commands: nothing follows them but the closing reset ----
inline constexpr int op_start = 0xEE;          // begin conversions
inline constexpr int op_stop = 0x22;           // end continuous conversion
inline constexpr int op_config_done = 0xAF;    // sent after every configuration change

// The longest a temperature conversion takes.
inline constexpr uint64_t conversion_us = 750'000;

// ---- configuration register ----
inline constexpr uint8_t cfg_done = 0x80;      // a conversion has completed
inline constexpr uint8_t cfg_fixed_one = 0x40; // always reads 1 on a live part
inline constexpr uint8_t cfg_fixed_zero = 0x20;  // always reads 0 on a live part
inline constexpr uint8_t cfg_thf = 0x10;       // temperature reached TH
inline constexpr uint8_t cfg_tlf = 0x08;       // temperature fell to TL
inline constexpr uint8_t cfg_trb = 0x04;       // power-up mode
inline constexpr uint8_t cfg_pol = 0x02;       // thermostat output active high
inline constexpr uint8_t cfg_oneshot = 0x01;   // START makes one conversion only

// A live part shows bit 6 set and bit 5 clear.
inline constexpr uint8_t link_mask = cfg_fixed_one | cfg_fixed_zero;
inline constexpr uint8_t link_pattern = cfg_fixed_one;

// ---- parallel-port lines of the adapter ----
inline constexpr uint8_t data_reset = 0xFD;    // D1 low: reset slot
inline constexpr uint8_t data_write0 = 0xFE;   // D0 low: write-0 slot; also the read sample
inline constexpr uint8_t data_idle = 0xFF;     // none low: write-1 or read slot
inline constexpr uint8_t data_mode = 0x7F;     // D7 low: mode pulse
inline constexpr uint8_t data_line_reset = 0x02;
inline constexpr uint8_t data_line_write0 = 0x01;
inline constexpr uint8_t data_line_mode = 0x80;

inline constexpr uint8_t control_rest = 4;     // initialise high, auto-feed released
inline constexpr uint8_t control_strobe = 6;   // auto-feed asserted: the strobe
inline constexpr uint8_t control_strobe_bit = 0x02;

inline constexpr uint8_t status_line = 0x10;   // select: handshake and bit read

inline constexpr int mode_train_pulses = 18;

}  // namespace qv
