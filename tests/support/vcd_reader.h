#pragma once
// A strict little reader of the VCD files the trace writes, for tests: it
// checks the structure as it goes and throws std::runtime_error naming what
// is wrong, and it keeps every change in file order.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

struct VcdChange {
    uint64_t t;
    std::string wire;  // the wire's name
    char level;        // '0', '1' or 'x'
};

struct VcdFile {
    std::string timescale;
    std::vector<std::string> wires;       // names in declaration order
    std::map<std::string, char> initial;  // $dumpvars at #0
    std::vector<VcdChange> changes;       // after $dumpvars, in file order
    uint64_t last_time = 0;               // the last time stamp

    bool has(std::string_view wire) const;
    // The level of `wire` once every change at or before `t` is applied.
    char level_at(std::string_view wire, uint64_t t) const;
};

VcdFile parse_vcd(std::string_view text);

}  // namespace qv::test
