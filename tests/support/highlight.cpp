/*
 * Scans the console for runs of one attribute and checks that the highlight bar covers one
 * operation cell. The check compares the run with the places and current labels of the operation
 * table, so it must see the same table the screen was drawn from.
 */
#include "support/highlight.h"

#include <cstring>

#include "screen/layout.h"

namespace qv::test {

std::vector<CellRun> attribute_runs(const Console& console, uint8_t attr)
{
    std::vector<CellRun> runs;
    for (int y = 1; y <= Console::height; ++y) {
        for (int x = 1; x <= Console::width; ++x) {
            if (console.at(x, y).attr != attr)
                continue;
            int start = x;
            while (x <= Console::width && console.at(x, y).attr == attr)
                ++x;
            // Here x is one past the run. The outer ++x skips that cell, which is already known to
            // have another attribute or to lie off the row.
            runs.push_back(CellRun{start, y, x - start});
        }
    }
    return runs;
}

std::string check_single_highlight(const Console& console)
{
    std::vector<CellRun> runs = attribute_runs(console, highlight_attribute);
    if (runs.size() > 1)
        return std::to_string(runs.size()) + " highlighted runs";
    if (runs.empty()) {
        for (int cell = 0; cell < op_count; ++cell)
            if (op_place[cell][0] != 0 && op_text[cell][0] == '\0')
                return {};  // the current cell may be a label not yet filled
        return "no highlighted cell";
    }
    const CellRun& r = runs[0];
    // Column, row and full label length must all agree, so a bar over half a label fails.
    for (int cell = 0; cell < op_count; ++cell)
        if (op_place[cell][0] == r.x && op_place[cell][1] == r.y &&
            static_cast<int>(std::strlen(op_text[cell])) == r.length)
            return {};
    return "highlight at " + std::to_string(r.x) + "," + std::to_string(r.y) + " is no operation cell";
}

}  // namespace qv::test
