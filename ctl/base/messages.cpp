#include "ctl/base/messages.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "ctl/base/exit_status.h"
#include "ctl/base/stop_signals.h"

namespace qv::ctl {

namespace {

bool utf8 = true;

}  // namespace

void take_locale()
{
    // A locale that is named but not installed leaves the C locale, and
    // ASCII with it.
    utf8 = std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Only the character set is taken: numbers keep their point.
    std::setlocale(LC_CTYPE, "C");
}

std::string in_locale(std::string_view text)
{
    std::string out(text);
    if (utf8)
        return out;
    for (size_t at; (at = out.find("\u00B0")) != std::string::npos;)
        out.erase(at, std::strlen("\u00B0"));
    return out;
}

void message(std::string_view text)
{
    std::string line = std::string(program_name) + ": ";
    // One line, whatever the text holds.
    for (char c : in_locale(text))
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

int fail(int status, std::string_view text)
{
    message(text);
    return status;
}

int write_failed()
{
    const int err = errno;
    if (closed_output(err))
        return exit_usage;
    return fail(exit_usage, std::string("cannot write the output: standard output: ") + std::strerror(err));
}

}  // namespace qv::ctl
