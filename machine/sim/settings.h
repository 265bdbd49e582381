#pragma once
// The power-up state of a simulated part, as QV7734_SIM gives it:
// comma-separated key=value items, every key optional.

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/result.h"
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
    // handshake=strict: the adapter releases its handshake on time, whether
    // or not the program looked (a descheduled program misses it); by
    // default it holds it until the program has read the line once.
    bool strict_handshake = false;
    friend bool operator==(const SimSettings&, const SimSettings&) = default;
};

// A null or empty text gives the defaults.
Result<SimSettings> parse_sim_settings(const char* text);

// Numbers as the settings and the control pipe take them, read the same
// in any locale; blanks around a text do not count (machine/text.h).
// Nothing when the text is no such number.
std::optional<double> parse_number(std::string_view text);
std::optional<long long> parse_integer(std::string_view text);   // decimal, or 0x.. hexadecimal

}  // namespace qv
