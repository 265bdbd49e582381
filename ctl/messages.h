#pragma once
// Every message of the companion is one line on standard error,
// "qv7734ctl: what went wrong: the value".

#include <string_view>

namespace qv::ctl {

inline constexpr const char* program_name = "qv7734ctl";

void message(std::string_view text);

// Says `text` and gives back `status`, for `return fail(...)`.
int fail(int status, std::string_view text);

}  // namespace qv::ctl
