#include "entry/changes.h"

#include "control/tones.h"
#include "entry/input_field.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/dos.h"
#include "screen/displays.h"
#include "screen/layout.h"

// Every register change is confirmed the same way: write, high tone, a
// pause for the part to take the value, read back, and the screen ends on
// what the part holds rather than on what was asked for.

namespace qv {
namespace {

constexpr int config_reg = 2;
constexpr unsigned settle_ms = 200;

constexpr int op_tl_up = 10;
constexpr int op_tl_down = 13;
constexpr int op_th_up = 19;
constexpr int op_th_down = 22;

constexpr int op_power_up_mode = 14;
constexpr int op_clear_thf = 16;
constexpr int op_clear_tlf = 17;
constexpr int op_oneshot = 34;
constexpr int op_pol = 35;

constexpr int bit_oneshot = 0x01;
constexpr int bit_pol = 0x02;
constexpr int bit_trb = 0x04;
constexpr int bit_tlf = 0x08;
constexpr int bit_thf = 0x10;

constexpr int com_copy = 0xAF;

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
    switch (op) {
    case op_power_up_mode: return config ^ bit_trb;
    case op_clear_thf: return config & ~bit_thf;
    case op_clear_tlf: return config & ~bit_tlf;
    case op_oneshot: return config ^ bit_oneshot;
    case op_pol: return config ^ bit_pol;
    default: return config;
    }
}

}  // namespace

void enter_thermostat(int type, int thermostat_reg, int op, int* val)
{
    switch (op) {
    case op_tl_up:
    case op_th_up:
        *val = step_up(*val);
        break;
    case op_tl_down:
    case op_th_down:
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
    *val = rd_part(thermostat_reg);
    send_5206(slot_reset);
    thermostat(thermostat_reg, *val);
}

void enter_config(int op, int* conf_old, int* conf_new)
{
    *conf_old = changed_config(op, *conf_old);

    *conf_new = rd_part(config_reg);
    send_5206(slot_reset);

    // THF and TLF go out as 1, so that changing another flag cannot clear
    // them; only the two clearing cells write one of them as 0.
    const bool clears_flag = op == op_clear_thf || op == op_clear_tlf;
    wr_part(config_reg, clears_flag ? *conf_old : *conf_old | bit_thf | bit_tlf);
    beep_good();
    delay(settle_ms);

    write_com(com_copy);
    send_5206(slot_reset);

    *conf_new = rd_part(config_reg);
    send_5206(slot_reset);
    configuration(*conf_new);
}

}  // namespace qv
