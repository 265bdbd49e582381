#include "support/highlight.h"

#include <cstring>

#include "screen/layout.h"

namespace qv::test {

std::vector<Run> highlighted_runs(const Console& c)
{
    std::vector<Run> runs;
    for (int y = 1; y <= Console::height; ++y)
        for (int x = 1; x <= Console::width; ++x) {
            if (c.at(x, y).attr != highlight_attribute)
                continue;
            if (x > 1 && c.at(x - 1, y).attr == highlight_attribute)
                continue;
            int len = 0;
            while (x + len <= Console::width && c.at(x + len, y).attr == highlight_attribute)
                ++len;
            runs.push_back(Run{x, y, len});
        }
    return runs;
}

std::string check_single_highlight(const Console& console)
{
    std::vector<Run> runs = highlighted_runs(console);
    if (runs.size() > 1)
        return std::to_string(runs.size()) + " highlighted runs";
    if (runs.empty()) {
        for (int cell = 0; cell < op_count; ++cell)
            if (op_place[cell][0] != 0 && op_text[cell][0] == '\0')
                return {};  // the current cell may be a label not yet filled
        return "no highlighted cell";
    }
    const Run& r = runs[0];
    for (int cell = 0; cell < op_count; ++cell)
        if (op_place[cell][0] == r.x && op_place[cell][1] == r.y &&
            static_cast<int>(std::strlen(op_text[cell])) == r.length)
            return {};
    return "highlight at " + std::to_string(r.x) + "," + std::to_string(r.y) + " is no operation cell";
}

}  // namespace qv::test
