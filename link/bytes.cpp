#include <cstring>

#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"

// Bytes on the part's bus, least significant bit first both ways, and the
// bit strings (most significant bit first) in which the screen shows them.

namespace qv {

int write_com(int com)
{
    if (send_5206(slot_reset) == 0)
        return 0;
    write_byte(com);
    return 1;
}

void write_byte(int com)
{
    for (int bit = 0; bit < 8; ++bit)
        send_5206((com >> bit) & 1 ? slot_write1 : slot_write0);
}

void write_port(const char* data)
{
    for (size_t i = std::strlen(data); i-- > 0;)
        send_5206(data[i] == '1' ? slot_write1 : slot_write0);
}

int read_8(char* data)
{
    int value = 0;
    int weight = 1;
    data[8] = '\0';
    for (int pos = 7; pos >= 0; --pos) {
        if (send_5206(slot_read)) {
            data[pos] = '1';
            value += weight;
        } else {
            data[pos] = '0';
        }
        weight *= 2;
    }
    return value;
}

void int_to_8(int value, char* data)
{
    // The low eight bits, so that even a negative value gives a bit string.
    const int current = value & 0xFF;
    for (int pos = 0; pos < 8; ++pos)
        data[pos] = (current >> (7 - pos)) & 1 ? '1' : '0';
    data[8] = '\0';
}

}  // namespace qv
