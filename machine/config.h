#pragma once
// What the user attaches to LPT1..LPT3, read from QV7734_PORTS.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "machine/result.h"

namespace qv {

enum class PortKind {
    none,     // the port does not exist: its BIOS table entry is 0
    empty,    // the port exists with nothing attached
    adapter,  // the simulated port adapter with no part in it
    sim,      // the simulated adapter with a simulated part
    hw,       // a real port of this machine, by name
    gpio,     // the software adapter on three lines of a GPIO chip
};

// Which lines of a GPIO chip go to the part's DQ, CLK and RST.
struct GpioWiring {
    std::string chip;   // as in /dev, gpiochip0
    unsigned dq = 0, clk = 0, rst = 0;
    friend bool operator==(const GpioWiring&, const GpioWiring&) = default;
};

struct PortEntry {
    PortKind kind = PortKind::none;
    std::string hw_name;  // for hw
    GpioWiring gpio{};    // for gpio
    friend bool operator==(const PortEntry&, const PortEntry&) = default;
};

struct PortsConfig {
    bool all_hw = false;  // "hw": this machine's real ports, in order
    std::array<PortEntry, 3> lpt{};
    friend bool operator==(const PortsConfig&, const PortsConfig&) = default;
};

inline constexpr const char* default_ports = "sim,empty,none";

// Parses a value of QV7734_PORTS (null: the default). An error names the
// variable and what it accepts.
Result<PortsConfig> parse_ports(const char* text);

}  // namespace qv
