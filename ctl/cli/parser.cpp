/*
 * Reads the words of the command line from left to right into an Invocation, first with the
 * program's flags alone and, once a command is named, with that command's flags too. The first
 * word that does not fit ends the reading with a one-line error, which for an unknown name may
 * suggest the nearest known one. Whether help, the version or a run was asked for is settled after
 * the last word, and the checks that matter only to a run come after that.
 */
#include "ctl/cli/parser.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ctl/cli/command_table.h"

namespace qv::ctl {
namespace {

// An empty value is shown as '' so that a message does not end in a bare colon.
std::string shown(std::string_view value)
{
    return value.empty() ? std::string("''") : std::string(value);
}

// Edits from one word to the other, a swap of two neighbours counted as one.
size_t edit_distance(std::string_view a, std::string_view b)
{
    // d[i][j] is the distance between the first i letters of a and the first j of b. Row and
    // column 0 are the cost of deleting or inserting everything, and the last cell is the answer.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours costs one edit instead of two: for "gte" and "get" the last
            // cell takes d[1][1] + 1 = 1. Both indices must be above 1, as the test looks two
            // letters back.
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

// Where `typed` is a slip for one of `names`: a start of a longer name
// ("therm") is as near as a typo; nothing when none is near enough.
std::optional<size_t> nearest_of(std::string_view typed, const std::vector<std::string_view>& names)
{
    std::optional<size_t> best;
    size_t best_distance = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // "therm" would be five edits from "thermostat" but counts as one here. An empty word
        // starts every name, so it is kept out of this rule.
        const size_t d = names[i].starts_with(typed) && !typed.empty() ? 1 : edit_distance(typed, names[i]);
        // Strictly less, so that of two equally near names the earlier one is kept.
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    // Up to three typed letters allow one edit and four or more allow two; a wider limit would
    // match short words to almost anything.
    return best && best_distance <= std::max<size_t>(1, std::min<size_t>(2, typed.size() / 2)) ? best : std::nullopt;
}

// "unknown option: --intervl (did you mean --interval?)": the nearest of
// `flags` by their long names, whatever dashes the word had.
std::string unknown_option(std::string_view word, std::span<const Flag> flags)
{
    std::string said = "unknown option: " + std::string(word);
    // The value is cut off first, so "--intervl=5" is compared as "intervl".
    std::string_view typed = word.substr(0, word.find('='));
    while (typed.starts_with('-'))
        typed.remove_prefix(1);
    std::vector<std::string_view> names;
    // Drops the two dashes, so each flag's name must begin with "--". The names keep the order of
    // the flags, which lets the position found index `flags` below.
    for (const Flag& f : flags)
        names.push_back(f.name.substr(2));
    if (const std::optional<size_t> near = nearest_of(typed, names))
        said += " (did you mean " + std::string(flags[*near].name) + "?)";
    return said;
}

// A word that stands for a negative number where a command takes one: a
// minus, then a digit or a point ("-5", "-.5"), or a unit with its number
// left out ("-F"), which the value's own check then refuses by name.
bool negative_number(std::string_view word)
{
    if (word.size() < 2 || word[0] != '-')
        return false;
    // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be.
    // Only this one character is looked at, so "-5x" passes here as well.
    const char c = word[1];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
           (word.size() == 2 && std::string_view("CcFf").find(c) != std::string_view::npos);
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
    // A copy, with the program's flags first; find_flag returns the first match and so prefers
    // them over a command's flag of the same name.
    std::vector<Flag> all(global_flags().begin(), global_flags().end());
    if (command)
        all.insert(all.end(), command->flags.begin(), command->flags.end());
    return all;
}

}  // namespace

const Command* nearest_command(std::string_view name)
{
    std::vector<std::string_view> names;
    for (const Command* c : command_table())
        names.push_back(c->name);
    // The names are in table order, so the position found is also the command's place in the
    // table.
    const std::optional<size_t> near = nearest_of(name, names);
    return near ? command_table()[*near] : nullptr;
}

Result<CommandLine> parse_command_line(const std::vector<std::string>& words)
{
    CommandLine line;
    Invocation& inv = line.invocation;
    bool flags_ended = false;
    std::vector<Flag> flags = flags_of(nullptr);

    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Only the first "--" ends the flags; a second one is an ordinary word. Words after it can
        // still name the command.
        if (!flags_ended && word == "--") {
            flags_ended = true;
            continue;
        }
        // A lone "-" is no flag and is taken as a plain word.
        const bool dashed = word.size() > 1 && word[0] == '-';
        const bool long_flag = word.starts_with("--");
        // Needs the command to be known already: "-5" before the command's name is read as a flag.
        // Where it applies, it wins over a short flag spelled the same.
        const bool argument = inv.command && inv.command->negative_arguments && !long_flag && negative_number(word);
        if (!flags_ended && dashed && !argument) {
            // --name, --name=value; -x, -x value, -xvalue as getopt reads them.
            const size_t split = long_flag ? word.find('=') : 2;
            // "--output=x" splits at the '=', "-ofile" after two characters into "-o" and "file".
            // A long flag without '=' gives npos, which takes the whole word as the name and makes
            // `attached` false.
            const std::string name = word.substr(0, split);
            const Flag* flag = find_flag(flags, name);
            const bool attached = split < word.size();
            // Short flags cannot be bundled: one that takes no value but has letters after it is
            // reported as an unknown option.
            if (!flag || (!long_flag && attached && flag->value.empty())) {
                const std::string said = unknown_option(word, flags);
                return Error{inv.command ? std::string(inv.command->name) + ": " + said : said};
            }
            std::string value;
            if (flag->value.empty()) {
                if (attached)
                    return Error{std::string(flag->name) + ": takes no value: " + word};
            } else if (attached) {
                // A long flag skips its '='. A short one keeps all that follows, so "-o=x" has the
                // value "=x".
                value = word.substr(long_flag ? split + 1 : split);
            } else if (i + 1 < words.size()) {
                // Takes the next word whatever it looks like, even one with a leading dash, and
                // moves i so that the word is not read again.
                value = words[++i];
            } else {
                return Error{std::string(flag->name) + ": needs a value (" + std::string(flag->value) + ")"};
            }
            // A flag without a value or a check is stored as true.
            FlagValue read = true;
            if (flag->check) {
                Result<FlagValue> checked = flag->check(value);
                if (!checked)
                    return Error{std::string(flag->name) + ": " + checked.error() + ": " + shown(value)};
                read = std::move(*checked);
            } else if (!flag->value.empty()) {
                read = value;
            }
            // Tested after the value was read, so a second use with a bad value is reported for
            // the value first. Values are stored under the long name, whichever spelling was
            // typed.
            if (inv.given(*flag))
                return Error{std::string(flag->name) + ": given twice" + (flag->value.empty() ? "" : ": " + shown(value))};
            inv.values.emplace(flag->name, std::move(read));
            continue;
        }
        if (!inv.command) {
            inv.command = find_command(word);
            if (!inv.command) {
                if (const Command* near = nearest_command(word))
                    return Error{"no such command: " + shown(word) + " (did you mean " + std::string(near->name) + "?)"};
                return Error{"no such command: " + shown(word) + " (commands: " + command_list() + ")"};
            }
            // Only from here on are the command's own flags known; "-o" before "plot" is an
            // unknown option. The new vector ends the life of what find_flag pointed to, which is
            // why `flag` is not kept beyond one turn of the loop.
            flags = flags_of(inv.command);
            continue;
        }
        if (inv.args.size() >= inv.command->max_args)
        {
            // A command that takes several says how many.
            if (inv.command->max_args > 1)
                return Error{std::string(inv.command->name) + ": at most " + std::to_string(inv.command->max_args) +
                             " arguments: " + shown(word)};
            return Error{std::string(inv.command->name) + ": unexpected argument: " + shown(word)};
        }
        inv.args.push_back(word);
    }
    // Help wins over the version when both are given. An error in any word has already returned by
    // now, so "--help" does not hide a mistyped flag.
    line.asked = inv.given(help_flag)      ? CommandLine::Asked::help
                 : inv.given(version_flag) ? CommandLine::Asked::version
                                           : CommandLine::Asked::run;
    if (line.asked == CommandLine::Asked::run && !inv.command)
        return Error{"no command given (see qv7734ctl --help)"};
    // A list or "all" is refused here, before any bench is opened, for a command that does not
    // take several ports; a request for help is let through.
    const PortList ports = inv.ports();
    if (line.asked == CommandLine::Asked::run && !inv.command->several_ports && (ports.all || ports.ports.size() > 1))
        return Error{std::string(inv.command->name) + " takes one port: --port " + port_list_text(ports)};
    return line;
}

}  // namespace qv::ctl
