/*
 * Declares the routines that draw temperature, set points and configuration.
 */
#pragma once

namespace qv {

void thermometer(int temp);
void thermostat(int t_reg, int value);
void configuration(int config);

}  // namespace qv
