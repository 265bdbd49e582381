#pragma once
// What a command prints and how: its lines on standard output (each port's
// prefixed when it runs on several), its JSON objects, and the messages that
// every command gives the same way.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ctl/base/messages.h"

namespace qv::ctl {

struct Output {
    std::FILE* out = stdout;
    bool json = false;
    int port = 1;
    // Several ports in one call: each line starts with the port ("LPT1 "),
    // and the JSON object goes into `collect` for one object of them all.
    std::string prefix;
    nlohmann::ordered_json* collect = nullptr;
    bool raw = false;   // get: the values alone
};

// Writes `text` and a newline, flushed at once; false when it could not be written.
bool put_line(std::FILE* out, const std::string& text);

// The JSON object of a command: one line, or into `collect`.
bool put_object(const Output& o, nlohmann::ordered_json object);

// Registers read (selector, value), one line each or one JSON object; the exit status.
int printed(const Output& o, const std::vector<std::pair<int, int>>& values);

// A command that prints nothing as text says what it did as one JSON object.
int done_object(const Output& o, nlohmann::ordered_json object);

// Says what failed on the port of `o`, and gives back `status`; under
// --json standard output gets it as one object too ({"port":1,"error":
// "...","status":3}), or the port's member of the object of several.
int failed(const Output& o, int status, const std::string& text);

// Says that the bench has no LPT `lpt` (or no port of `o`, under --json
// as its object too); the exit status.
int no_such_port(int lpt);
int no_such_port(const Output& o);

// Says that the bench has none of LPT1, LPT2 and LPT3; the exit status.
int no_port_at_all();

// Says that the part on the selected port did not answer; the exit status.
int no_answer(const Output& o);

// "LPT1 0x378", or "LPT1 gpio:gpiochip0:17:27:22" for GPIO lines.
std::string port_name(int lpt);

}  // namespace qv::ctl
