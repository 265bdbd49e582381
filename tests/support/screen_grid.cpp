/*
 * Compares a region of the console with a grid written as text, and writes a region back as such
 * text. parse_grid checks the region and turns the text into cells by way of split_lines and
 * parse_row; render_grid goes the other way with the same escapes and {id:...} runs.
 * screen_matches compares the two sets of cells in the same row by row order and, on a mismatch,
 * builds a report that ends in a grid to paste. A badly formed grid fails both screen_matches and
 * screen_differs.
 */
#include "support/screen_grid.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <sstream>

#include "machine/terminal/cp437.h"

namespace qv::test {
namespace {

constexpr size_t shown_cell_limit = 8;

// Both edges belong to the region, so columns 1 to 80 are 80 wide.
int width_of(const Region& r) { return r.right - r.left + 1; }
int height_of(const Region& r) { return r.bottom - r.top + 1; }

std::string hex2(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
    return b;
}

// One code point from `s` at `i`, advancing `i`; invalid UTF-8 gives nullopt.
std::optional<char32_t> next_code_point(std::string_view s, size_t& i)
{
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    // The lead byte tells how many bytes follow, from none for ASCII to three; -1 marks a byte
    // that can't start a sequence, such as a stray continuation byte.
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size())
        return std::nullopt;
    // The mask keeps the payload of the lead byte, and each later byte adds six bits. E2 94 80
    // starts as 0x2, becomes 0x94 and ends as 0x2500.
    char32_t c = extra == 0 ? b0 : (b0 & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        uint8_t b = byte(i + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    // The position moves only once the whole sequence has proved good.
    i += static_cast<size_t>(extra) + 1;
    return c;
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The test is <= so that the piece after the last newline is taken too, even when it is empty.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // A raw string usually opens with a newline and ends with one, so one empty first line and all
    // blank last lines are dropped. Blank screen rows survive because they still carry their
    // closing '|'.
    if (!lines.empty() && lines.front().empty())
        lines.erase(lines.begin());
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string_view::npos)
        lines.pop_back();
    return lines;
}

struct Parsed {
    std::vector<Cell> cells;  // row by row
    std::string error;        // empty when the grid is well formed
};

// Parses one row into `out`; returns an error text or "".
std::string parse_row(std::string_view line, int width, const Legend& legend, uint8_t base,
                      std::vector<Cell>& out)
{
    size_t i = 0;
    int count = 0;
    bool in_run = false;
    uint8_t attr = base;
    // The column counts cells from the left of the region, so escapes, run marks and multi-byte
    // characters do not shift it.
    auto fail = [&](const std::string& why) { return "column " + std::to_string(count + 1) + ": " + why; };
    while (true) {
        // A good row returns at its closing '|', so reaching the end of the text is an error in
        // each case.
        if (i >= line.size()) {
            if (in_run)
                return fail("a {id:...} run is not closed");
            return count < width ? fail("row is " + std::to_string(count) + " cells wide, a final '|' counted; it must be " +
                                        std::to_string(width) + " cells, then '|'")
                                 : fail("row has no closing '|'");
        }
        char c = line[i];
        // A '|' is the closing mark only at full width and outside a run; earlier it is an
        // ordinary cell. Inside a run the loop goes on, so that the run's '}' can still be read.
        if (count == width && !in_run) {
            if (c != '|')
                return fail("row is wider than " + std::to_string(width) + " cells, or lacks its '|'");
            if (line.find_first_not_of(" \t", i + 1) != std::string_view::npos)
                return fail("text after the closing '|'");
            return "";
        }
        if (c == '{' && !in_run) {
            size_t colon = line.find(':', i);
            if (colon == std::string_view::npos)
                return fail("'{' without 'id:'; write \\{ for the character");
            // The colon may be found far along the row when a plain '{' was meant; the digits
            // check then rejects the text in between.
            std::string id(line.substr(i + 1, colon - i - 1));
            if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
                return fail("bad run id '" + id + "'");
            auto it = legend.find(std::stoi(id));
            if (it == legend.end())
                return fail("id " + id + " is not in the legend");
            in_run = true;
            attr = it->second;
            i = colon + 1;
            continue;
        }
        if (c == '}' && in_run) {
            in_run = false;
            attr = base;
            ++i;
            continue;
        }
        if (c == '}')
            return fail("'}' outside a run; write \\} for the character");
        uint8_t byte;
        if (c == '\\') {
            if (i + 1 >= line.size())
                return fail("'\\' at the end of the row");
            char e = line[i + 1];
            if (e == '{' || e == '}' || e == '\\') {
                byte = static_cast<uint8_t>(e);
                // An escape takes two characters of text, or four for \xHH, but fills one cell.
                i += 2;
            } else if (e == 'x' && i + 3 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 2])) &&
                       std::isxdigit(static_cast<unsigned char>(line[i + 3]))) {
                byte = static_cast<uint8_t>(std::stoi(std::string(line.substr(i + 2, 2)), nullptr, 16));
                i += 4;
            } else {
                return fail("unknown escape; use \\{ \\} \\\\ or \\xHH");
            }
        } else {
            auto cp = next_code_point(line, i);
            if (!cp)
                return fail("invalid UTF-8");
            // The grid is written in Unicode while the console holds code page 437 bytes, so a
            // character without a byte there can't be expected.
            auto b = unicode_to_cp437(*cp);
            if (!b)
                {
                char name[16];
                std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*cp));
                return fail(std::string(name) + " is not a code page 437 glyph");
            }
            byte = *b;
        }
        // Full width is reached here only inside a run, since outside one the check for '|' has
        // already returned.
        if (count == width)
            return fail("run goes past the end of the row");
        out.push_back(Cell{byte, attr});
        ++count;
    }
}

