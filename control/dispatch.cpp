/*
 * Turns one key of the main screen into a cursor move, an action on the part, a refusal tone or a
 * request to leave. Enter looks up the action of the cell under the cursor and runs it. Results go
 * back through the caller's pointers, and the caller tests done and restart after each key.
 */
#include "control/dispatch.h"

#include "control/prompt.h"
#include "machine/tones.h"
#include "entry/changes.h"
#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/dos.h"
#include "machine/stop.h"
#include "screen/cell_actions.h"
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
    // A prompt cut short by a stop returns 0, not 'q', so stopping() is tested as well.
    if (d == 'q' || d == 'Q' || stopping()) {
        *done = 1;  // the part stays in thermostat mode
    } else {
        *restart = 1;
        // switch_mode() already called mode() once before its prompt; this second call toggles
        // back, and restart redraws the screen the prompt cleared.
        mode();
    }
}

void enter_key(int* op, int* th, int* tl, int* config_old, int* config_new, int* done, int* restart)
{
    const CellAction cell = action_of(*op);
    switch (cell.action) {
    case Action::step_up:
    case Action::step_down:
    case Action::typed:
        enter_thermostat(cell.notation, cell.reg, *op, cell.reg == reg_th ? th : tl);
        break;
    case Action::toggle_flag:
    case Action::clear_flag:
        enter_config(*op, config_old, config_new);
        break;
    case Action::switch_mode: thermostat_mode(done, restart); break;
    case Action::command: send_command(cell.operand); break;
    case Action::exit: *done = 1; break;
    case Action::none: break;
    }
    draw_cursor(*op, 1);
}

}  // namespace

void perform_op(int* op, int* th, int* tl, int* config_old, int* config_new, int* done, int* restart)
{
    // 0xE0 becomes -32 here; the cast to uint8_t in the switch restores 224, so its case label
    // matches.
    signed char c = static_cast<signed char>(getch());
    switch (static_cast<uint8_t>(c)) {
    // The scan code after the prefix is left for move_cursor to read.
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
