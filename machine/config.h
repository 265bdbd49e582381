#pragma once
// What the user attaches to LPT1..LPT3, read from QV7734_PORTS.

#include <array>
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
};

struct PortEntry {
    PortKind kind = PortKind::none;
    std::string hw_name;  // for hw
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