Parsed parse_grid(const Screen& s)
{
    Parsed p;
    const Region& r = s.region;
    // Console coordinates start at 1. Checking here, before screen_matches reads the region, keeps
    // those reads on the screen.
    if (r.left < 1 || r.top < 1 || r.right > Console::width || r.bottom > Console::height ||
        r.left > r.right || r.top > r.bottom) {
        p.error = "region is not on the screen";
        return p;
    }
    const int width = width_of(s.region);
    const int height = height_of(s.region);
    auto lines = split_lines(s.grid);
    if (static_cast<int>(lines.size()) != height) {
        p.error = "expected grid has " + std::to_string(lines.size()) + " rows, the region " +
                  std::to_string(height);
        return p;
    }
    for (int row = 0; row < height; ++row) {
        std::string why = parse_row(lines[static_cast<size_t>(row)], width, s.legend, s.base, p.cells);
        if (!why.empty()) {
            // The row is given as a screen row, so a region starting at row 5 reports its first
            // line as row 5.
            p.error = "expected grid, row " + std::to_string(r.top + row) + ", " + why;
            return p;
        }
    }
    return p;
}

void append_glyph(std::string& out, uint8_t byte)
{
    // These three have a meaning in the grid text, so they get the backslash that parse_row takes
    // off again.
    if (byte == '{' || byte == '}' || byte == '\\') {
        out += '\\';
        out += static_cast<char>(byte);
    } else if (byte == 0x00 || byte == 0xFF) {
        // hex2 gives "0x00" or "0xFF"; dropping its first two characters leaves the digits for the
        // \xHH escape.
        out += "\\x" + hex2(byte).substr(2);
    } else {
        Utf8 u = utf8_encode(cp437_to_unicode(byte));
        out.append(reinterpret_cast<const char*>(u.bytes.data()), u.size);
    }
}

int id_for(Legend& legend, uint8_t attr)
{
    for (const auto& [id, a] : legend)
        if (a == attr)
            return id;
    // Ids already in the legend are reused. A new one is one above the highest, so a legend with 1
    // and 4 gets 5.
    int id = legend.empty() ? 1 : legend.rbegin()->first + 1;
    legend[id] = attr;
    return id;
}

// One row of cells as grid text.
std::string render_row(const Cell* row, int width, Legend& legend, uint8_t base)
{
    std::string out;
    int x = 0;
    // Base cells are written bare and neighbours sharing another attribute go into one run: with
    // base 0x07, an A in 0x07 and B, C in 0x70 give "A{1:BC}|".
    while (x < width) {
        uint8_t attr = row[x].attr;
        if (attr == base) {
            append_glyph(out, row[x].ch);
            ++x;
            continue;
        }
        out += "{" + std::to_string(id_for(legend, attr)) + ":";
        while (x < width && row[x].attr == attr)
            append_glyph(out, row[x++].ch);
        out += "}";
    }
    return out + "|";
}

std::vector<Cell> region_cells(const Console& console, const Region& r)
{
    std::vector<Cell> cells;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            cells.push_back(console.at(x, y));
    return cells;
}

size_t display_width(const std::string& s)
{
    // Bytes of the form 10xxxxxx continue a character, so skipping them counts characters, each
    // taken as one column wide.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
        return (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    }));
}

std::string describe(const Cell& c)
{
    std::string glyph;
    append_glyph(glyph, c.ch);
    return "'" + glyph + "' (" + hex2(c.ch) + ") in " + hex2(c.attr);
}

}  // namespace

