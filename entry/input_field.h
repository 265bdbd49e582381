#pragma once

namespace qv {

int input_word(int type, int x_pos, int y_pos, int old_value);

}  // namespace qv
