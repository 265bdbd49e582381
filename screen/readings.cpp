/*
 * Turns a temperature byte into one of four fixed-width texts; Celsius and Fahrenheit use the
 * signed value, the other two the raw byte.
 */
#include "screen/readings.h"

#include <cstdio>

#include "link/device.h"

namespace qv {

void format_reading(Reading kind, int byte, char* out, std::size_t size)
{
    int celsius = signed_celsius(byte);
    switch (kind) {
    case Reading::celsius:
        std::snprintf(out, size, " %4d \xF8" "C ", celsius);
        break;
    case Reading::fahrenheit:
        // For 0xC9, which is -55 C, this gives -99 + 32 = -67.0.
        std::snprintf(out, size, "%6.1f \xF8" "F", static_cast<double>(celsius) * 9.0 / 5.0 + 32.0);
        break;
    case Reading::hexadecimal:
        std::snprintf(out, size, "   %02Xh   ", byte);
        break;
    case Reading::binary: {
        char bits[10];
        int_to_8(byte, bits);
        std::snprintf(out, size, "%sb", bits);
        break;
    }
    }
}

}  // namespace qv
