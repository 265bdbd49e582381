#pragma once
// The QV7734's byte traffic and registers, built from time slots.

namespace qv {

int write_com(int com);
void write_byte(int com);
void write_port(const char* data);
int read_8(char* data);
void int_to_8(int value, char* data);
int rd_part(int type);
// 1 and the value in *value when the part answered the read's reset; 0,
// with *value untouched, when it did not.
int read_register(int type, int* value);
// read_register and its closing reset, which is always sent: 1 when the
// part answered both.
int read_closed(int type, int* value);
void wr_part(int wr_reg, int param);
int read_val(int rd_reg, int val_old);
int check_port();

// The two-read filter of `read_val` without its pause: the value accepted
// now, and whether two reads in a row agreed on it (when they did not,
// `val_old` stands).
struct FilteredRead {
    int value;
    bool agreed;
};
FilteredRead read_twice(int rd_reg, int val_old);

// Whether register `type` has been read from the part since the port was
// chosen or the link was last lost: a change starts from what the part
// holds, never from a value the program has not read from it yet.
bool register_known(int type);
// Forgets (false) or takes as read (true) every register at once.
void set_registers_known(bool known);

// The first half of `check_port`: one look at the configuration register,
// with no mode pulse train; 1 when it shows a live part.
int link_answers();

}  // namespace qv
