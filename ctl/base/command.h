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

#include "ctl/base/flag_values.h"
#include "ctl/base/port_list.h"

namespace qv::ctl {

struct Flag {
    std::string_view name = {};         // "--output"
    std::string_view short_name = {};   // "-o", or empty
    std::string_view value = {};        // "FILE" in the help; empty for a switch
    std::string_view help = {};
    ValueCheck check = nullptr;    // nullptr: any value, as its text
    // What the completion offers for the value: empty for nothing, "@files"
    // for file names, "@files.svg" for those of that ending (and folders),
    // "@ports" for a port or a list of them, otherwise the words themselves.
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
    // Its arguments may be negative numbers: there a word with one leading
    // '-' that looks like one ("-5", "-.5", "-F") is an argument, not a flag.
    bool negative_arguments = false;
    // --port may name several ports (1,3) or all.
    bool several_ports = false;
    int (*run)(const Invocation&) = nullptr;
};

// The flags every command takes, before or after its name.
inline constexpr Flag port_flag = {"--port", "", "N|N,N|all",
                                   "LPT port 1..3 (default 1); get, log, serve and dump also take a list (1,2) or all",
                                   port_number, "@ports"};
inline constexpr Flag json_flag = {"--json", "", "", "every report as one JSON object on one line (log: JSON Lines)"};
inline constexpr Flag help_flag = {"--help", "-h", "", "this help; after a command, the command's own"};
inline constexpr Flag version_flag = {"--version", "-V", "", "the program's name and version"};

// What the command line asked for, each flag's value checked and read once.
struct Invocation {
    const Command* command = nullptr;
    std::vector<std::string> args;
    std::map<std::string_view, FlagValue, std::less<>> values;   // by the flag's long name

    bool given(const Flag& flag) const { return values.contains(flag.name); }
    // The value `flag`'s check read, of the type it reads.
    template <typename T>
    std::optional<T> value(const Flag& flag) const
    {
        const auto it = values.find(flag.name);
        return it == values.end() ? std::nullopt : std::optional<T>(std::get<T>(it->second));
    }
    // --port: LPT1 unless it names others.
    PortList ports() const { return value<PortList>(port_flag).value_or(PortList{{1}, false}); }
    // The first port of them, LPT1 for all.
    int port() const;
    bool json() const { return given(json_flag); }
};

}  // namespace qv::ctl
