#pragma once
// A plain HTTP/1.0 client on 127.0.0.1 for the tests of serve: nothing but
// loopback is ever contacted. Every call has a deadline.

#include <chrono>
#include <optional>
#include <string>

namespace qv::test {

struct HttpReply {
    int status = 0;       // 200, 404, ...
    std::string headers;  // the status line and headers, as received
    std::string body;
};

// GET `target` from 127.0.0.1:`port`; nothing when no whole reply came by
// the deadline.
std::optional<HttpReply> http_get(int port, const std::string& target,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Sends `request` as it is to `address` (127.0.0.1 or ::1) and reads until
// the server closes: the reply, or nothing when the connection failed, no
// whole reply came, or the deadline passed first.
std::optional<HttpReply> http_exchange(const std::string& address, int port, const std::string& request,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A TCP port on 127.0.0.1 that nothing listens on now: bound once to port 0
// and let go, for a server to take right after.
int free_loopback_port();

// Asks until `port` answers GET `target` with 200, or the deadline passes.
std::optional<HttpReply> wait_for_http(int port, const std::string& target,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The value of the first sample of `series` (name and labels, as written)
// in a text exposition; nothing when it is absent.
std::optional<double> sample_value(const std::string& exposition, const std::string& series);

}  // namespace qv::test
