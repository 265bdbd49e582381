#pragma once

namespace qv {

int move_cursor(int place);

}  // namespace qv
