#include "control/dispatch.h"

#include "control/prompt.h"
#include "machine/tones.h"
#include "entry/changes.h"
#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/dos.h"
#include "machine/stop.h"
#include "screen/layout.h"
#include "screen/navigation.h"

namespace qv {
namespace {

// A command with no data: the opcode after an answered reset, the closing
// reset and the high tone, whether or not the part answered.
void send_command(int opcode)
{
    write_com(opcode);
    send_5206(slot_reset);
    beep_good();
}

void thermostat_mode(int* done, int* restart)
{
    signed char d = switch_mode();
    if (d == 'q' || d == 'Q' || stopping()) {
        *done = 1;  // the part stays in thermostat mode
    } else {
        *restart = 1;
        mode();
    }
}

void enter_key(int* op, int* th, int* tl, int* config_old, int* config_new, int* done, int* restart)
{
    switch (*op) {
    case 1: enter_thermostat(0, 1, 1, tl); break;
    case 2: enter_thermostat(1, 1, 2, tl); break;
    case 3: enter_thermostat(2, 1, 3, tl); break;
    case 4: enter_thermostat(3, 1, 4, tl); break;
    case 10: enter_thermostat(0, 1, 10, tl); break;
    case 13: enter_thermostat(0, 1, 13, tl); break;
    case 14: enter_config(14, config_old, config_new); break;
    case 15: thermostat_mode(done, restart); break;
    case 16: enter_config(16, config_old, config_new); break;
    case 17: enter_config(17, config_old, config_new); break;
    case 19: enter_thermostat(0, 0, 19, th); break;
    case 22: enter_thermostat(0, 0, 22, th); break;
    case 25: send_command(op_start); break;
    case 26: send_command(op_stop); break;
    case 27: *done = 1; break;
    case 28: enter_thermostat(0, 0, 28, th); break;
    case 29: enter_thermostat(1, 0, 29, th); break;
    case 30: enter_thermostat(2, 0, 30, th); break;
    case 31: enter_thermostat(3, 0, 31, th); break;
    case 34: enter_config(34, config_old, config_new); break;
    case 35: enter_config(35, config_old, config_new); break;
    default: break;
    }
    draw_cursor(*op, 1);
}

}  // namespace

void perform_op(int* op, int* th, int* tl, int* config_old, int* config_new, int* done, int* restart)
{
    signed char c = static_cast<signed char>(getch());
    switch (static_cast<uint8_t>(c)) {
    case 0x00:
    case 0xE0:
        *op = move_cursor(*op);
        break;
    case 0x0D:
        enter_key(op, th, tl, config_old, config_new, done, restart);
        break;
    case 0x1B:
        *done = 1;
        break;
    default:
        beep_bad();
        break;
    }
}

signed char switch_mode()
{
    static constexpr PromptLine lines[] = {
        {24, 10, "Communication to the QV7734 is off"},
        {28, 12, "Part is in thermostat mode"},
        {11, 14, "Type 'm' to toggle back to communication mode, or 'q' to quit"},
    };
    mode();
    return static_cast<signed char>(show_prompt(lines, "mMqQ"));
}

}  // namespace qv
