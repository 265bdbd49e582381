// qv7734ctl: the QV7734 from scripts, on the same link and bench as the
// full-screen program. No terminal of its own: results on standard output,
// one-line messages on standard error, the exit status as documented.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/stop_signals.h"
#include "ctl/cli/help.h"
#include "ctl/cli/parser.h"
#include "machine/version.h"

namespace {

// The help or the version, as a command's results are written: in the
// locale, a failure said, a reader that went away the end by SIGPIPE.
int print_text(const std::string& text)
{
    using namespace qv::ctl;
    std::fputs(in_locale(text).c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return exit_done;
    const int status = write_failed();
    if (stop_signal() == SIGPIPE)
        end_by_signal(SIGPIPE);
    return status;
}

// Whether a command line the parser refused asks for JSON: --json among
// the words before a "--".
bool json_asked(const std::vector<std::string>& words)
{
    for (const std::string& w : words) {
        if (w == "--")
            return false;
        if (w == "--json")
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace qv::ctl;
    // A write past the file size limit fails with EFBIG, which each output
    // reports after its last whole row, as it does on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    take_locale();
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    const qv::Result<CommandLine> line = parse_command_line(words);
    if (line ? line->invocation.json() : json_asked(words))
        failures_as_json();
    if (!line)
        return fail(exit_usage, line.error());
    switch (line->asked) {
    case CommandLine::Asked::help:
        return print_text(help_text(line->invocation.command));
    case CommandLine::Asked::version:
        return print_text(std::string(program_name) + " " + QV7734_VERSION + "\n");
    case CommandLine::Asked::run:
        break;
    }
    return line->invocation.command->run(line->invocation);
}
