#pragma once
// The fixed screen and the operation table.

namespace qv {

inline constexpr int op_count = 36;
extern const int op_place[op_count][2];  // column, row of each cell's label; 0,0 for a blank cell
extern char op_text[op_count][18];  // each cell's label

void draw_cursor(int place, int state);
void set_up_screen();

}  // namespace qv
