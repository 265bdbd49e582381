#include "screen/layout.h"

namespace qv {

// Cell = 9 x grid column + grid row. A blank cell has no place and no label.
const int op_place[op_count][2] = {
    {0, 0},   {8, 5},   {8, 6},   {8, 7},   {8, 8},   {0, 0},   {0, 0},   {0, 0},   {0, 0},
    {0, 0},   {20, 5},  {0, 0},   {0, 0},   {20, 8},  {16, 13}, {16, 14}, {16, 21}, {16, 22},
    {0, 0},   {57, 5},  {0, 0},   {0, 0},   {57, 8},  {0, 0},   {0, 0},   {54, 21}, {54, 22},
    {62, 1},  {62, 5},  {62, 6},  {62, 7},  {62, 8},  {0, 0},   {0, 0},   {62, 21}, {62, 22},
};

// The readings (1-4, 28-31) and the ONESHOT and POL labels (34, 35) are
// written by the value displays.
char op_text[op_count][18] = {
    "", "", "", "", "", "", "", "", "",
    "", "\x1E\x1E\x1E", "", "", "\x1F\x1F\x1F", "POWER UP MODE", " SWITCH MODE ", "  CLEAR THF  ", "  CLEAR TLF  ",
    "", "\x1E\x1E\x1E", "", "", "\x1F\x1F\x1F", "", "", " START ", " STOP  ",
    "  EXIT   ", "", "", "", "", "", "", "", "",
};

}  // namespace qv
