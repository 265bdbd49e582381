// The main screen in a real xterm, read back pixel by pixel: at xterm's own
// palette and at a themed one (Tango), at each colour depth the program
// draws with, the highlight keeps at least the PC's contrast (white on
// light gray, 2.32:1), and the double box lines, the arrows and the
// thermometer are drawn where the console model has them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "machine/console.h"
#include "machine/virtual/virtual_machine.h"
#include "screen/displays.h"
#include "screen/layout.h"
#include "xterm/x_session.h"

namespace qv::xterm {
namespace {

// The PC's highlight, #FFFFFF on #AAAAAA.
constexpr double design_contrast = 2.32;

constexpr int ambient_c = 21;

struct Palette {
    const char* name;
    std::vector<std::string> resources;  // xterm -xrm lines
};

Palette xterm_palette()
{
    return {"xterm", {}};
}

Palette tango_palette()
{
    static const char* colours[16] = {"#2E3436", "#CC0000", "#4E9A06", "#C4A000", "#3465A4", "#75507B",
                                      "#06989A", "#D3D7CF", "#555753", "#EF2929", "#8AE234", "#FCE94F",
                                      "#729FCF", "#AD7FA8", "#34E2E2", "#EEEEEC"};
    Palette p{"Tango", {}};
    for (int i = 0; i < 16; ++i)
        p.resources.push_back("XTerm*color" + std::to_string(i) + ": " + colours[i]);
    return p;
}

struct Depth {
    const char* name;
    const char* term;
    const char* colorterm;  // nullptr: unset
};

struct Case {
    Palette palette;
    Depth depth;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.palette.name << " palette, " << c.depth.name;
}

std::string case_name(const testing::TestParamInfo<Case>& info)
{
    std::string name = std::string(info.param.palette.name) + "_" + info.param.depth.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The screen as the program draws it with the part at the ambient
// temperature, START highlighted: where each glyph is.
const Console& expected_screen()
{
    static VirtualMachine vm;
    static bool drawn = false;
    if (!drawn) {
        set_up_screen();
        thermometer(ambient_c);
        draw_cursor(25, 1);
        drawn = true;
    }
    return vm.console();
}

// The most frequent colour among `pixels`, and the most frequent other one.
struct TwoColours {
    Pixel most;
    Pixel next;
    int next_count = 0;
};
TwoColours two_colours(const std::vector<Pixel>& pixels)
{
    std::map<uint32_t, int> count;
    for (Pixel p : pixels)
        ++count[uint32_t{p.r} << 16 | uint32_t{p.g} << 8 | p.b];
    auto pixel = [](uint32_t v) { return Pixel{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
    TwoColours t;
    int most = 0;
    for (auto [v, n] : count)
        if (n > most) {
            most = n;
            t.most = pixel(v);
        }
    for (auto [v, n] : count)
        if (pixel(v) != t.most && n > t.next_count) {
            t.next_count = n;
            t.next = pixel(v);
        }
    return t;
}

std::vector<Pixel> cell_pixels(const Image& im, int column, int row)
{
    std::vector<Pixel> out;
    for (int y = 0; y < im.cell_height(); ++y)
        for (int x = 0; x < im.cell_width(); ++x)
            out.push_back(im.cell(column, row, x, y));
    return out;
}

// The cells of " START ", highlighted at program start.
std::vector<Pixel> highlight_pixels(const Image& im)
{
    std::vector<Pixel> bar;
    for (int column = 54; column <= 60; ++column) {
        std::vector<Pixel> p = cell_pixels(im, column, 21);
        bar.insert(bar.end(), p.begin(), p.end());
    }
    return bar;
}

bool reddish(Pixel p)
{
    return p.r >= 100 && p.r > 2 * p.g && p.r > 2 * p.b;
}

// Runs of consecutive true values.
int runs(const std::vector<bool>& v)
{
    int n = 0;
    for (size_t i = 0; i < v.size(); ++i)
        n += v[i] && (i == 0 || !v[i - 1]);
    return n;
}

// One cell's ink: the pixels not in its most frequent colour.
struct Ink {
    std::vector<std::vector<bool>> on;  // [y][x]
    Pixel background;
    Pixel ink;
    int width() const { return on.empty() ? 0 : static_cast<int>(on[0].size()); }
    int height() const { return static_cast<int>(on.size()); }
    int row_count(int y) const
    {
        int n = 0;
        for (bool b : on[y])
            n += b;
        return n;
    }
    int column_count(int x) const
    {
        int n = 0;
        for (const auto& r : on)
            n += r[x];
        return n;
    }
};

Ink ink_of(const Image& im, int column, int row)
{
    TwoColours c = two_colours(cell_pixels(im, column, row));
    Ink ink{{}, c.most, c.next};
    for (int y = 0; y < im.cell_height(); ++y) {
        ink.on.emplace_back();
        for (int x = 0; x < im.cell_width(); ++x)
            ink.on.back().push_back(im.cell(column, row, x, y) != c.most);
    }
    return ink;
}

// Rows (or columns) that the ink crosses from edge to edge: a line that
// joins the next cell's.
std::vector<bool> full_rows(const Ink& ink)
{
    std::vector<bool> out;
    for (int y = 0; y < ink.height(); ++y)
        out.push_back(ink.row_count(y) == ink.width());
    return out;
}
std::vector<bool> full_columns(const Ink& ink)
{
    std::vector<bool> out;
    for (int x = 0; x < ink.width(); ++x)
        out.push_back(ink.column_count(x) == ink.height());
    return out;
}

// A solid triangle: its ink rows, each one run, widen from the top to
// the widest at the bottom (a caret's legs are two runs).
bool points_up(const Ink& ink)
{
    int first = -1, last = -1;
    for (int y = 0; y < ink.height(); ++y)
        if (ink.row_count(y) > 0) {
            if (first < 0)
                first = y;
            last = y;
        }
    if (first < 0 || last == first || ink.row_count(first) >= ink.row_count(last))
        return false;
    for (int y = first; y <= last; ++y)
        if (runs(ink.on[y]) != 1 || (y > first && ink.row_count(y) < ink.row_count(y - 1)))
            return false;
    return true;
}
bool points_down(Ink ink)
{
    std::reverse(ink.on.begin(), ink.on.end());
    return points_up(ink);
}

// What is wrong with the glyph at `column`, `row` in the picture, judged
// by what the console model holds there; empty when it is drawn.
std::string glyph_fault(const Image& im, int column, int row, uint8_t ch)
{
    Ink ink = ink_of(im, column, row);
    int h = ink.height();
    switch (ch) {
    case 0xCD:  // ═
        if (runs(full_rows(ink)) != 2)
            return "no double horizontal line";
        break;
    case 0xBA:  // ║
        if (runs(full_columns(ink)) != 2)
            return "no double vertical line";
        break;
    case 0x1E:  // ▲
        if (!points_up(ink))
            return "no arrow up";
        break;
    case 0x1F:  // ▼
        if (!points_down(ink))
            return "no arrow down";
        break;
    case 0xDB:  // █, the bulb
        if (two_colours(cell_pixels(im, column, row)).next_count != 0 || !reddish(ink.background))
            return "no red block";
        break;
    case 0xDF:  // ▀
    case 0xDC: {  // ▄, the level mark
        bool top = ch == 0xDF;
        for (int y : {top ? 0 : h - 1, top ? h - 1 : 0}) {
            bool lit = (y == 0) == top;
            Pixel p = im.cell(column, row, 0, y);
            if (reddish(p) != lit)
                return top ? "no red upper half" : "no red lower half";
        }
        break;
    }
    case 0xC4:  // ─, the tube: red on black, or black on red below the level
        if (runs(full_rows(ink)) != 1 || !(reddish(ink.ink) || reddish(ink.background)))
            return "no red tube segment";
        break;
    default:
        break;
    }
    return {};
}

class XtermScreen : public testing::TestWithParam<Case> {};

TEST_P(XtermScreen, HighlightReadableAndLinesArrowsAndThermometerDrawn)
{
    const Case& c = GetParam();
    std::vector<std::string> args = {"-tn", c.depth.term};
    for (const std::string& r : c.palette.resources)
        args.insert(args.end(), {"-xrm", r});
    XtermSession::Env env = {{"LANG", "C.UTF-8"},
                             {"LC_ALL", "C.UTF-8"},
                             {"QV7734_PORTS", "sim,none,none"},
                             {"QV7734_SIM", "temp=" + std::to_string(ambient_c)},
                             {"QV7734_TONE", "off"}};
    // xterm takes COLORTERM out of its children's environment; a user who
    // wants it sets it in the shell, as here.
    std::vector<std::string> program = {QV7734_BINARY, "1"};
    if (c.depth.colorterm)
        program.insert(program.begin(), {"/usr/bin/env", std::string("COLORTERM=") + c.depth.colorterm});
    XtermSession x(args, program, env);

    // Ready once the highlight is lit on the screen's background and the
    // thermometer's bulb drawn (with the first reading, after the fixed
    // screen). Before that xterm shows its own background and cursor.
    auto ready = [](const Image& im) {
        if (im.width % 80 != 0 || im.height % 25 != 0 || im.cell_width() < 4 || im.cell_height() < 8)
            return false;
        Pixel screen = two_colours(cell_pixels(im, 53, 21)).most;
        TwoColours bulb = two_colours(cell_pixels(im, 38, 15));
        return two_colours(highlight_pixels(im)).most != screen && (bulb.most != screen || bulb.next_count > 0);
    };
    // And the same in two screenshots running, so no frame is half painted.
    std::vector<Pixel> last;
    XtermSession::Wait w = x.wait_for([&](const Image& im) {
        bool same = im.pixels == last;
        last = im.pixels;
        return same && ready(im);
    });
    ASSERT_TRUE(w.image.has_value()) << "no screenshot of the xterm window\n" << x.log();
    const Image& im = *w.image;
    std::string kept = std::string(::testing::TempDir()) + "qv7734-xterm-" + case_name({c, 0}) + ".ppm";
    ASSERT_TRUE(w.ok) << "the screen did not come; the last screenshot is " << (im.save_ppm(kept), kept) << "\n"
                      << x.log();

    // The highlight: the bar's colour and its text's.
    TwoColours hl = two_colours(highlight_pixels(im));
    double contrast = contrast_ratio(hl.most, hl.next);
    std::printf("xterm, %s palette, %s: highlight %s on %s, contrast %.2f:1\n", c.palette.name, c.depth.name,
                hex(hl.next).c_str(), hex(hl.most).c_str(), contrast);
    RecordProperty("highlight_contrast", std::to_string(contrast));
    EXPECT_NE(hl.most, im.cell(53, 21, 0, 0)) << "the bar is not lit";
    EXPECT_GE(contrast, design_contrast) << hex(hl.next) << " on " << hex(hl.most);

    // Every glyph of the boxes, the arrows and the thermometer.
    const Console& model = expected_screen();
    int checked = 0;
    for (int row = 1; row <= Console::height; ++row) {
        for (int column = 1; column <= Console::width; ++column) {
            uint8_t ch = model.at(column, row).ch;
            std::string fault = glyph_fault(im, column, row, ch);
            EXPECT_EQ(fault, "") << "column " << column << ", row " << row << "; the screenshot is "
                                 << (im.save_ppm(kept), kept);
            checked += ch == 0xCD || ch == 0xBA || ch == 0x1E || ch == 0x1F || ch == 0xDB || ch == 0xC4;
        }
    }
    // Two boxes of 18 x 2 edges and 4 x 2 sides, 12 arrows, the bulb and the tube.
    EXPECT_EQ(checked, 2 * (18 * 2 + 4 * 2) + 12 + 4 + 10 * 2);
}

const Depth depths[] = {
    {"8 colours", "xterm", nullptr},
    {"16 colours", "xterm-16color", nullptr},
    {"256 colours", "xterm-256color", nullptr},
    {"24-bit", "xterm-256color", "truecolor"},
};

std::vector<Case> all_cases()
{
    std::vector<Case> out;
    for (const Palette& p : {xterm_palette(), tango_palette()})
        for (const Depth& d : depths)
            out.push_back({p, d});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Palettes, XtermScreen, testing::ValuesIn(all_cases()), case_name);

class XtermLargerWindow : public testing::TestWithParam<Depth> {};

// A window larger than the screen is the PC's screen all over: beyond
// column 80 and row 25 it is the screen's black at every depth, not the
// terminal's own background (white in xterm's palette).
TEST_P(XtermLargerWindow, IsBlackBeyondTheScreen)
{
    const Depth& d = GetParam();
    constexpr int columns = 100, rows = 30;
    std::vector<std::string> program = {QV7734_BINARY, "1"};
    if (d.colorterm)
        program.insert(program.begin(), {"/usr/bin/env", std::string("COLORTERM=") + d.colorterm});
    XtermSession x({"-tn", d.term, "-geometry", std::to_string(columns) + "x" + std::to_string(rows) + "+0+0"}, program,
                   {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"QV7734_PORTS", "sim,none,none"},
                    {"QV7734_TONE", "off"}});
    auto cell_colour = [](const Image& im, int column, int row) {
        const int w = im.width / columns, h = im.height / rows;
        std::vector<Pixel> p;
        for (int y = 0; y < h; ++y)
            for (int px = 0; px < w; ++px)
                p.push_back(im.at((column - 1) * w + px, (row - 1) * h + y));
        return two_colours(p).most;
    };
    const Pixel black{0, 0, 0};
    auto beyond_is_black = [&](const Image& im) {
        const int w = im.width / columns, h = im.height / rows;
        for (int y = 0; y < im.height; ++y)
            for (int px = y < Console::height * h ? Console::width * w : 0; px < im.width; ++px)
                if (im.at(px, y) != black)
                    return false;
        return true;
    };
    // The highlight lit on the screen's black: the screen is drawn.
    auto drawn = [&](const Image& im) {
        return im.width % columns == 0 && im.height % rows == 0 && cell_colour(im, 53, 21) == black &&
               cell_colour(im, 54, 21) != black;
    };
    XtermSession::Wait w = x.wait_for([&](const Image& im) { return drawn(im) && beyond_is_black(im); });
    ASSERT_TRUE(w.image.has_value()) << "no screenshot of the xterm window\n" << x.log();
    std::string kept = std::string(::testing::TempDir()) + "qv7734-xterm-larger.ppm";
    ASSERT_TRUE(drawn(*w.image)) << "the screen did not come; the last screenshot is " << (w.image->save_ppm(kept), kept);
    EXPECT_TRUE(beyond_is_black(*w.image)) << "beyond the screen: " << hex(w.image->at(w.image->width - 1, w.image->height - 1))
                                           << "; the screenshot is " << (w.image->save_ppm(kept), kept);
}

INSTANTIATE_TEST_SUITE_P(Depths, XtermLargerWindow, testing::ValuesIn(depths),
                         [](const testing::TestParamInfo<Depth>& p) {
                             std::string name = p.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
}  // namespace qv::xterm
