#pragma once
// Where serve listens: "ADDR:PORT" with a numeric IPv4 address, "[ADDR]:PORT"
// with an IPv6 one, "localhost:PORT" (127.0.0.1, no resolver asked) or
// ":PORT" for every interface, IPv6 and IPv4 alike where the host has IPv6.

#include <sys/socket.h>

#include <string>

#include "machine/result.h"

namespace qv::ctl {

struct ListenAddress {
    std::string text;           // as the user wrote it
    sockaddr_storage addr{};
    socklen_t length = 0;
    bool every_interface = false;
    bool loopback = false;      // 127.0.0.0/8 or ::1: only this host can connect
};

Result<ListenAddress> parse_listen(const std::string& text);

// A socket bound to `a` and listening, non-blocking and closed on exec; or
// why not, in one line ("cannot listen on TEXT: Address already in use").
Result<int> open_listener(const ListenAddress& a);

}  // namespace qv::ctl
