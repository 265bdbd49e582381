#include <unistd.h>

#include <cstdio>

#include "machine/terminal/terminal.h"

namespace qv {

bool stdio_is_terminal()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

int refuse_non_terminal()
{
    bool in = isatty(STDIN_FILENO);
    bool out = isatty(STDOUT_FILENO);
    const char* what = !in && !out ? "standard input and output are not a terminal"
                       : !in       ? "standard input is not a terminal"
                                   : "standard output is not a terminal";
    std::fprintf(stderr, "qv7734: %s\n", what);
    return 2;
}

}  // namespace qv
