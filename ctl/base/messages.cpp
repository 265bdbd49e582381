#include "ctl/base/messages.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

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

namespace {

// The length of the UTF-8 sequence that starts `text`, 0 when it is none.
size_t utf8_length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || n > text.size() || (n == 2 && lead < 0xC2))
        return 0;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0;
    return n;
}

}  // namespace

std::string shown_in_message(std::string_view text)
{
    std::string out;
    size_t word = 0;   // bytes of the word so far
    bool cut = false;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            out += ' ';
            word = 0;
            cut = false;
            ++i;
            continue;
        }
        const size_t n = utf8_length(text.substr(i));
        if (word >= longest_word) {
            if (!cut)
                out += "...";
            cut = true;
        } else if (n == 0 || c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out.append(text.substr(i, n));
        }
        i += n == 0 ? 1 : n;
        word += n == 0 ? 1 : n;
    }
    return out;
}

void message(std::string_view text)
{
    // One line, whatever the text holds, and nothing but text for the terminal.
    std::string line = std::string(program_name) + ": " + shown_in_message(in_locale(text));
    line += '\n';
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

namespace {

bool json_failures = false;
bool written = false;

}  // namespace

void failures_as_json()
{
    json_failures = true;
}

void output_written()
{
    written = true;
}

int fail(int status, std::string_view text)
{
    message(text);
    if (json_failures && !written && status == exit_usage) {
        written = true;
        const nlohmann::ordered_json object{{"error", shown_in_message(in_locale(text))}, {"status", status}};
        std::fputs((object.dump() + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    return status;
}

int write_failed()
{
    const int err = errno;
    if (closed_output(err))
        return exit_usage;
    // Said on standard error alone: standard output is what failed.
    message(std::string("cannot write the output: standard output: ") + std::strerror(err));
    return exit_usage;
}

}  // namespace qv::ctl
