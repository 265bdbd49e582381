#pragma once

#include <string>

namespace qv {

// The text of `qv7734 --help`; `ports` lists this machine's parallel ports.
std::string usage_text(const std::string& ports);

}  // namespace qv
