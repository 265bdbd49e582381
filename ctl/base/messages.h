#pragma once
// Every message of the companion is one line on standard error,
// "qv7734ctl: what went wrong: the value".

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::ctl {

inline constexpr const char* program_name = "qv7734ctl";

void message(std::string_view text);

// `text` as a message shows it: on one line; control characters and bytes
// that are no UTF-8 as \xNN, so what a user typed cannot drive the
// terminal; a word longer than `longest_word` bytes cut, "..." after it.
inline constexpr size_t longest_word = 200;
std::string shown_in_message(std::string_view text);

// Text for standard output or error in the user's locale: where that is not
// UTF-8 the degree sign goes ("21 C", as sensors prints), the units stay.
std::string in_locale(std::string_view text);
// Reads the locale's character set (LC_ALL, LC_CTYPE, LANG) once, at start.
void take_locale();

// Says `text` and gives back `status`, for `return fail(...)`.
int fail(int status, std::string_view text);

// Under --json a command line refused before anything was written is said
// on standard output too, as one object ({"error":"...","status":2}), for
// a script that reads only the JSON. Once something has gone to standard
// output (`output_written`), nothing is added there.
void failures_as_json();
void output_written();

// After a write to standard output failed: says so with the cause, status
// 2; or, when its reader went away (head), nothing, and the command ends
// by SIGPIPE once the bench is given back, as the shell's own tools end.
int write_failed();

}  // namespace qv::ctl
