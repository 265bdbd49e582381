/*
 * Renders a console's character cells as one SVG string. The picture starts as a black sheet; then
 * each row is scanned twice by the same run finder, first grouping cells by background colour,
 * then by foreground. Cell columns and rows count from 1 and are turned into pixels with the fixed
 * cell size. Nothing is kept between calls.
 */
#include "support/console_svg.h"

#include <cstdio>

#include "machine/terminal/cp437.h"

namespace qv::test {
namespace {

// Cell size in pixels; the font is sized so that box and block glyphs of
// one row meet those of the next.
constexpr int cell_w = 10;
constexpr int cell_h = 19;
constexpr double font_px = 16.6;  // DejaVu Sans Mono then advances exactly one cell
// SVG places text by its baseline, so this is added to the top of the row.
constexpr int baseline = 15;

int foreground(uint8_t attr) { return attr & 0x0F; }
// Drops bit 7, so 0x9F and 0x1F both give background 1.
int background(uint8_t attr) { return (attr >> 4) & 0x07; }

// Quotes can stay as they are because the result is used only as element content, not inside an
// attribute.
void append_xml(std::string& out, uint8_t byte)
{
    switch (byte) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    default: break;
    }
    Utf8 u = utf8_encode(cp437_to_unicode(byte));
    out.append(reinterpret_cast<const char*>(u.bytes.data()), u.size);
}

std::string font_size()
{
    char b[16];
    std::snprintf(b, sizeof b, "%.1f", font_px);
    return b;
}

bool blank(uint8_t byte)
{
    return byte == ' ' || byte == 0x00 || byte == 0xFF;
}

// Runs of cells in row `y` that share `key(attr)`, as [start, end) columns.
template <typename Key, typename Emit>
void runs(const Console& c, int y, Key key, Emit emit)
{
    // The inner loop takes at least the cell that gave `k`, so the scan always moves on. A run
    // reaching the right edge ends at width + 1.
    int x = 1;
    while (x <= Console::width) {
        int k = key(c.at(x, y).attr);
        int start = x;
        while (x <= Console::width && key(c.at(x, y).attr) == k)
            ++x;
        emit(start, x, k);
    }
}

}  // namespace

const char* const pc_palette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

std::string console_svg(const Console& c)
{
    const int w = Console::width * cell_w;
    const int h = Console::height * cell_h;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
                      std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
                      "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"" +
                      font_size() + "\">\n";
    out += "<rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"" +
           pc_palette[0] + "\"/>\n";
    for (int y = 1; y <= Console::height; ++y) {
        const int top = (y - 1) * cell_h;
        // SVG paints in document order: backgrounds must come before the row's text or they would
        // cover it.
        runs(c, y, background, [&](int start, int end, int colour) {
            if (colour == 0)
                return;
            out += "<rect x=\"" + std::to_string((start - 1) * cell_w) + "\" y=\"" + std::to_string(top) +
                   "\" width=\"" + std::to_string((end - start) * cell_w) + "\" height=\"" +
                   std::to_string(cell_h) + "\" fill=\"" + pc_palette[colour] + "\"/>\n";
        });
        runs(c, y, foreground, [&](int start, int end, int colour) {
            // Blanks at the ends of a run show nothing of their foreground.
            while (start < end && blank(c.at(start, y).ch))
                ++start;
            // A run [1, 11) holding "ab" in columns 3 and 4 shrinks to [3, 5), giving x 20 and
            // length 20; an all-blank run shrinks to nothing.
            while (end > start && blank(c.at(end - 1, y).ch))
                --end;
            if (start == end)
                return;
            std::string text;
            for (int x = start; x < end; ++x)
                append_xml(text, c.at(x, y).ch);
            // textLength holds the run to its columns even if a fallback font has another advance;
            // without xml:space, inner spaces would collapse.
            out += "<text x=\"" + std::to_string((start - 1) * cell_w) + "\" y=\"" + std::to_string(top + baseline) +
                   "\" textLength=\"" + std::to_string((end - start) * cell_w) +
                   "\" lengthAdjust=\"spacingAndGlyphs\" xml:space=\"preserve\" fill=\"" + pc_palette[colour] +
                   "\">" + text + "</text>\n";
        });
    }
    out += "</svg>\n";
    return out;
}

}  // namespace qv::test
