#include "machine/bus_layout.h"
#include "link/device.h"
#include "link/slots.h"
#include "machine/dos.h"

// Register access by selector, the two-read filter of the polling loop and
// the link check. A register that cannot be read reads as 0; only the link
// check judges the link.

namespace qv {

namespace {

void closing_reset()
{
    send_5206(slot_reset);
}

bool link_up(int config)
{
    return (config & link_mask) == link_pattern;
}

}  // namespace

int rd_part(int type)
{
    if (type < reg_th || type > reg_temp)
        return 0;
    if (write_com(read_opcodes[type]) == 0)
        return 0;
    char rd_data[10];
    return read_8(rd_data);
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

FilteredRead read_twice(int rd_reg, int val_old)
{
    const int first = rd_part(rd_reg);
    closing_reset();
    if (first == val_old)
        return {first, true};
    const int second = rd_part(rd_reg);
    closing_reset();
    if (second == first)
        return {first, true};
    return {val_old, false};
}

int read_val(int rd_reg, int val_old)
{
    const FilteredRead read = read_twice(rd_reg, val_old);
    delay(100);
    return read.value;
}

int link_answers()
{
    const int config_val = rd_part(reg_config);
    closing_reset();
    return link_up(config_val) ? 1 : 0;
}

int check_port()
{
    if (link_answers())
        return 1;
    mode();
    return link_answers();
}

}  // namespace qv
