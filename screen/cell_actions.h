#pragma once
// What Enter does on each cell of the main screen: the one table that the
// dispatch of keys and the set-point and configuration changes both read.

#include <cstdint>

#include "machine/bus_layout.h"
#include "screen/layout.h"

namespace qv {

enum class Action : uint8_t {
    none,           // a blank cell: only the highlight is drawn again
    step_up,        // a set point one degree warmer
    step_down,      // a set point one degree colder
    typed,          // a set point typed in the cell's notation
    toggle_flag,    // a configuration flag inverted
    clear_flag,     // a configuration flag cleared
    switch_mode,    // the thermostat-mode prompt
    command,        // an opcode with no data
    exit,
};

struct CellAction {
    int cell;
    Action action;
    int reg;        // the register changed: 0 TH, 1 TL, 2 configuration
    int notation;   // of a typed set point: 0 °C, 1 °F, 2 hexadecimal, 3 binary (0 for the arrows)
    int operand;    // a flag's mask, or a command's opcode
};

inline constexpr CellAction cell_actions[] = {
    {cell_tl_celsius, Action::typed, reg_tl, 0, 0},
    {cell_tl_fahrenheit, Action::typed, reg_tl, 1, 0},
    {cell_tl_hex, Action::typed, reg_tl, 2, 0},
    {cell_tl_binary, Action::typed, reg_tl, 3, 0},
    {cell_tl_up, Action::step_up, reg_tl, 0, 0},
    {cell_tl_down, Action::step_down, reg_tl, 0, 0},
    {cell_power_up_mode, Action::toggle_flag, reg_config, 0, cfg_trb},
    {cell_switch_mode, Action::switch_mode, 0, 0, 0},
    {cell_clear_thf, Action::clear_flag, reg_config, 0, cfg_thf},
    {cell_clear_tlf, Action::clear_flag, reg_config, 0, cfg_tlf},
    {cell_th_up, Action::step_up, reg_th, 0, 0},
    {cell_th_down, Action::step_down, reg_th, 0, 0},
    {cell_start, Action::command, 0, 0, op_start},
    {cell_stop, Action::command, 0, 0, op_stop},
    {cell_exit, Action::exit, 0, 0, 0},
    {cell_th_celsius, Action::typed, reg_th, 0, 0},
    {cell_th_fahrenheit, Action::typed, reg_th, 1, 0},
    {cell_th_hex, Action::typed, reg_th, 2, 0},
    {cell_th_binary, Action::typed, reg_th, 3, 0},
    {cell_oneshot, Action::toggle_flag, reg_config, 0, cfg_oneshot},
    {cell_pol, Action::toggle_flag, reg_config, 0, cfg_pol},
};

// The row of `cell`; a cell without an operation gives Action::none.
constexpr CellAction action_of(int cell)
{
    for (const CellAction& a : cell_actions)
        if (a.cell == cell)
            return a;
    return {cell, Action::none, 0, 0, 0};
}

}  // namespace qv
