#pragma once
// --port: one port (1..3), a list of them (1,3) or all, the ports the BIOS
// table has, which only the bench can tell (ports_of, session/bench_run.h).

#include <string>
#include <vector>

#include "machine/result.h"

namespace qv::ctl {

struct PortList {
    std::vector<int> ports;   // in the order given, each once
    bool all = false;
    friend bool operator==(const PortList&, const PortList&) = default;
};

// Says what is wrong without repeating `text`, which the caller shows.
Result<PortList> parse_port_list(const std::string& text);

// The list as --port takes it: "1,3" or "all".
std::string port_list_text(const PortList& list);

}  // namespace qv::ctl
