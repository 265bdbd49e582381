// The commands of qv7734ctl. A new command is a file of its own that
// defines its Command, and one line here.

#include "ctl/cli/command_table.h"

namespace qv::ctl {

extern const Command detect_command, get_command, set_command, start_command, stop_command, convert_command,
    thermostat_command, comm_command, log_command, serve_command, dump_command, probe_command, plot_command;

namespace {

const Command* const commands[] = {
    &detect_command, &get_command,        &set_command,  &start_command, &stop_command,
    &convert_command, &thermostat_command, &comm_command, &log_command,   &serve_command,
    &dump_command,    &probe_command,    &plot_command,
};

const Flag globals[] = {port_flag, json_flag, help_flag, version_flag};

}  // namespace

std::span<const Flag> global_flags()
{
    return globals;
}

std::span<const Command* const> command_table()
{
    return commands;
}

const Command* find_command(std::string_view name)
{
    for (const Command* c : command_table())
        if (c->name == name)
            return c;
    return nullptr;
}

}  // namespace qv::ctl
