#pragma once
// What the link keeps between calls, in one place: the selected port and
// its three I/O addresses, the deadline of the slot under way, and which
// registers have been read since the link was found. Exactly one link is
// current, as one machine is; the names the slots and registers use are its
// members (`link().OUT`), so the code reads as the steps of the bus.

#include <array>
#include <cstdint>

#include "machine/bus_layout.h"

namespace qv {

struct LinkState {
    int p_addr = 0;         // selected port 1..3, 0 while none is chosen
    uint16_t OUT = 0;       // data register of the selected port
    uint16_t IN = 0;        // status register, OUT + 1
    uint16_t IN_OUT = 0;    // control register, OUT + 2
    uint32_t M = 0;         // deadline of the slot or pulse under way, in BIOS ticks (the slot's own)
    std::array<bool, reg_temp + 1> known{};  // set by a filtered read the part answered

    bool operator==(const LinkState&) const = default;
};

// The current link.
LinkState& link();

// A link as at power-on is current for the lifetime of the scope: no port
// chosen, no register known. The link before it is current again at the
// end of the scope, as it was.
class LinkScope {
public:
    LinkScope();
    ~LinkScope();
    LinkScope(const LinkScope&) = delete;
    LinkScope& operator=(const LinkScope&) = delete;

private:
    LinkState own_;
    LinkState* previous_;
};

}  // namespace qv
