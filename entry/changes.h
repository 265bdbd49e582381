/*
 * Declares the calls that enter thermostat and configuration values, passed by pointer.
 */
#pragma once

namespace qv {

void enter_thermostat(int type, int thermostat_reg, int op, int* val);
void enter_config(int op, int* conf_old, int* conf_new);

}  // namespace qv
