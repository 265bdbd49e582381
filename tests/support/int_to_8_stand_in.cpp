// Stands in for the bit-string routine until the link code provides it;
// weak, so the real definition wins as soon as it is linked.
#include "link/device.h"

namespace qv {

__attribute__((weak)) void int_to_8(int value, char* data)
{
    for (int bit = 0; bit < 8; ++bit)
        data[bit] = (value & (0x80 >> bit)) ? '1' : '0';
    data[8] = '\0';
}

}  // namespace qv