std::string render_grid(const Console& console, Legend& legend, Region region, uint8_t base)
{
    // The legend is both input and output: attributes it lacks are added while the rows are
    // rendered.
    auto cells = region_cells(console, region);
    const int width = width_of(region);
    std::string out;
    for (int r = 0; r < height_of(region); ++r)
        out += render_row(&cells[static_cast<size_t>(r * width)], width, legend, base) + "\n";
    return out;
}

std::string legend_source(const Legend& legend)
{
    std::string out = "{";
    for (const auto& [id, attr] : legend) {
        if (out.size() > 1)
            out += ", ";
        out += "{" + std::to_string(id) + ", " + hex2(attr) + "}";
    }
    return out + "}";
}

testing::AssertionResult screen_differs(const Console& console, const Screen& expected)
{
    // The grid is parsed here first because screen_matches also fails on a bad grid, and that
    // failure would pass for a real difference.
    Parsed want = parse_grid(expected);
    if (!want.error.empty())
        return testing::AssertionFailure() << want.error;
    if (screen_matches(console, expected))
        return testing::AssertionFailure() << "the screen already shows the expected grid";
    return testing::AssertionSuccess();
}

testing::AssertionResult screen_matches(const Console& console, const Screen& expected)
{
    const Region& r = expected.region;
    Parsed want = parse_grid(expected);
    if (!want.error.empty())
        return testing::AssertionFailure() << want.error;

    const int width = width_of(r);
    auto have = region_cells(console, r);
    std::vector<bool> row_differs(static_cast<size_t>(height_of(r)), false);
    std::ostringstream cells_msg;
    size_t differing = 0;
    // Both lists hold width times height cells once parsing has succeeded, so one index serves
    // both. In a region 80 wide from column 1, row 1, index 165 is row 3, column 6.
    for (size_t k = 0; k < have.size(); ++k) {
        if (have[k] == want.cells[k])
            continue;
        int row = static_cast<int>(k) / width;
        row_differs[static_cast<size_t>(row)] = true;
        // Counting goes on past the limit, so the total and the "more" line stay right.
        if (differing++ < shown_cell_limit)
            cells_msg << "  row " << r.top + row << ", column " << r.left + static_cast<int>(k) % width
                      << ": expected " << describe(want.cells[k]) << ", actual " << describe(have[k]) << "\n";
    }
    if (differing == 0)
        return testing::AssertionSuccess();
    if (differing > shown_cell_limit)
        cells_msg << "  ... and " << differing - shown_cell_limit << " more\n";

    // Both sides rendered with one legend, so equal cells read the same.
    Legend legend = expected.legend;
    std::vector<std::string> left, right;
    for (size_t row = 0; row < row_differs.size(); ++row) {
        left.push_back(render_row(&want.cells[row * static_cast<size_t>(width)], width, legend, expected.base));
        right.push_back(render_row(&have[row * static_cast<size_t>(width)], width, legend, expected.base));
    }
    size_t column = 0;
    // Widths are counted in characters, not bytes, or rows with line-drawing glyphs would push the
    // right side out of line.
    for (const auto& s : left)
        column = std::max(column, display_width(s));

    std::ostringstream msg;
    msg << differing << " cell(s) differ in rows " << r.top << "-" << r.bottom << ", columns " << r.left << "-"
        << r.right << ":\n"
        << cells_msg.str() << "legend " << legend_source(legend) << ", base " << hex2(expected.base) << "\n"
        << "     expected" << std::string(column > 8 ? column - 8 : 1, ' ') << "actual\n";
    for (size_t row = 0; row < left.size(); ++row) {
        char label[16];
        // The '>' marks rows with a difference; the number is the screen row.
        std::snprintf(label, sizeof label, "%c%3d ", row_differs[row] ? '>' : ' ', r.top + static_cast<int>(row));
        msg << label << left[row] << std::string(column - display_width(left[row]) + 1, ' ') << right[row] << "\n";
    }
    Legend paste = expected.legend;
    // render_grid adds new attributes to paste, so it must run before legend_source prints that
    // legend.
    std::string actual = render_grid(console, paste, r, expected.base);
    msg << "actual, ready to paste:\n.grid = R\"(\n" << actual << ")\",\n.legend = " << legend_source(paste)
        << ",\n";
    return testing::AssertionFailure() << msg.str();
}

testing::AssertionResult screens_equal(const Console& expected, const Console& actual)
{
    Legend legend;
    // The expected console becomes grid text and is parsed again by screen_matches, so a mismatch
    // gets the same report as a hand-written grid.
    std::string grid = render_grid(expected, legend);
    return screen_matches(actual, {.grid = grid, .legend = legend});
}

void PrintTo(const CellRun& run, std::ostream* os)
{
    *os << "{column " << run.x << ", row " << run.y << ", " << run.length << " cells}";
}

}  // namespace qv::test
