/*
 * Talks HTTP to servers on this machine over plain non-blocking sockets. http_get builds a request
 * for http_exchange, which connects, sends and reads until the server closes, with poll waits
 * bounded by a single deadline. wait_for_http repeats http_get until a 200 comes, which suits a
 * server that is still starting. Failures come back as an empty optional, or as port 0 from
 * free_loopback_port.
 */
#include "support/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace qv::test {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int left_ms(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // Clamped at zero because poll takes a negative timeout as a wait without end.
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::optional<HttpReply> http_exchange(const std::string& address, int port, const std::string& request,
                                       std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    sockaddr_storage a{};
    socklen_t length = 0;
    if (address == "::1") {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<uint16_t>(port));
        v6.sin6_addr = in6addr_loopback;
        std::memcpy(&a, &v6, sizeof v6);
        length = sizeof v6;
    } else if (address == "127.0.0.1") {
        const sockaddr_in v4 = loopback(port);
        std::memcpy(&a, &v4, sizeof v4);
        length = sizeof v4;
    } else {
        // Names such as localhost end here too, since the address is compared as text and not
        // resolved.
        return std::nullopt;   // loopback only
    }
    const int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<HttpReply> reply;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), length);
    if (rc != 0 && errno == EINPROGRESS) {
        // A non-blocking connect is settled once the socket turns writable, but that also happens
        // on failure, so SO_ERROR tells which it was.
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        rc = ::poll(&p, 1, left_ms(until)) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0
                 ? 0
                 : -1;
    }
    // The request must go out in one send; a partial send counts as failure. MSG_NOSIGNAL keeps a
    // closed peer from killing the process with SIGPIPE.
    if (rc == 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::string text;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // On a timeout the text read so far is dropped, so a caller never gets half a reply.
            if (::poll(&p, 1, left_ms(until)) != 1)
                break;
            char buffer[8192];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                text.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // The server ends an HTTP/1.0 reply by closing.
            const size_t blank = text.find("\r\n\r\n");
            // In "HTTP/1.0 200 OK" the status starts at offset 9, and a size above 12 guarantees
            // its three digits are there. The headers stop before the blank line and the body
            // starts after its four bytes.
            if (n == 0 && text.starts_with("HTTP/1.") && blank != std::string::npos && text.size() > 12) {
                HttpReply r;
                r.status = std::atoi(text.c_str() + 9);
                r.headers = text.substr(0, blank);
                r.body = text.substr(blank + 4);
                reply = r;
            }
            break;
        }
    }
    ::close(fd);
    return reply;
}

std::optional<HttpReply> http_get(int port, const std::string& target, std::chrono::milliseconds timeout)
{
    return http_exchange("127.0.0.1", port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", timeout);
}

int free_loopback_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    // Binding to port 0 lets the system choose, and getsockname tells what it chose.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

std::optional<HttpReply> wait_for_http(int port, const std::string& target, std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        // Each try gets two seconds of its own, so one silent connection does not use up the whole
        // wait.
        std::optional<HttpReply> r = http_get(port, target, std::chrono::seconds(2));
        if (r && r->status == 200)
            return r;
        // A refused connection fails at once, so without this pause the loop would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::optional<double> sample_value(const std::string& exposition, const std::string& series)
{
    std::istringstream in(exposition);
    std::string line;
    // The space after the name keeps "jobs" from matching "jobs_total 3" or a series with labels.
    while (std::getline(in, line))
        if (line.size() > series.size() && line.starts_with(series) && line[series.size()] == ' ')
            return std::strtod(line.c_str() + series.size() + 1, nullptr);
    return std::nullopt;
}

}  // namespace qv::test
