#pragma once
// The power-up state of a simulated part, as QV7734_SIM gives it:
// comma-separated key=value items, every key optional.

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/text.h"

namespace qv {

struct SimSettings {
    double temp = 21.0;        // ambient, C
    int th = 25;               // C
    int tl = 18;               // C
    uint8_t config = 0x02;     // POL set
    bool thermostat = false;   // mode=thermostat
    bool drift = false;        // ambient wanders slowly
    bool heater = false;       // a heater on the thermostat output
    double noise = 0.0;        // chance that a read slot gives the wrong bit
    uint64_t seed = 1;
    friend bool operator==(const SimSettings&, const SimSettings&) = default;
};

struct SimSettingsResult {
    SimSettings settings;
    std::string error;   // one line, empty when the text was good
    bool ok() const { return error.empty(); }
};

// A null or empty text gives the defaults.
SimSettingsResult parse_sim_settings(const char* text);

// Numbers as the settings and the control pipe take them, read the same
// in any locale; blanks around a text do not count (machine/text.h).
bool parse_number(std::string_view text, double& out);
bool parse_integer(std::string_view text, long long& out);   // decimal, or 0x.. hexadecimal

}  // namespace qv
