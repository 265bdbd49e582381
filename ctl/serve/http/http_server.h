#pragma once
// serve's HTTP side: one event-loop thread (libmicrohttpd on epoll) that
// answers every connection, so an idle or slow client costs a file
// descriptor and a little memory, never a thread; each connection is let go
// after a while without a byte. With passwords, a second thread checks them
// (bcrypt) while the request waits. It knows nothing of the metrics: it asks
// for the exposition text at every scrape.
//
//     /            a page that names the program and links to /metrics
//     /metrics     the exposition
//     /-/healthy   200 while the server runs
//     /-/ready     200 once there is something to serve, 503 before
//
// Paths match exactly; GET and HEAD only. TLS and passwords come from the
// web configuration file.

#include <functional>
#include <memory>
#include <string>

#include "ctl/serve/http/web_config.h"
#include "machine/result.h"

namespace qv::ctl {

struct HttpSite {
    std::string name;        // the program, for the landing page
    std::string version;
    std::function<std::string()> metrics;   // the exposition, built for each scrape
    std::function<bool()> ready;            // there is something to serve
};

struct HttpLimits {
    unsigned idle_timeout_s = 10;       // a connection that sends nothing for this long is closed
    unsigned connections = 10000;       // at most, and never more than the open-files limit allows
};

class HttpServer {
public:
    // Serves on `listen_fd` (bound and listening; the server takes it) from
    // a thread of its own, which takes none of the stop signals.
    static Result<std::unique_ptr<HttpServer>> start(int listen_fd, HttpSite site, const WebConfig& web,
                                                     HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    struct State;

private:
    explicit HttpServer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Raises the soft limit of open files to the hard one; the soft limit now.
unsigned raise_open_files_limit();

}  // namespace qv::ctl
