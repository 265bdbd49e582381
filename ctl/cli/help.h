#pragma once
// The program's --help and each command's, made from the command table.

#include <string>

#include "ctl/base/command.h"

namespace qv::ctl {

// The program's --help, or a command's.
std::string help_text(const Command* command);

}  // namespace qv::ctl
