#pragma once
// The exit statuses of qv7734ctl: part of its interface, documented in its
// --help and manual page.

namespace qv::ctl {

enum ExitStatus : int {
    exit_done = 0,
    exit_limit = 1,       // a log limit was reached
    exit_usage = 2,       // usage, configuration or value error; nothing sent to the part
    exit_no_answer = 3,   // no port, nothing on it, or the part in thermostat mode
    exit_read_back = 4,   // a read-back differs from what was written
};

}  // namespace qv::ctl
