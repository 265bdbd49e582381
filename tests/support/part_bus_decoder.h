#pragma once
// Reads a simulated part's own bus back from a trace: each transaction is
// the time its reset line is high, and its bits are the data line at each
// rising clock edge, grouped into bytes least significant bit first.

#include <string>
#include <vector>

#include "support/vcd_reader.h"

namespace qv::test {

struct PartTransaction {
    std::vector<int> bytes;
    int extra_bits = 0;  // bits past the last whole byte
};

std::vector<PartTransaction> decode_part_bus(const VcdFile& f, const std::string& port);

}  // namespace qv::test
