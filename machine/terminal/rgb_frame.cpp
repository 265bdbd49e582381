/*
 * Builds terminal output as strings for the caller to send: one function draws console cells, the
 * other blanks the window around them. Both take cursor moves from the caller's function and end
 * non-empty output by resetting attributes.
 */
#include "machine/terminal/rgb_frame.h"

#include <cstdio>

#include "machine/terminal/colours.h"
#include "machine/terminal/cp437.h"

namespace qv {
namespace {

std::string sgr(uint8_t attr)
{
    Rgb fg = vga_rgb(attr & 0x0F);
    // The background has three bits because bit 7 is blink: 0x9E gives foreground 14, background 1
    // and blink.
    Rgb bg = vga_rgb((attr >> 4) & 0x07);
    char out[64];
    std::snprintf(out, sizeof out, "\x1b[0%s;38;2;%d;%d;%d;48;2;%d;%d;%dm", (attr & 0x80) ? ";5" : "", fg.r, fg.g,
                  fg.b, bg.r, bg.g, bg.b);
    return out;
}

}  // namespace

std::string rgb_frame(std::span<const Cell> cells, std::span<const Cell> shown,
                      const std::function<std::string(int row, int column)>& move, int left_out)
{
    std::string out;
    int at = -1;        // the cell the cursor stands on, -1 unknown
    int attr = -1;      // the attribute in force, -1 unknown
    for (size_t i = 0; i < cells.size(); ++i) {
        int index = static_cast<int>(i);
        // A non-empty `shown` must be at least as long as `cells`, since it is indexed alike.
        if ((!shown.empty() && shown[i] == cells[i]) || index / Console::width == left_out)
            continue;
        // Column 0 gets a move even right after column 79, as a terminal may not have wrapped its
        // cursor yet.
        if (at != index || index % Console::width == 0)
            out += move(index / Console::width, index % Console::width);
        if (cells[i].attr != attr) {
            attr = cells[i].attr;
            out += sgr(cells[i].attr);
        }
        Utf8 glyph = utf8_encode(cp437_to_unicode(cells[i].ch));
        out.append(reinterpret_cast<const char*>(glyph.bytes.data()), glyph.size);
        at = index + 1;
    }
    if (!out.empty())
        out += "\x1b[0m";
    return out;
}

std::string rgb_outside(int columns, int lines, int rows,
                        const std::function<std::string(int row, int column)>& move)
{
    std::string out;
    for (int row = 0; row < lines; ++row) {
        // Rows beside the console are blanked from column 80, rows below it from column 0.
        const int from = row < rows ? Console::width : 0;
        if (from >= columns)
            continue;
        out += move(row, from);
        out.append(static_cast<size_t>(columns - from), ' ');
    }
    if (out.empty())
        return out;
    return "\x1b[0;38;2;170;170;170;48;2;0;0;0m" + out + "\x1b[0m";
}

}  // namespace qv
