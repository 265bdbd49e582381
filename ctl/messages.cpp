/*
 * Prints each message as one prefixed line on standard error.
 */
#include "ctl/messages.h"

#include <cstdio>
#include <string>

namespace qv::ctl {

void message(std::string_view text)
{
    std::string line = std::string(program_name) + ": ";
    // One line, whatever the text holds.
    for (char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    // Keeps earlier output ahead of the message when both share a terminal.
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

int fail(int status, std::string_view text)
{
    message(text);
    return status;
}

}  // namespace qv::ctl
