#pragma once
// The text screen as the PC keeps it: 80 x 25 cells, each a code page 437
// byte and an attribute byte (foreground bits 0-3, background bits 4-6,
// blink bit 7). Everything the program draws lands here; a terminal
// backend only renders it.

#include <array>
#include <cstdint>
#include <string_view>

namespace qv {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class Console {
public:
    static constexpr int width = 80;
    static constexpr int height = 25;
    static constexpr uint8_t start_attribute = 0x07;   // light gray on black
    static constexpr uint16_t start_cursor_shape = 0x0607;  // underline
    static constexpr uint16_t cursor_hidden_bit = 0x2000;

    Console() { reset(); }

    // Power-on state: blank, light gray on black, position 1,1, underline cursor.
    void reset();

    void gotoxy(int x, int y);         // off-screen positions are ignored
    void textcolor(int colour);        // foreground (and blink with 128)
    void textbackground(int colour);   // low three bits only
    void textattr(int attribute);
    void clrscr();                     // blank in the current colours, position 1,1
    void put(std::string_view bytes);  // one cell per byte; line feed keeps the column

    // 1-based; out-of-range positions are a caller's bug and are clamped.
    const Cell& at(int x, int y) const { return cells_[index(x, y)]; }
    int x() const { return x_; }
    int y() const { return y_; }
    uint8_t attribute() const { return attr_; }

    uint16_t cursor_shape() const { return cursor_shape_; }
    void set_cursor_shape(uint16_t shape);
    bool cursor_visible() const { return (cursor_shape_ & cursor_hidden_bit) == 0; }

    // Bumped on every change, so a renderer can skip frames where nothing moved.
    uint64_t generation() const { return generation_; }

    const std::array<Cell, width * height>& cells() const { return cells_; }

private:
    static int index(int x, int y);
    void put_byte(uint8_t byte);
    void line_feed();
    void scroll_up();

    std::array<Cell, width * height> cells_{};
    int x_ = 1;
    int y_ = 1;
    uint8_t attr_ = start_attribute;
    uint16_t cursor_shape_ = start_cursor_shape;
    uint64_t generation_ = 0;
};

}  // namespace qv
