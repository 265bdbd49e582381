/*
 * Each tone lasts from sound() to nosound(), timed by delay().
 */
#include "machine/tones.h"

#include "machine/dos.h"

namespace qv {

void beep_good()
{
    sound(1000);
    delay(10);
    nosound();
}

void beep_bad()
{
    sound(100);
    delay(100);
    nosound();
}

}  // namespace qv
