#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/link_state.h"
#include "link/slots.h"
#include "machine/dos.h"

// Register access by selector, the two-read filter of the polling loop and
// the link check. A register that cannot be read reads as 0 through
// rd_part; read_register tells such a read apart, and nothing takes its 0
// for the register's value. Only the link check judges the link.

namespace qv {

namespace {

// Further reads of a configuration that failed the link check while the
// part answered.
constexpr int config_rereads = 5;

// 1 when the part was still there to answer it.
int closing_reset()
{
    return send_5206(slot_reset);
}

bool link_up(int config)
{
    return (config & link_mask) == link_pattern;
}

}  // namespace

bool register_known(int type)
{
    return type >= reg_th && type <= reg_temp && link().known[type];
}

void set_registers_known(bool value)
{
    for (bool& k : link().known)
        k = value;
}

int read_register(int type, int* value)
{
    if (type < reg_th || type > reg_temp)
        return 0;
    if (write_com(read_opcodes[type]) == 0)
        return 0;
    char rd_data[10];
    *value = read_8(rd_data);
    return 1;
}

int read_closed(int type, int* value)
{
    const int answered = read_register(type, value);
    return closing_reset() && answered;
}

int rd_part(int type)
{
    int value = 0;
    read_register(type, &value);
    return value;
}

void wr_part(int wr_reg, int param)
{
    if (wr_reg < reg_th || wr_reg > reg_config)
        return;
    char wr_data[10];
    int_to_8(param, wr_data);
    if (write_com(write_opcodes[wr_reg]))
        write_port(wr_data);
}

// A read that the part did not answer (its reset, or the closing reset
// after it: a part pulled during the read gives bits of an empty socket)
// counts as one that disagrees, so the value last accepted stands until
// the part answers again. The traffic is the same as ever: such a read
// gives 0, and a second read follows when 0 differs from the value last
// accepted.
FilteredRead read_twice(int rd_reg, int val_old)
{
    int first = 0;
    const int first_answered = read_closed(rd_reg, &first);
    int second = first;
    int second_answered = first_answered;
    if (first != val_old) {
        second = 0;
        second_answered = read_closed(rd_reg, &second);
    }
    if (!first_answered || !second_answered)
        return {val_old, false};
    if (first == val_old || second == first) {
        link().known[rd_reg] = true;
        return {first, true};
    }
    return {val_old, false};
}

int read_val(int rd_reg, int val_old)
{
    const FilteredRead read = read_twice(rd_reg, val_old);
    delay(100);
    return read.value;
}

namespace {

// One look at the configuration register: 1 when it shows a live part;
// `answered` tells whether the part answered the read's reset and its
// closing reset.
int look(int* answered)
{
    int config_val = 0;
    *answered = read_closed(reg_config, &config_val);
    return link_up(config_val) ? 1 : 0;
}

}  // namespace

int link_answers()
{
    int answered = 0;
    return look(&answered);
}

// The mode train is for a part that answers no reset, as in thermostat
// mode. A part that answered is in communication mode whatever its
// configuration read gave: a wrong bit there is read again, and the train,
// which would switch such a part into thermostat mode, is not sent.
int check_port()
{
    int answered = 0;
    if (look(&answered))
        return 1;
    for (int again = 0; answered && again < config_rereads; ++again) {
        if (look(&answered))
            return 1;
    }
    if (!answered) {
        mode();
        if (link_answers())
            return 1;
    }
    set_registers_known(false);
    return 0;
}

}  // namespace qv
