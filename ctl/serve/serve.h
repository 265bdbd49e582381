#pragma once
// serve: the reading loop of log, every S seconds, with an HTTP server on
// a thread of its own that answers from the latest readings. A scrape
// never waits on the bus; the bus is only touched by the loop.

#include <string>
#include <vector>

#include "ctl/session/ctl_clock.h"
#include "ctl/serve/http/listen_address.h"
#include "ctl/serve/http/web_config.h"
#include "machine/result.h"

namespace qv::ctl {

struct ServeOptions {
    std::string listen = "127.0.0.1:9734";
    double interval_s = 5.0;
    bool start = true;   // keep the part converting (--no-start: never send START)
    std::string web_config;   // --web.config.file; empty: plain HTTP, no passwords
};

// What serve takes before the bench is opened, so that a refusal leaves
// nothing behind: the socket bound and the web configuration read.
struct ServeSetup {
    int listen_fd = -1;
    WebConfig web;
};

// One line on an error; warns once when the metrics would go beyond this
// machine in plain HTTP.
Result<ServeSetup> prepare_serve(const ServeOptions& options);

// Serves, then reads the ports until a stop; the exit status. The server's
// thread is left running: the caller ends the process.
int run_serve(const ServeOptions& options, ServeSetup setup, const std::vector<int>& ports, CtlClock& clock);

}  // namespace qv::ctl
