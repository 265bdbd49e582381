/*
 * Keeps the cells, cursor and colours of the screen and moves text through them: put feeds
 * put_byte, which stores a cell and advances, and line_feed and scroll_up handle the bottom edge.
 * Operations that change cells, position or cursor shape bump generation_; a colour change alone
 * does not, since it touches no cell.
 */
#include "machine/console.h"

#include <algorithm>

namespace qv {

int Console::index(int x, int y)
{
    x = std::clamp(x, 1, width);
    y = std::clamp(y, 1, height);
    return (y - 1) * width + (x - 1);
}

void Console::reset()
{
    attr_ = start_attribute;
    cursor_shape_ = start_cursor_shape;
    clrscr();
}

void Console::gotoxy(int x, int y)
{
    if (x < 1 || x > width || y < 1 || y > height)
        return;
    x_ = x;
    y_ = y;
    ++generation_;
}

void Console::textcolor(int colour)
{
    // Keeps the background and replaces foreground and blink: 0x17 with colour 14 becomes 0x1E. An
    // old blink bit goes unless colour carries 128.
    attr_ = static_cast<uint8_t>((attr_ & 0x70) | (colour & 0x8F));
}

void Console::textbackground(int colour)
{
    attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::textattr(int attribute)
{
    attr_ = static_cast<uint8_t>(attribute);
}

void Console::clrscr()
{
    cells_.fill(Cell{' ', attr_});
    x_ = 1;
    y_ = 1;
    ++generation_;
}

void Console::put(std::string_view bytes)
{
    for (char c : bytes)
        put_byte(static_cast<uint8_t>(c));
    ++generation_;
}

void Console::put_byte(uint8_t byte)
{
    if (byte == '\n') {
        line_feed();
        return;
    }
    cells_[index(x_, y_)] = Cell{byte, attr_};
    // A byte in column 80 wraps at once, so one written at 80,25 scrolls the screen.
    if (++x_ > width) {
        x_ = 1;
        line_feed();
    }
}

void Console::line_feed()
{
    if (y_ < height)
        ++y_;
    else
        scroll_up();
}

void Console::scroll_up()
{
    // The ranges overlap; std::copy allows this because the destination begins before the source.
    std::copy(cells_.begin() + width, cells_.end(), cells_.begin());
    std::fill(cells_.end() - width, cells_.end(), Cell{' ', attr_});
}

void Console::set_cursor_shape(uint16_t shape)
{
    cursor_shape_ = shape;
    ++generation_;
}

}  // namespace qv
