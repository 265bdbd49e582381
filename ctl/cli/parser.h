#pragma once
// The command line of qv7734ctl, read by the command table:
//     qv7734ctl [--port N] [--json] COMMAND [ARGS...]
//     qv7734ctl --help | --version | [--help] COMMAND --help
// Flags of the program may also follow the command; a flag's value may be
// given as the next word, after '=', or attached to a short flag (-ofile),
// and each flag once; "--" ends the flags. Each value is read into its
// type by the flag's check, once.

#include <string>
#include <string_view>
#include <vector>

#include "ctl/base/command.h"
#include "machine/result.h"

namespace qv::ctl {

struct CommandLine {
    enum class Asked { run, help, version };
    Asked asked = Asked::run;
    Invocation invocation;    // for help: the command asked about, if any
};

// The words after the program's name; a one-line message naming what is wrong.
Result<CommandLine> parse_command_line(const std::vector<std::string>& words);

// The command nearest to a mistyped name, if any is near enough.
const Command* nearest_command(std::string_view name);

}  // namespace qv::ctl
