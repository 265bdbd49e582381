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
void wr_part(int wr_reg, int param);
int read_val(int rd_reg, int val_old);
int check_port();

}  // namespace qv
