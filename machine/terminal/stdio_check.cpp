/*
 * Tests both descriptors before choosing a message, so the error can tell one failure from two;
 * success is an empty Status.
 */
#include <unistd.h>

#include "machine/terminal/terminal.h"

namespace qv {

Status stdio_is_terminal()
{
    bool in = isatty(STDIN_FILENO);
    bool out = isatty(STDOUT_FILENO);
    if (in && out)
        return {};
    return Error{!in && !out ? "standard input and output are not a terminal"
                 : !in       ? "standard input is not a terminal"
                             : "standard output is not a terminal"};
}

}  // namespace qv
