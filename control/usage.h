#pragma once

#include <string>

namespace qv {

// The text of `qv7734 --help`; `ports` lists this machine's parallel ports
// and `gpio_chips` its GPIO chips.
std::string usage_text(const std::string& ports, const std::string& gpio_chips = "  none");

// What the command line asks for. Only an argument that begins with '-' is
// an option; any other is the port, of which only the first character counts.
enum class Request { run, help, version, bad_option };
Request request_of(int argc, char** argv);

// The one line for an option the program does not know (without the
// program's name, which the entry point puts in front).
std::string bad_option_message(const char* option);

}  // namespace qv
