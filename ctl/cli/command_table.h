#pragma once
// The commands of qv7734ctl and the flags they all take.

#include <span>
#include <string_view>

#include "ctl/base/command.h"

namespace qv::ctl {

// The flags every command takes, before or after its name.
std::span<const Flag> global_flags();

// Every command, in the order --help lists them.
std::span<const Command* const> command_table();

const Command* find_command(std::string_view name);

}  // namespace qv::ctl
