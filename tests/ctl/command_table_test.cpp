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
    for (size_t at; (at = page.find("\\-")) != std::string::npos;)
        page.replace(at, 2, "-");
    return page;
}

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
    ASSERT_FALSE(commands.empty());
    const std::string top_help = help_text(nullptr);
    for (const Flag& f : global_flags()) {
        EXPECT_NE(top_help.find(f.name), std::string::npos) << f.name;
        EXPECT_NE(section(page, "OPTIONS").find(f.name), std::string::npos) << f.name;
    }
    for (const Command* c : command_table()) {
        SCOPED_TRACE(std::string(c->name));
        EXPECT_TRUE(std::regex_search(top_help, std::regex("\n  " + std::string(c->name) + " ")));
        // A tagged paragraph of COMMANDS opens with the command's name.
        EXPECT_TRUE(std::regex_search(commands, std::regex("\n\\.TP\n\\.B[^\n]*\\b" + std::string(c->name) + "\\b")))
            << "no paragraph in COMMANDS of the manual";
        const std::string help = help_text(c);
        for (const Flag& f : c->flags) {
            EXPECT_NE(help.find(f.name), std::string::npos) << f.name;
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
        std::set<std::string_view> flags;
        for (const Flag& f : global_flags()) {
            flags.insert(f.name);
            flags.insert(f.short_name);
        }
        for (const Flag& f : c->flags) {
            EXPECT_TRUE(flags.insert(f.name).second) << c->name << " " << f.name;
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
        std::map<std::string, std::string, std::less<>> values;
        int port;
        bool json;
    };
    const Case cases[] = {
        {__LINE__, {"--port", "2", "get", "th"}, "get", {"th"}, {{"--port", "2"}}, 2, false},
        {__LINE__, {"get", "th", "--port=3", "--json"}, "get", {"th"}, {{"--port", "3"}, {"--json", ""}}, 3, true},
        {__LINE__, {"log", "--above=-.5", "--below", "-10"}, "log", {}, {{"--above", "-.5"}, {"--below", "-10"}}, 1, false},
        {__LINE__, {"set", "tl", "-.5"}, "set", {"tl", "-.5"}, {}, 1, false},
        {__LINE__, {"set", "tl", "-F", "--json"}, "set", {"tl", "-F"}, {{"--json", ""}}, 1, true},
        {__LINE__, {"set", "--", "tl", "-5"}, "set", {"tl", "-5"}, {}, 1, false},
        {__LINE__, {"plot", "-o", "a.svg", "a.csv"}, "plot", {"a.csv"}, {{"--output", "a.svg"}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Result<CommandLine> line = parse_command_line(c.words);
        ASSERT_TRUE(line) << line.error();
        ASSERT_NE(line->invocation.command, nullptr);
        EXPECT_EQ(line->invocation.command->name, c.command);
        EXPECT_EQ(line->invocation.args, c.args);
        EXPECT_EQ(line->invocation.values, c.values);
        EXPECT_EQ(line->invocation.port, c.port);
        EXPECT_EQ(line->invocation.json, c.json);
    }
}

TEST(CommandLine, NamesTheNearestCommand)
{
    const std::pair<const char*, const char*> cases[] = {
        {"gte", "get"}, {"sett", "set"}, {"therm", "thermostat"}, {"detetc", "detect"}, {"lgo", "log"},
        {"xyzzy", nullptr}, {"prbe", "probe"}, {"x", nullptr}, {"", nullptr},
    };
    for (const auto& [typed, nearest] : cases) {
        SCOPED_TRACE(typed);
        const Command* c = nearest_command(typed);
        EXPECT_EQ(c ? std::string(c->name) : "", nearest ? nearest : "");
    }
}

}  // namespace
}  // namespace qv::ctl
