// The command table is the one list of the companion's commands and flags:
// what --help, the completion and the manual page say must follow it, and
// its parser speaks the program's own one-line messages.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ctl/base/command.h"
#include "ctl/cli/command_table.h"
#include "ctl/cli/help.h"
#include "ctl/cli/parser.h"

namespace qv::ctl {
namespace {

// A path that cannot be opened gives an empty string, not an error, so a caller has to check that
// it got some text.
std::string file_text(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The manual page with its escaped minus signs as typed.
std::string manual()
{
    std::string page = file_text(QV7734CTL_MANUAL);
    // The search starts over after each replacement, and it ends because each one makes the page a
    // character shorter. Flag names can then be looked up as the table spells them, "--port" and
    // not "\-\-port".
    for (size_t at; (at = page.find("\\-")) != std::string::npos;)
        page.replace(at, 2, "-");
    return page;
}

// Returns the text from the newline before the heading up to the next heading. Searching from
// start + 1 keeps the section from ending at its own heading. For the last section `end` is npos,
// and substr cuts the oversized count at the end of the page. A heading that is not found gives
// "".
std::string section(const std::string& page, const std::string& name)
{
    const size_t start = page.find("\n.SH " + name + "\n");
    const size_t end = page.find("\n.SH ", start + 1);
    return start == std::string::npos ? "" : page.substr(start, end - start);
}

TEST(CommandTable, EveryCommandAndFlagIsInTheHelpAndTheManual)
{
    const std::string page = manual();
    const std::string commands = section(page, "COMMANDS");
    // Without this stop, an unreadable manual or a renamed heading would show up as one failure
    // for every command and flag.
    ASSERT_FALSE(commands.empty());
    const std::string top_help = help_text(nullptr);
    for (const Flag& f : global_flags()) {
        EXPECT_NE(top_help.find(f.name), std::string::npos) << f.name;
        EXPECT_NE(section(page, "OPTIONS").find(f.name), std::string::npos) << f.name;
    }
    for (const Command* c : command_table()) {
        SCOPED_TRACE(std::string(c->name));
        // The newline, the two spaces before the name and the space after it tie the match to a
        // row of the command list, so a name that only turns up in running text does not count.
        EXPECT_TRUE(std::regex_search(top_help, std::regex("\n  " + std::string(c->name) + " ")));
        // A tagged paragraph of COMMANDS opens with the command's name.
        EXPECT_TRUE(std::regex_search(commands, std::regex("\n\\.TP\n\\.B[^\n]*\\b" + std::string(c->name) + "\\b")))
            << "no paragraph in COMMANDS of the manual";
        const std::string help = help_text(c);
        for (const Flag& f : c->flags) {
            EXPECT_NE(help.find(f.name), std::string::npos) << f.name;
            // The whole COMMANDS section is searched, so a flag passes here wherever in that
            // section it is described.
            EXPECT_NE(commands.find(f.name), std::string::npos) << f.name << " is not in the manual";
            if (!f.short_name.empty()) {
                EXPECT_NE(commands.find(f.short_name), std::string::npos) << f.short_name << " is not in the manual";
            }
        }
    }
}

TEST(CommandTable, NamesAndFlagsAreUnique)
{
    std::set<std::string_view> names;
    for (const Command* c : command_table()) {
        EXPECT_TRUE(names.insert(c->name).second) << c->name;
        // A new set for each command: two commands may share a flag, as log and plot do with
        // --output, but one command may not have it twice.
        std::set<std::string_view> flags;
        // The program's own flags go in first, so a command flag that repeats one of them fails as
        // well.
        for (const Flag& f : global_flags()) {
            flags.insert(f.name);
            flags.insert(f.short_name);
        }
        for (const Flag& f : c->flags) {
            EXPECT_TRUE(flags.insert(f.name).second) << c->name << " " << f.name;
            // A flag without a short form has an empty short_name. Inserting it would make the
            // second such flag look like a duplicate.
            if (!f.short_name.empty()) {
                EXPECT_TRUE(flags.insert(f.short_name).second) << c->name << " " << f.short_name;
            }
        }
    }
}

TEST(CommandLine, TakesFlagsWhereverTheyStand)
{
    struct Case {
        int line;
        std::vector<std::string> words;
        std::string command;
        std::vector<std::string> args;
        std::map<std::string_view, FlagValue, std::less<>> values;   // as read, once
        // 1 in the rows that give no --port, since the first port is the default.
        int port;
        bool json;
    };
    // --port is kept as a list even when it names a single port; port() gives that one back as a
    // plain number.
    const PortList lpt2{{2}, false}, lpt3{{3}, false};
    const Case cases[] = {
        {__LINE__, {"--port", "2", "get", "th"}, "get", {"th"}, {{"--port", lpt2}}, 2, false},
        {__LINE__, {"get", "th", "--port=3", "--json"}, "get", {"th"}, {{"--port", lpt3}, {"--json", true}}, 3, true},
        {__LINE__, {"log", "--above=-.5", "--below", "-10"}, "log", {}, {{"--above", -0.5}, {"--below", -10.0}}, 1, false},
        {__LINE__, {"log", "--count", "7", "--interval", "2.5"}, "log", {}, {{"--count", 7LL}, {"--interval", 2.5}}, 1, false},
        {__LINE__, {"set", "tl", "-.5"}, "set", {"tl", "-.5"}, {}, 1, false},
        {__LINE__, {"set", "tl", "-F", "--json"}, "set", {"tl", "-F"}, {{"--json", true}}, 1, true},
        {__LINE__, {"set", "--", "tl", "-5"}, "set", {"tl", "-5"}, {}, 1, false},
        {__LINE__, {"plot", "-o", "a.svg", "a.csv"}, "plot", {"a.csv"}, {{"--output", std::string("a.svg")}}, 1, false},
        // A short flag's value may be attached to it, as getopt takes it.
        {__LINE__, {"log", "-ofile"}, "log", {}, {{"--output", std::string("file")}}, 1, false},
        {__LINE__, {"plot", "a.csv", "-o-"}, "plot", {"a.csv"}, {{"--output", std::string("-")}}, 1, false},
        // The next word is a flag's value whatever it looks like.
        {__LINE__, {"log", "-o", "-h"}, "log", {}, {{"--output", std::string("-h")}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Result<CommandLine> line = parse_command_line(c.words);
        // Has to stop the test, because the lines below reach through `line` and then through its
        // command pointer.
        ASSERT_TRUE(line) << line.error();
        ASSERT_NE(line->invocation.command, nullptr);
        EXPECT_EQ(line->invocation.command->name, c.command);
        EXPECT_EQ(line->invocation.args, c.args);
        EXPECT_EQ(line->invocation.values, c.values);
        EXPECT_EQ(line->invocation.port(), c.port);
        EXPECT_EQ(line->invocation.json(), c.json);
    }
}

// Slips a user makes on the command line, each refused with the one line
// that names it.
TEST(CommandLine, RefusesSlipsWithTheirOwnLine)
{
    // The text is the parser's own, without the program's name in front. An unknown option is
    // prefixed with the command only if the command came before it, so `--prot 2 get` has no
    // prefix while `get --jsno` has one. A repeated flag is reported under its long name, followed
    // by the second value if it takes one: `-o a.csv --output=b.csv` gives "--output: given twice:
    // b.csv".
    const struct {
        int line;
        std::vector<std::string> words;
        std::string said;
    } cases[] = {
        // Every flag given twice, the program's own as any command's.
        {__LINE__, {"--port", "1", "--port", "2", "get"}, "--port: given twice: 2"},
        {__LINE__, {"get", "--port=1", "--port", "3"}, "--port: given twice: 3"},
        {__LINE__, {"--json", "get", "--json"}, "--json: given twice"},
        {__LINE__, {"get", "--raw", "--raw"}, "--raw: given twice"},
        {__LINE__, {"log", "--count", "3", "--count", "4"}, "--count: given twice: 4"},
        {__LINE__, {"log", "-o", "a.csv", "--output=b.csv"}, "--output: given twice: b.csv"},
        // An unknown option names the nearest one, as a mistyped command does.
        {__LINE__, {"log", "--intervl", "2"}, "log: unknown option: --intervl (did you mean --interval?)"},
        {__LINE__, {"log", "--intervl=2"}, "log: unknown option: --intervl=2 (did you mean --interval?)"},
        {__LINE__, {"serve", "--lisen", "127.0.0.1:1"}, "serve: unknown option: --lisen (did you mean --listen?)"},
        {__LINE__, {"--prot", "2", "get"}, "unknown option: --prot (did you mean --port?)"},
        {__LINE__, {"get", "--jsno"}, "get: unknown option: --jsno (did you mean --json?)"},
        {__LINE__, {"get", "--frob"}, "get: unknown option: --frob"},
        // Where a value is expected, a single-dash word that is no number is an option.
        {__LINE__, {"set", "tl", "-x"}, "set: unknown option: -x"},
        {__LINE__, {"log", "-x"}, "log: unknown option: -x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Result<CommandLine> line = parse_command_line(c.words);
        ASSERT_FALSE(line);
        EXPECT_EQ(line.error(), c.said);
    }
}

// -h and --help after any command, wherever they stand, ask for its help.
TEST(CommandLine, HelpAfterAnyCommand)
{
    for (const Command* command : command_table())
        for (const char* help : {"-h", "--help"}) {
            SCOPED_TRACE(std::string(command->name) + " " + help);
            const Result<CommandLine> line = parse_command_line({std::string(command->name), help});
            ASSERT_TRUE(line) << line.error();
            EXPECT_EQ(line->asked, CommandLine::Asked::help);
            // Compares addresses: the parser must hand back the table's own entry, not a copy.
            EXPECT_EQ(line->invocation.command, command);
        }
    // The help flag also has to win where `set` is still looking for a value. In `set th -5 -h`
    // the -5 is taken as an argument and -h is not, and `set config -h` parses although `set
    // config` alone is refused when run.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"set", "tl", "-h"}, {"set", "config", "-h"}, {"set", "th", "-5", "-h"}, {"get", "temp", "-h"}}) {
        SCOPED_TRACE(words.back());
        const Result<CommandLine> line = parse_command_line(words);
        ASSERT_TRUE(line) << line.error();
        EXPECT_EQ(line->asked, CommandLine::Asked::help);
        EXPECT_EQ(line->invocation.command, find_command(words.front()));
    }
}

TEST(CommandLine, NamesTheNearestCommand)
{
    // nullptr stands for no suggestion. A shortened name counts as near, as "therm" does for
    // "thermostat", but "x" and the empty word are too little to go on.
    const std::pair<const char*, const char*> cases[] = {
        {"gte", "get"}, {"sett", "set"}, {"therm", "thermostat"}, {"detetc", "detect"}, {"lgo", "log"},
        {"xyzzy", nullptr}, {"prbe", "probe"}, {"x", nullptr}, {"", nullptr},
    };
    for (const auto& [typed, nearest] : cases) {
        SCOPED_TRACE(typed);
        const Command* c = nearest_command(typed);
        // Both null pointers become "", so that the names are compared as text and no null is
        // read.
        EXPECT_EQ(c ? std::string(c->name) : "", nearest ? nearest : "");
    }
}

}  // namespace
}  // namespace qv::ctl
