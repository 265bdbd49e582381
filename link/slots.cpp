#include "link/slots.h"

#include "link/port.h"
#include "machine/bus_layout.h"
#include "link/deadline.h"
#include "machine/dos.h"
#include "machine/stop.h"

// A time slot: the slot kind goes onto the data lines, a strobe on the
// control port starts it, and the adapter pulls the status line low while
// it works and releases it when done. Both waits share one deadline, and
// nothing pauses inside a slot: the program follows the adapter as fast as
// it can poll.

namespace qv {

uint32_t M = 0;

namespace {

bool line_high()
{
    return (inportb(IN) & status_line) != 0;
}

// A program that is ending stops waiting for the adapter at once.
bool timed_out()
{
    return stopping() || deadline_passed(*sysclk, M);
}

void strobe()
{
    outportb(IN_OUT, control_rest);
    outportb(IN_OUT, control_strobe);
}

// The adapter pulls the line low when it takes the slot...
void await_take()
{
    while (line_high() && !timed_out()) {
    }
}

// ...and releases it when the slot is done.
void await_release()
{
    while (!line_high() && !timed_out()) {
    }
}

uint8_t slot_data(int command)
{
    switch (command) {
    case slot_reset: return data_reset;
    case slot_write0: return data_write0;
    default: return data_idle;
    }
}

}  // namespace

// Once the program is ending no slot starts: a transaction cut short is
// one the part drops at its next reset, never a wrong value written.
int send_5206(int command)
{
    if (stopping())
        return 0;
    M = *sysclk + 1;
    outportb(OUT, slot_data(command));
    strobe();
    await_take();
    outportb(OUT, data_idle);
    await_release();
    if (command == slot_reset)
        return timed_out() ? 0 : 1;
    outportb(OUT, data_write0);
    return line_high() ? 1 : 0;
}

void toggle()
{
    if (stopping())
        return;
    M = *sysclk + 1;
    strobe();
    await_take();
    await_release();
}

void mode()
{
    outportb(OUT, data_mode);
    for (int i = 0; i < mode_train_pulses; ++i)
        toggle();
    outportb(OUT, data_idle);
}

}  // namespace qv
