#pragma once
// Registers as the companion prints them: one line of text per register,
// or keys of one JSON object (numbers as numbers, units in the names).

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "machine/bus_layout.h"

namespace qv::ctl {

// The configuration register's flags, by name, in the order they are shown.
struct ConfigFlag {
    const char* name;
    uint8_t mask;
};
inline constexpr std::array<ConfigFlag, 6> config_flags = {{
    {"done", cfg_done}, {"thf", cfg_thf}, {"tlf", cfg_tlf},
    {"trb", cfg_trb}, {"pol", cfg_pol}, {"oneshot", cfg_oneshot},
}};

// "temp 25 °C 77.0 °F 0x19 00011001b", or for the configuration register
// "config 0x4A done=0 thf=1 tlf=0 trb=0 pol=1 oneshot=0".
std::string register_line(int reg, int value);

// temp_c and temp_f (th_, tl_ likewise), or config and one key per flag.
void add_register(nlohmann::ordered_json& object, int reg, int value);

// The signed Celsius value of a temperature byte, and in Fahrenheit.
int celsius_of(int byte);
double fahrenheit_of(int byte);

}  // namespace qv::ctl
