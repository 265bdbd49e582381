#include "ctl/base/messages.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv::ctl {

namespace {

bool utf8 = true;

}  // namespace

void take_locale()
{
    if (std::setlocale(LC_CTYPE, ""))
        utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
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

}  // namespace qv::ctl
