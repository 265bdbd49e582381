#pragma once
// What the companion asks of the part, made only of the link layer's
// transactions: the link check without the mode pulse train (a command
// must never switch a part out of its thermostat mode), registers read
// until two reads agree, and register changes confirmed by reading back.

#include <array>
#include <functional>
#include <optional>

namespace qv::ctl {

inline constexpr std::array<const char*, 4> register_names = {"th", "tl", "config", "temp"};

// The part answers the link check on the selected port (one of two tries).
bool part_answers();

// Register `reg` (a register selector), read until two reads in a row
// agree and the part answered both; nothing when that does not happen.
std::optional<int> read_agreed(int reg);

// The configuration register, read as above, that also shows a live part.
std::optional<int> read_config();

// Writes a set point and waits for the part to store it, as the screen's
// set-point change does; the value read back after the wait, if it settles.
std::optional<int> write_set_point(int reg, int byte);

// Writes the configuration register (the changed bits, THF and TLF as 1
// unless they are to be cleared), waits, sends the closing command of a
// configuration change and reads the register back.
std::optional<int> write_config(int written);

// A command that nothing follows but the closing reset (START, STOP).
void send_command(int opcode);

// START, then the configuration read through `read_config` until DONE
// shows the conversion done, at most 1.5 s.
enum class Conversion { done, timed_out, stopped };
Conversion start_and_wait(const std::function<std::optional<int>()>& read_config);

// The pause the screen makes between a register write and its read-back.
inline constexpr unsigned store_wait_ms = 200;

}  // namespace qv::ctl
