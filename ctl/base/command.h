#pragma once
// A command of qv7734ctl as one entry of the command table: its name, its
// help, its flags with what their values must be, what its arguments
// complete to, and the function that runs it. The parser, --help, the
// dispatch and the bash completion all read the table, so a command lives
// in its own file and in one line of cli/command_table.cpp.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/base/port_list.h"

namespace qv::ctl {

// What a flag's value must be: the complaint when it is not (the value
// itself is added after it), nothing when it is good.
using ValueCheck = std::optional<std::string> (*)(std::string_view text);

struct Flag {
    std::string_view name = {};         // "--output"
    std::string_view short_name = {};   // "-o", or empty
    std::string_view value = {};        // "FILE" in the help; empty for a switch
    std::string_view help = {};
    ValueCheck check = nullptr;    // nullptr: any value
    // What the completion offers for the value: empty for nothing, "@files"
    // for file names, otherwise the words themselves.
    std::string_view complete = {};
};

// What the completion offers for a command's arguments.
struct ArgumentWords {
    std::string_view first = {};        // the first argument's words
    std::string_view rest = {};         // each later argument's words
    std::string_view rest_after = {};   // the later words only after this first one
    std::string_view files = {};        // file names with these endings ("csv jsonl")
};

struct Invocation;

struct Command {
    std::string_view name = {};
    std::string_view synopsis = {};     // the arguments, as the usage line shows them
    std::string_view summary = {};      // one line, in the list of commands
    std::string_view details = {};      // COMMAND --help, after the usage line
    std::vector<Flag> flags = {};
    ArgumentWords words = {};
    size_t max_args = 0;
    // A word with one leading '-' is an argument (a negative set point), not a flag.
    bool negative_arguments = false;
    // --port may name several ports (1,3) or all.
    bool several_ports = false;
    int (*run)(const Invocation&) = nullptr;
};

// What the command line asked for, each flag's value checked.
struct Invocation {
    const Command* command = nullptr;
    int port = 1;                      // the first of `ports`
    PortList ports{{1}, false};
    bool json = false;
    std::vector<std::string> args;
    std::map<std::string, std::string, std::less<>> values;   // by long name; "" for a switch

    bool given(std::string_view flag) const { return values.contains(flag); }
    std::optional<std::string> value(std::string_view flag) const;
    // A number flag's value, checked by the parser already.
    std::optional<double> number(std::string_view flag) const;
};

}  // namespace qv::ctl
