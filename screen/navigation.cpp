#include "screen/navigation.h"

#include <span>

#include "machine/tones.h"
#include "machine/dos.h"
#include "screen/layout.h"

namespace qv {
namespace {

struct Jump {
    int from;
    int to;
};

struct Arrow {
    signed char code;
    int step;                     // one cell up or down, one grid column left or right
    std::span<const Jump> jumps;  // where the grid has no neighbour at place + step
};

// Each line of cells wraps around and skips the blank cells.
constexpr Jump up_jumps[] = {{1, 4}, {10, 17}, {13, 10}, {19, 26}, {22, 19}, {25, 22}, {27, 35}, {34, 31}};
constexpr Jump down_jumps[] = {{4, 1}, {10, 13}, {17, 10}, {19, 22}, {22, 25}, {26, 19}, {31, 34}, {35, 27}};
constexpr Jump left_jumps[] = {{1, 28}, {2, 29}, {3, 30}, {4, 31}, {14, 14}, {15, 15},
                               {16, 34}, {17, 35}, {27, 27}, {29, 19}, {30, 22}};
constexpr Jump right_jumps[] = {{2, 10}, {3, 13}, {14, 14}, {15, 15}, {27, 27}, {28, 1},
                                {29, 2}, {30, 3}, {31, 4}, {34, 16}, {35, 17}};

constexpr Arrow arrows[] = {
    {72, -1, up_jumps},
    {80, +1, down_jumps},
    {75, -9, left_jumps},
    {77, +9, right_jumps},
};

const Arrow* arrow_for(signed char code)
{
    for (const Arrow& a : arrows)
        if (a.code == code)
            return &a;
    return nullptr;
}

int destination(const Arrow& arrow, int place)
{
    for (const Jump& j : arrow.jumps)
        if (j.from == place)
            return j.to;
    return place + arrow.step;
}

}  // namespace

int move_cursor(int place)
{
    draw_cursor(place, 0);
    auto code = static_cast<signed char>(getch());
    int next = place;
    if (const Arrow* arrow = arrow_for(code))
        next = destination(*arrow, place);
    else
        beep_bad();
    draw_cursor(next, 1);
    return next;
}

}  // namespace qv
