#include "ctl/cli/parser.h"

#include <algorithm>

#include "ctl/cli/command_table.h"

namespace qv::ctl {
namespace {

std::string shown(std::string_view value)
{
    return value.empty() ? std::string("''") : std::string(value);
}

// Edits from one word to the other, a swap of two neighbours counted as one.
size_t edit_distance(std::string_view a, std::string_view b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

const Flag* find_flag(std::span<const Flag> flags, std::string_view word)
{
    for (const Flag& f : flags)
        if (word == f.name || (!f.short_name.empty() && word == f.short_name))
            return &f;
    return nullptr;
}

std::string command_list()
{
    std::string list;
    for (const Command* c : command_table())
        list += (list.empty() ? "" : ", ") + std::string(c->name);
    return list;
}

// The flags a command takes: its own and the program's.
std::vector<Flag> flags_of(const Command* command)
{
    std::vector<Flag> all(global_flags().begin(), global_flags().end());
    if (command)
        all.insert(all.end(), command->flags.begin(), command->flags.end());
    return all;
}

}  // namespace

const Command* nearest_command(std::string_view name)
{
    const Command* best = nullptr;
    size_t best_distance = 0;
    for (const Command* c : command_table()) {
        // A start of a longer name ("therm") is as near as a typo.
        const size_t d = c->name.starts_with(name) && !name.empty() ? 1 : edit_distance(name, c->name);
        if (!best || d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    return best && best_distance <= std::max<size_t>(1, std::min<size_t>(2, name.size() / 2)) ? best : nullptr;
}

Result<CommandLine> parse_command_line(const std::vector<std::string>& words)
{
    CommandLine line;
    Invocation& inv = line.invocation;
    bool flags_ended = false;
    std::vector<Flag> flags = flags_of(nullptr);

    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool dashed = word.size() > 1 && word[0] == '-';
        const bool long_flag = word.starts_with("--");
        if (!flags_ended && word == "--") {
            flags_ended = true;
            continue;
        }
        if (!flags_ended && dashed && (long_flag || !inv.command || !inv.command->negative_arguments)) {
            const size_t eq = long_flag ? word.find('=') : std::string::npos;
            const std::string name = word.substr(0, eq);
            const Flag* flag = find_flag(flags, name);
            if (!flag) {
                std::string said = "unknown option: " + word;
                if (inv.command)
                    said = std::string(inv.command->name) + ": " + said;
                return Error{said};
            }
            std::string value;
            if (flag->value.empty()) {
                if (eq != std::string::npos)
                    return Error{std::string(flag->name) + ": takes no value: " + word};
            } else if (eq != std::string::npos) {
                value = word.substr(eq + 1);
            } else if (i + 1 < words.size()) {
                value = words[++i];
            } else {
                return Error{std::string(flag->name) + ": needs a value (" + std::string(flag->value) + ")"};
            }
            if (flag->check)
                if (const std::optional<std::string> wrong = flag->check(value))
                    return Error{std::string(flag->name) + ": " + *wrong + ": " + shown(value)};
            if (flag->name == "--help")
                line.asked = CommandLine::Asked::help;
            else if (flag->name == "--version" && line.asked != CommandLine::Asked::help)
                line.asked = CommandLine::Asked::version;
            else if (flag->name == "--port")
                inv.ports = *parse_port_list(value);
            else if (flag->name == "--json")
                inv.json = true;
            else if (!flag->value.empty() && inv.values.contains(flag->name))
                return Error{std::string(flag->name) + ": given twice: " + shown(value)};
            inv.values[std::string(flag->name)] = value;
            continue;
        }
        if (!inv.command) {
            inv.command = find_command(word);
            if (!inv.command) {
                if (const Command* near = nearest_command(word))
                    return Error{"no such command: " + shown(word) + " (did you mean " + std::string(near->name) + "?)"};
                return Error{"no such command: " + shown(word) + " (commands: " + command_list() + ")"};
            }
            flags = flags_of(inv.command);
            continue;
        }
        if (inv.args.size() >= inv.command->max_args)
            return Error{std::string(inv.command->name) + ": unexpected argument: " + shown(word)};
        inv.args.push_back(word);
    }
    if (line.asked == CommandLine::Asked::run && !inv.command)
        return Error{"no command given (see qv7734ctl --help)"};
    inv.port = inv.ports.all ? 1 : inv.ports.ports.front();
    if (line.asked == CommandLine::Asked::run && !inv.command->several_ports && (inv.ports.all || inv.ports.ports.size() > 1))
        return Error{std::string(inv.command->name) + " takes one port: --port " + inv.values["--port"]};
    return line;
}

}  // namespace qv::ctl
