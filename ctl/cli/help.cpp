/*
 * Builds the help text from the command table, so a command added there shows up without a change
 * here. With a command it gives that command's usage, summary, details and options; with a null
 * pointer it gives the program's usage, flags, command list, exit statuses and environment. Both
 * ways lay out their flags through flag_lines, which lines up the help column.
 */
#include "ctl/cli/help.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ctl/cli/command_table.h"
#include "ctl/session/gpio_support.h"

namespace qv::ctl {
namespace {

constexpr std::string_view exit_statuses =
    "Exit status:\n"
    "  0  done\n"
    "  1  a log limit (--above, --below) was reached\n"
    "  2  usage, configuration or value error (nothing was sent to the part)\n"
    "  3  the part did not answer (no port, nothing on it, or the part in thermostat mode)\n"
    "  4  a read-back differs from what was written\n"
    "  128+N  ended by signal N (Ctrl-C: SIGINT, 130)\n"
    "With several ports, the status of the first port that failed.\n";

constexpr std::string_view environment =
    "Environment, as for qv7734: QV7734_PORTS, QV7734_SIM, QV7734_SIM_STATE,\n"
    "QV7734_SIM_CONTROL, QV7734_TRACE (see qv7734ctl(1)).\n";

// Works in two passes, because the column where the help starts is known only after the longest
// left part has been measured.
void flag_lines(std::string& text, std::span<const Flag> flags)
{
    std::vector<std::pair<std::string, std::string_view>> lines;
    size_t width = 0;
    for (const Flag& f : flags) {
        // The six spaces are as wide as "  -o, ", so long names line up whether or not a flag has
        // a short one. "  -o, --output FILE.svg" is 23 wide; if that is the longest, every help
        // text starts after 25 characters.
        std::string left = f.short_name.empty() ? "      " : "  " + std::string(f.short_name) + ", ";
        left += f.name;
        if (!f.value.empty())
            left.append(" ").append(f.value);
        width = std::max(width, left.size());
        lines.emplace_back(std::move(left), f.help);
    }
    // The width is at least each left part's size, so the subtraction cannot wrap below zero and
    // two spaces or more remain.
    for (const auto& [left, help] : lines)
        text += left + std::string(width + 2 - left.size(), ' ') + std::string(help) + "\n";
}

}  // namespace

std::string help_text(const Command* command)
{
    std::string text;
    if (command) {
        text += "Usage: qv7734ctl [--port N] [--json] " + std::string(command->name);
        // The usage line shows optional parts only when the command has them; its own flags stand
        // as [OPTIONS] and are listed further down, without the program's flags.
        if (!command->flags.empty())
            text += " [OPTIONS]";
        if (!command->synopsis.empty())
            text.append(" ").append(command->synopsis);
        text.append("\n").append(command->summary).append("\n");
        if (!command->details.empty())
            text.append("\n").append(command->details);
        if (!command->flags.empty()) {
            text += "\nOptions:\n";
            flag_lines(text, command->flags);
        }
        return text;
    }
    text += "Usage: qv7734ctl [--port N] [--json] COMMAND [ARGS...]\n"
            "       qv7734ctl COMMAND --help\n"
            "Read, program and log a QV7734 digital thermostat from scripts.\n\nOptions:\n";
    flag_lines(text, global_flags());
    text += "\nCommands:\n";
    // Measured over the whole table first, for the same reason as in flag_lines.
    size_t width = 0;
    for (const Command* c : command_table())
        width = std::max(width, c->name.size());
    for (const Command* c : command_table())
        text += "  " + std::string(c->name) + std::string(width + 2 - c->name.size(), ' ') + std::string(c->summary) + "\n";
    text += "\n" + std::string(exit_statuses) + "\n" + std::string(environment);
    text += gpio_help_line();
    return text;
}

}  // namespace qv::ctl
