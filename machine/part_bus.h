#pragma once
// What a simulated part shows of itself to a trace: the lines of its own
// three-wire bus and the mode it is in.

#include <cstdint>

namespace qv {

class PartBusObserver {
public:
    virtual ~PartBusObserver() = default;
    // Called whenever one of the part's lines changes; levels as on the wire.
    virtual void on_part_bus(uint64_t t_us, bool reset, bool clock, bool data) = 0;
    // Called when the part enters (true) or leaves (false) thermostat mode.
    virtual void on_part_mode(uint64_t t_us, bool thermostat) = 0;
};

}  // namespace qv
