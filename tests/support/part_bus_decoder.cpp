/*
 * Replays the level changes of one port's three wires in trace order and collects the bytes sent
 * while reset is high.
 */
#include "support/part_bus_decoder.h"

#include <map>

namespace qv::test {

std::vector<PartTransaction> decode_part_bus(const VcdFile& f, const std::string& port)
{
    const std::string reset = port + "_part_reset", clock = port + "_part_clock", data = port + "_part_data";
    std::map<std::string, char> level = f.initial;
    std::vector<PartTransaction> out;
    int byte = 0, bits = 0;
    bool open = false;

    for (const VcdChange& c : f.changes) {
        // A wire with no initial level starts as a zero character, so its first change to '1' is
        // not taken for a rising clock.
        char before = level[c.wire];
        level[c.wire] = c.level;
        if (c.wire == reset && c.level != before) {
            if (c.level == '1') {
                open = true;
                out.push_back({});
                byte = bits = 0;
            } else if (open) {
                out.back().extra_bits = bits;
                open = false;
            }
        } else if (open && c.wire == clock && before == '0' && c.level == '1') {
            // The first bit is the lowest: 1,0,0,1,1,0,0,0 gives 0x19.
            byte |= (level[data] == '1') << bits;
            if (++bits == 8) {
                out.back().bytes.push_back(byte);
                byte = bits = 0;
            }
        }
    }
    return out;
}

}  // namespace qv::test
