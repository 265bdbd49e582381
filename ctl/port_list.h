#pragma once
// --port: one port (1..3), a list of them (1,3) or all, the ports the BIOS
// table has, which only the bench can tell.

#include <string>
#include <vector>

#include "machine/result.h"

namespace qv::ctl {

struct PortList {
    std::vector<int> ports;   // in the order given, each once
    bool all = false;
};

// Says what is wrong without repeating `text`, which the caller shows.
Result<PortList> parse_port_list(const std::string& text);

// The ports `list` names on the bench now open: for all, those the BIOS
// table has (none when it has none).
std::vector<int> ports_of(const PortList& list);

}  // namespace qv::ctl
