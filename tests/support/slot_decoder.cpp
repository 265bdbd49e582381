/*
 * Rebuilds adapter traffic from a recorded trace in two passes. decode_slots replays the level
 * changes in file order and cuts them into slots at each rising strobe; decode_transactions then
 * groups those slots into resets, mode pulse runs and bytes, taking the first byte of a group as
 * the opcode that decides how the later ones are read.
 */
#include "support/slot_decoder.h"

#include <cstdio>
#include <map>

namespace qv::test {
namespace {

std::string hex2(int v)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

}  // namespace

std::vector<DecodedSlot> decode_slots(const VcdFile& f, const std::string& port)
{
    const std::string d0 = port + "_D0", d1 = port + "_D1", d7 = port + "_D7";
    const std::string strobe = port + "_strobe", select = port + "_select";
    std::map<std::string, char> level = f.initial;
    std::vector<DecodedSlot> slots;

    // Runs before a new slot is added and once more after the last change, because a slot's sample
    // is the level select still has when the slot ends. An x level gives -1.
    auto close_last = [&] {
        if (slots.empty())
            return;
        char s = level[select];
        slots.back().sample = s == '1' ? 1 : s == '0' ? 0 : -1;
    };

    for (const VcdChange& c : f.changes) {
        char before = level[c.wire];
        level[c.wire] = c.level;
        // A rise from x counts as a strobe too, while the handshake below needs a definite 0
        // before the 1.
        if (c.wire == strobe && before != '1' && c.level == '1') {
            close_last();
            // The order of the tests matters: D1 low means a reset whatever D0 and D7 show, and D0
            // is looked at before D7.
            LineSlot kind = level[d1] == '0'   ? LineSlot::reset
                            : level[d0] == '0' ? LineSlot::write0
                            : level[d7] == '0' ? LineSlot::mode_pulse
                                               : LineSlot::write1;
            slots.push_back({c.t, kind, false, -1});
        } else if (c.wire == select && !slots.empty() && before == '0' && c.level == '1') {
            // The line may already be low from the bit of the slot before.
            slots.back().handshake = true;
        }
    }
    close_last();
    return slots;
}

std::vector<std::string> decode_transactions(const std::vector<DecodedSlot>& slots)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < slots.size()) {
        const DecodedSlot& s = slots[i];
        if (s.kind == LineSlot::reset) {
            out.push_back(s.handshake ? "reset" : "reset (no answer)");
            ++i;
            continue;
        }
        if (s.kind == LineSlot::mode_pulse) {
            size_t n = 0;
            while (i < slots.size() && slots[i].kind == LineSlot::mode_pulse)
                ++n, ++i;
            out.push_back("mode pulses " + std::to_string(n));
            continue;
        }
        // Bytes up to the next reset or mode pulse, the first one the opcode.
        size_t end = i;
        while (end < slots.size() && (slots[end].kind == LineSlot::write0 || slots[end].kind == LineSlot::write1))
            ++end;
        bool first = true, reading = false;
        // The inner loop moves i, so each pass uses up eight slots: 19 slots give two bytes and
        // leave a tail of 3.
        while (end - i >= 8) {
            int written = 0, read = 0;
            // Both readings are gathered lowest bit first, since the slot kinds carry a written
            // byte and the samples a read one. An unknown sample counts as 0.
            for (int bit = 0; bit < 8; ++bit, ++i) {
                written |= (slots[i].kind == LineSlot::write1) << bit;
                read |= (slots[i].sample == 1) << bit;
            }
            if (first)
                out.push_back("opcode " + hex2(written));
            else
                out.push_back(reading ? "read " + hex2(read) : "write " + hex2(written));
            // Only the first byte can switch to reading: 0xA1 & 0xF0 is 0xA0, so the bytes after
            // it are reported from the samples.
            reading = reading || (first && (written & 0xF0) == 0xA0);
            first = false;
        }
        if (i < end) {
            out.push_back("slots " + std::to_string(end - i));
            i = end;
        }
    }
    return out;
}

}  // namespace qv::test
