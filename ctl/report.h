#pragma once
// Registers as the companion prints them: one line of text per register,
// or keys of one JSON object (numbers as numbers, units in the names).

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qv::ctl {

// "temp 25 °C 77.0 °F 19h 00011001b", or for the configuration register
// "config 0x4A done=0 thf=1 tlf=0 trb=0 pol=1 oneshot=0".
std::string register_line(int reg, int value);

// temp_c and temp_f (th_, tl_ likewise), or config and one key per flag.
void add_register(nlohmann::ordered_json& object, int reg, int value);

// The signed Celsius value of a temperature byte, and in Fahrenheit.
int celsius_of(int byte);
double fahrenheit_of(int byte);

}  // namespace qv::ctl
