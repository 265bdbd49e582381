#include "entry/changes.h"

#include "machine/tones.h"
#include "entry/input_field.h"
#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/dos.h"
#include "screen/cell_actions.h"
#include "screen/displays.h"
#include "screen/layout.h"

// Every register change is confirmed the same way: write, high tone, a
// pause for the part to take the value, read back, and the screen ends on
// what the part holds rather than on what was asked for.

namespace qv {
namespace {

constexpr unsigned settle_ms = 200;

// One degree warmer; the byte wraps from -1 to 0 and stops at +127.
int step_up(int value)
{
    if (value < 127 || (value > 127 && value < 255))
        return value + 1;
    if (value == 255)
        return 0;
    return value;
}

// One degree colder; the byte wraps from 0 to -1 and stops at -128.
int step_down(int value)
{
    if (value > 128 || (value > 0 && value < 128))
        return value - 1;
    if (value == 0)
        return 255;
    return value;
}

int changed_config(int op, int config)
{
    const CellAction cell = action_of(op);
    switch (cell.action) {
    case Action::toggle_flag: return config ^ cell.operand;
    case Action::clear_flag: return config & ~cell.operand;
    default: return config;
    }
}

// A register not read since the link was found (a key typed ahead of the
// first read, or of the first read after a link loss) is read before it is
// changed; 0 when the part does not answer, and the key is refused.
int read_base(int reg, int* val)
{
    if (register_known(reg))
        return 1;
    const FilteredRead base = read_twice(reg, *val);
    if (!base.agreed) {
        beep_bad();
        return 0;
    }
    *val = base.value;
    return 1;
}

}  // namespace

void enter_thermostat(int type, int thermostat_reg, int op, int* val)
{
    if (!read_base(thermostat_reg, val))
        return;
    const int shown = *val;
    switch (action_of(op).action) {
    case Action::step_up:
        *val = step_up(*val);
        break;
    case Action::step_down:
        *val = step_down(*val);
        break;
    default:
        *val = input_word(type, op_place[op][0], op_place[op][1], *val);
        break;
    }

    // Written even when nothing changed: the tone then still confirms the key.
    wr_part(thermostat_reg, *val);
    beep_good();
    thermostat(thermostat_reg, *val);
    delay(settle_ms);
    // A part that did not answer the read's reset, or had gone by its
    // closing reset, tells nothing of what it holds: the value shown before
    // comes back and stays the base of the next change.
    int read_back = 0;
    *val = read_closed(thermostat_reg, &read_back) ? read_back : shown;
    thermostat(thermostat_reg, *val);
}

void enter_config(int op, int* conf_old, int* conf_new)
{
    if (!read_base(reg_config, conf_old))
        return;
    const int base = *conf_old;
    *conf_old = changed_config(op, *conf_old);

    // A read opens the change; what it gives is replaced by the read back.
    int opening = 0;
    if (read_closed(reg_config, &opening))
        *conf_new = opening;

    // THF and TLF go out as 1, so that changing another flag cannot clear
    // them; only the two clearing cells write one of them as 0.
    const bool clears_flag = action_of(op).action == Action::clear_flag;
    wr_part(reg_config, clears_flag ? *conf_old : *conf_old | cfg_thf | cfg_tlf);
    beep_good();
    delay(settle_ms);

    write_com(op_config_done);
    send_5206(slot_reset);

    // Unanswered, the read back tells nothing: the flags shown stay, and the
    // next change is made on the value this one was made on.
    int read_back = 0;
    if (read_closed(reg_config, &read_back)) {
        *conf_new = read_back;
        configuration(*conf_new);
    } else {
        *conf_old = base;
    }
}

}  // namespace qv
