#pragma once
// The commands that talk to the part, each on the selected port of an open
// bench; each gives back the exit status and prints only its results.

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ctl/session/set_values.h"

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

int run_detect(const Output& o);
int run_get(const Output& o, const std::vector<int>& regs);
int run_set_point(const Output& o, int reg, int byte);
int run_set_config(const Output& o, const ConfigChange& change);
int run_command(const Output& o, int opcode);   // start, stop
int run_convert(const Output& o);
int run_thermostat(const Output& o);
int run_comm(const Output& o);
// The four registers once each, as raw bytes by read opcode.
int run_dump(const Output& o);

// Says that the part on the selected port did not answer; the exit status.
int no_answer(const Output& o);

// Writes `text` and a newline, flushed at once; false when it could not be written.
bool put_line(std::FILE* out, const std::string& text);

}  // namespace qv::ctl
