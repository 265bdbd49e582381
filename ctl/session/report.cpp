/*
 * Formats a register value as a text line or as JSON keys. Both forms spread the configuration
 * register over config_flags and pass every other register through the same two temperature
 * conversions, so text and JSON agree.
 */
#include "ctl/session/report.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "ctl/session/part_access.h"
#include "link/device.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
// Two's complement, for a byte of 0 to 255: 0x19 gives 25, 0xC9 (201) gives 201 - 256 = -55.
int celsius_of(int byte)
{
    return byte < 128 ? byte : byte - 256;
}

double fahrenheit_of(int byte)
{
    return static_cast<double>(celsius_of(byte)) * 9.0 / 5.0 + 32.0;
}

std::string register_line(int reg, int value)
{
    char line[96];
    if (reg == reg_config) {
        int n = std::snprintf(line, sizeof line, "config 0x%02X", value);
        // n is the length so far, so each flag overwrites the previous terminator.
        for (const ConfigFlag& f : config_flags)
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %s=%d", f.name, (value & f.mask) ? 1 : 0);
        return line;
    }
    char bits[10];
    int_to_8(value, bits);
    std::snprintf(line, sizeof line, "%s %d °C %.1f °F 0x%02X %sb", register_names[reg], celsius_of(value),
                  fahrenheit_of(value), value, bits);
    return line;
}

void add_register(nlohmann::ordered_json& object, int reg, int value)
{
    if (reg == reg_config) {
        object["config"] = value;
        for (const ConfigFlag& f : config_flags)
            object[f.name] = (value & f.mask) ? 1 : 0;
        return;
    }
    // The selector is used as an index, so it must match the order of register_names.
    const std::string name = register_names[reg];
    object[name + "_c"] = celsius_of(value);
    object[name + "_f"] = fahrenheit_of(value);
}

}  // namespace qv::ctl
