#pragma once
// The fixed screen and the operation table.

namespace qv {

inline constexpr int op_count = 36;
extern const int op_place[op_count][2];  // column, row of each cell's label; 0,0 for a blank cell
extern char op_text[op_count][18];  // each cell's label

// The selectable cells by name (cell = 9 x grid column + grid row). The four
// readings of a set point follow each other in the order of the notations:
// °C, °F, hexadecimal, binary.
inline constexpr int cell_tl_celsius = 1;
inline constexpr int cell_tl_fahrenheit = 2;
inline constexpr int cell_tl_hex = 3;
inline constexpr int cell_tl_binary = 4;
inline constexpr int cell_tl_up = 10;
inline constexpr int cell_tl_down = 13;
inline constexpr int cell_power_up_mode = 14;
inline constexpr int cell_switch_mode = 15;
inline constexpr int cell_clear_thf = 16;
inline constexpr int cell_clear_tlf = 17;
inline constexpr int cell_th_up = 19;
inline constexpr int cell_th_down = 22;
inline constexpr int cell_start = 25;
inline constexpr int cell_stop = 26;
inline constexpr int cell_exit = 27;
inline constexpr int cell_th_celsius = 28;
inline constexpr int cell_th_fahrenheit = 29;
inline constexpr int cell_th_hex = 30;
inline constexpr int cell_th_binary = 31;
inline constexpr int cell_oneshot = 34;
inline constexpr int cell_pol = 35;

void draw_cursor(int place, int state);
void set_up_screen();

}  // namespace qv
