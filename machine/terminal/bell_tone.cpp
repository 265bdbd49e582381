#include "machine/terminal/bell_tone.h"

#include <curses.h>

namespace qv {
namespace {

// flash() rings the bell where the terminal has no visible bell: that would
// make the two tones one again.
bool terminal_can_flash()
{
    const char* s = tigetstr("flash");
    return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

}  // namespace

BellSignal bell_signal(unsigned hz, bool can_flash)
{
    if (hz < bell_high_tone_hz)
        return BellSignal::ring;
    return can_flash ? BellSignal::flash : BellSignal::none;
}

void BellTone::start(unsigned hz)
{
    switch (bell_signal(hz, terminal_can_flash())) {
    case BellSignal::ring: beep(); break;
    case BellSignal::flash: flash(); break;
    case BellSignal::none: break;
    }
}

}  // namespace qv
