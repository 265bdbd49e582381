/*
 * Draws the parts of the main screen that stay the same whatever the part reports: title, scale
 * ends, set-point boxes, headings, help line and fixed cells. The screen is cleared first, and the
 * cells come last through draw_cursor, which takes their text and position from the operation
 * tables.
 */
#include "machine/colours.h"
#include "machine/dos.h"
#include "screen/layout.h"

namespace qv {
namespace {

// Each edge is written as two pieces that join into one 20-column line.
constexpr const char* top_edge_left = "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
constexpr const char* top_edge_right = "\xCD\xCD\xCD\xCD\xCD\xBB";
constexpr const char* bottom_edge_left = "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
constexpr const char* bottom_edge_right = "\xCD\xCD\xCD\xCD\xCD\xBC";
// A side row blanks the inside of its box.
constexpr const char* side_row = "\xBA                  \xBA";

// Boxes 20 columns wide span columns 6 to 25 and 54 to 73, which leaves the readings at columns 8
// and 62 inside them.
constexpr int tl_box_x = 6;
constexpr int th_box_x = 54;

// The cells that are not readings, in the order they are drawn.
constexpr int fixed_cells[] = {cell_tl_up, cell_tl_down, cell_power_up_mode, cell_switch_mode, cell_clear_thf, cell_clear_tlf,
                               cell_th_up, cell_th_down, cell_start, cell_stop, cell_exit, cell_oneshot, cell_pol};

void edge(int x, int y, const char* left, const char* right)
{
    gotoxy(x, y);
    cprintf("%s", left);
    cprintf("%s", right);
}

}  // namespace

void set_up_screen()
{
    textbackground(colour::black);
    textcolor(colour::light_gray);
    clrscr();

    gotoxy(24, 2);
    cprintf("QV7734 Development Program v1.0");
    textcolor(colour::light_cyan);
    gotoxy(15, 3);
    cprintf("TL");
    textcolor(colour::light_red);
    gotoxy(63, 3);
    cprintf("TH");

    textcolor(colour::light_gray);
    gotoxy(32, 5);
    // The literal is split after \xF8 because a hex escape takes in all hex digits that follow,
    // and C and F are hex digits.
    cprintf("125\xF8" "C      257\xF8" "F");
    gotoxy(32, 14);
    cprintf("-55\xF8" "C      -67\xF8" "F");

    edge(tl_box_x, 4, top_edge_left, top_edge_right);
    edge(th_box_x, 4, top_edge_left, top_edge_right);
    for (int y = 5; y <= 8; ++y) {
        gotoxy(tl_box_x, y);
        cprintf("%s", side_row);
        gotoxy(th_box_x, y);
        cprintf("%s", side_row);
    }
    edge(tl_box_x, 9, bottom_edge_left, bottom_edge_right);
    edge(th_box_x, 9, bottom_edge_left, bottom_edge_right);

    gotoxy(14, 19);
    cprintf("STATUS");
    gotoxy(14, 11);
    cprintf("FUNCTION");
    gotoxy(64, 19);
    cprintf("CONFIG");

    textcolor(colour::white);
    gotoxy(2, 25);
    cprintf("Use arrow keys to move cursor.  ");
    cprintf("Press ENTER to activate function under cursor.");

    // ONESHOT and POL print nothing here until configuration() has filled their labels.
    for (int cell : fixed_cells)
        draw_cursor(cell, 0);
}

}  // namespace qv
