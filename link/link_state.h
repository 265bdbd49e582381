#pragma once
// What the link keeps between calls, in one place: the selected port and
// its three I/O addresses, the deadline of the slot under way, and which
// registers have been read since the link was found. The program has one
// link; the names the slots and registers use are its members, so the code
// reads as the steps of the bus.

#include <array>
#include <cstdint>

#include "machine/bus_layout.h"

namespace qv {

struct LinkState {
    int p_addr = 0;         // selected port 1..3, 0 while none is chosen
    uint16_t OUT = 0;       // data register of the selected port
    uint16_t IN = 0;        // status register, OUT + 1
    uint16_t IN_OUT = 0;    // control register, OUT + 2
    uint32_t M = 0;         // deadline of the slot or pulse under way, in BIOS ticks
    std::array<bool, reg_temp + 1> known{};  // set by a filtered read the part answered

    bool operator==(const LinkState&) const = default;
};

// The program's link.
extern LinkState link_state;

inline int& p_addr = link_state.p_addr;
inline uint16_t& OUT = link_state.OUT;
inline uint16_t& IN = link_state.IN;
inline uint16_t& IN_OUT = link_state.IN_OUT;
inline uint32_t& M = link_state.M;

// A link as at power-on for the lifetime of the scope: no port chosen, no
// register known. The link before it comes back at the end of the scope.
class LinkScope {
public:
    LinkScope();
    ~LinkScope();
    LinkScope(const LinkScope&) = delete;
    LinkScope& operator=(const LinkScope&) = delete;

private:
    LinkState saved_;
};

}  // namespace qv
