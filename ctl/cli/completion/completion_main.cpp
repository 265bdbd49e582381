// Writes the bash completion of qv7734ctl from its command table:
//     qv7734ctl_completion TEMPLATE OUTPUT
// The template's @QV7734CTL_TABLE@ line becomes the table, as bash.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ctl/cli/command_table.h"

namespace {

using namespace qv::ctl;

// Single-quoted for bash; the table holds no quote, but stay safe.
std::string quoted(std::string_view text)
{
    std::string out = "'";
    // A quote cannot stand inside single quotes, so each one closes the string, adds an escaped
    // quote and opens it again: a'b becomes 'a'\''b'.
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Each flag becomes one quoted word of four fields split by bars: --output with -o, a value and
// @files gives '--output|-o|1|@files'. A flag with no short name leaves that field empty, so the
// later fields keep their places.
void flag_entries(std::ostringstream& out, std::span<const Flag> flags)
{
    for (const Flag& f : flags)
        out << " " << quoted(std::string(f.name) + "|" + std::string(f.short_name) + "|" + (f.value.empty() ? "" : "1") + "|" +
                             std::string(f.complete));
}

std::string table()
{
    std::ostringstream out;
    out << "# Generated from the command table of qv7734ctl.\n_qv7734ctl_commands=";
    std::string names;
    for (const Command* c : command_table()) {
        if (!names.empty())
            names += ' ';
        names += c->name;
    }
    out << quoted(names) << "\n\n";
    out << "# _qv7734ctl_spec COMMAND: its flags (\"--long|-s|takes a value|what the value\n"
           "# completes to\"), its argument words and file endings; \"\" for the program's own.\n";
    out << "_qv7734ctl_spec()\n{\n    case $1 in\n    \"\")\n        flags=(";
    flag_entries(out, global_flags());
    out << " ) ;;\n";
    for (const Command* c : command_table()) {
        out << "    " << c->name << ")\n        flags=(";
        flag_entries(out, c->flags);
        out << " )\n        first=" << quoted(c->words.first) << " rest=" << quoted(c->words.rest)
            << " rest_after=" << quoted(c->words.rest_after) << " files=" << quoted(c->words.files)
            << " negative=" << (c->negative_arguments ? "1" : "''") << " ;;\n";
    }
    // A word that is no command makes the bash function return 1. No newline follows the brace,
    // since whatever stands after the mark in the template, its line end included, is kept.
    out << "    *) return 1 ;;\n    esac\n}";
    return out.str();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: qv7734ctl_completion TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    const std::string mark = "@QV7734CTL_TABLE@";
    const size_t at = script.find(mark);
    // A template that cannot be opened leaves the text empty, so that case and a template without
    // the mark both end here, before the output is opened and truncated.
    if (!in || at == std::string::npos) {
        std::cerr << "qv7734ctl_completion: no " << mark << " in " << argv[1] << "\n";
        return 1;
    }
    script.replace(at, mark.size(), table());
    std::ofstream out(argv[2], std::ios::trunc);
    out << script;
    // The stream buffers, so a write error may show only once the text is flushed; testing before
    // that could report success for a file cut short.
    out.flush();
    if (!out) {
        std::cerr << "qv7734ctl_completion: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
