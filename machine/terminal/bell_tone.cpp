#include "machine/terminal/bell_tone.h"

#include <curses.h>

namespace qv {

void BellTone::start(unsigned)
{
    beep();
}

}  // namespace qv
