#pragma once
// serve: the reading loop of log, every S seconds, with an HTTP server on
// its own threads that answers GET /metrics from the latest readings. A
// scrape never waits on the bus; the bus is only touched by the loop.

#include <string>
#include <vector>

#include "ctl/session/ctl_clock.h"
#include "machine/result.h"

namespace qv::ctl {

struct ServeOptions {
    std::string listen = "127.0.0.1:9734";
    double interval_s = 5.0;
};

// An address to listen on: "ADDR:PORT" with a numeric IPv4 address and a
// port 1..65535; given back as it was written, which is the server's own
// form.
Result<std::string> check_listen(const std::string& text);

// Whether `text` can be listened on now; if not, why, in one line.
Status can_listen(const std::string& text);

// Listens, then reads the ports until a stop; the exit status. The server's
// threads are left running: the caller ends the process.
int run_serve(const ServeOptions& options, const std::vector<int>& ports, CtlClock& clock);

}  // namespace qv::ctl
