#pragma once
// This machine's real parallel ports, found and opened through libieee1284,
// as devices to attach to LPT1..LPT3. Opening a port also claims it once and
// gives it back, so that a port the program cannot use is reported before
// the program starts; while the program runs, only the port in use is
// claimed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "machine/result.h"

namespace qv {

class ParportLib;

struct MachinePort {
    std::string name;   // the library's name, as hw:NAME takes it
    uint16_t base = 0;  // I/O base address, 0 when the port has none
};

// A port to attach: its device and the base address for the BIOS table.
// No device and base 0: no port.
struct OpenedPort {
    PortDevice* device = nullptr;
    uint16_t base = 0;
    std::string name;   // the library's, as hw:NAME names it (parport0)
};

// An error is one line naming the port, the cause and the fix, and then
// nothing is opened.
using OpenedPorts = Result<std::array<OpenedPort, 3>>;  // LPT1..LPT3
using OpenedNamed = Result<OpenedPort>;

class RealPorts {
public:
    explicit RealPorts(ParportLib& lib);
    ~RealPorts();  // releases and closes every port
    RealPorts(const RealPorts&) = delete;
    RealPorts& operator=(const RealPorts&) = delete;

    // The parallel ports this machine has, in the library's order.
    std::vector<MachinePort> machine_ports();
    // The first three of them, for LPT1 onwards; the rest are no port.
    OpenedPorts open_machine_ports();
    OpenedNamed open_named(std::string_view name);

    // The program has chosen the port whose device is `chosen`: claims it if
    // it is one of these real ports and releases every other.
    void select(const PortDevice* chosen);
    void release_all();  // idempotent; the ports stay open and claim again on use
    void close_all();    // idempotent; the ports then read as ports with nothing attached

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process's real ports, on libieee1284.
RealPorts& real_ports();

// "parport0 at 0x378, parport1 at 0x278", or "none".
std::string describe_ports(const std::vector<MachinePort>& ports);

}  // namespace qv
