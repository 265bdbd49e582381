#pragma once
// The console model as an SVG picture in the PC's sixteen colours, for the
// README and for looking at a screen without a terminal.

#include <string>

#include "machine/console.h"

namespace qv::test {

// The VGA text-mode palette, by DOS colour number.
extern const char* const pc_palette[16];

// One <rect> per run of a background other than black and one <text> per
// run of a foreground; the blink bit is drawn as steady.
std::string console_svg(const Console& console);

}  // namespace qv::test
