/*
 * Turns the text of a listen address into a socket address and opens a listening socket on it.
 * parse_listen splits the host from the port and fills a ListenAddress through ipv4 or ipv6, with
 * no name lookup. open_listener passes that to bound_socket and, when every interface is wanted on
 * a host without IPv6, tries once more with IPv4 alone.
 */
#include "ctl/serve/http/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "machine/text.h"

namespace qv::ctl {
namespace {

// Port 0, with which the kernel would pick a port itself, is refused like anything above 65535, so
// the cast below cannot truncate: 9734 passes, 65536 does not.
std::optional<uint16_t> port_of(const std::string& text)
{
    const std::optional<int> port = whole_word_number<int>(text);
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(*port);
}

ListenAddress ipv4(const std::string& text, in_addr host, uint16_t port)
{
    ListenAddress a;
    a.text = text;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr = host;
    std::memcpy(&a.addr, &in, sizeof in);
    a.length = sizeof in;
    a.loopback = (ntohl(host.s_addr) >> 24) == 127;
    return a;
}

ListenAddress ipv6(const std::string& text, in6_addr host, uint16_t port)
{
    ListenAddress a;
    a.text = text;
    sockaddr_in6 in{};
    in.sin6_family = AF_INET6;
    in.sin6_port = htons(port);
    in.sin6_addr = host;
    std::memcpy(&a.addr, &in, sizeof in);
    a.length = sizeof in;
    a.loopback = IN6_IS_ADDR_LOOPBACK(&host) ||
                 (IN6_IS_ADDR_V4MAPPED(&host) && host.s6_addr[12] == 127);
    return a;
}

Error cannot(const std::string& text, int err)
{
    return Error{"cannot listen on " + text + ": " + std::strerror(err)};
}

// The caller owns the descriptor returned; on -1 the reason is in err, and on success err is left
// as it was.
int bound_socket(const ListenAddress& a, int& err)
{
    const int fd = ::socket(a.addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    const int on = 1;
    const int off = 0;
    // Without this, a restart could be refused the port while connections of the previous run are
    // still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Every interface means IPv4 as well: the socket takes both.
    if (a.every_interface && a.addr.ss_family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        // Saved before close, which may overwrite errno.
        err = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

Result<ListenAddress> parse_listen(const std::string& text)
{
    const Error said{"not an address to listen on (ADDR:PORT, [ADDR]:PORT, localhost:PORT or :PORT, such as "
                     "127.0.0.1:9734): " + text};
    // The last colon is the one that splits, as an IPv6 host has its own: [::1]:9734 gives [::1]
    // and 9734.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return said;
    const std::optional<uint16_t> port = port_of(text.substr(colon + 1));
    if (!port)
        return said;
    const std::string host = text.substr(0, colon);
    if (host.empty()) {
        ListenAddress a = ipv6(text, in6addr_any, *port);
        a.every_interface = true;
        return a;
    }
    if (host == "localhost")
        return ipv4(text, in_addr{htonl(INADDR_LOOPBACK)}, *port);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr v6{};
        if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) != 1)
            return said;
        ListenAddress a = ipv6(text, v6, *port);
        a.every_interface = IN6_IS_ADDR_UNSPECIFIED(&v6);
        return a;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) != 1)
        return said;
    ListenAddress a = ipv4(text, v4, *port);
    a.every_interface = v4.s_addr == htonl(INADDR_ANY);
    return a;
}

Result<int> open_listener(const ListenAddress& a)
{
    int err = 0;
    int fd = bound_socket(a, err);
    // A host without IPv6 still has every IPv4 interface.
    if (fd < 0 && a.every_interface && a.addr.ss_family == AF_INET6 && err == EAFNOSUPPORT) {
        const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(&a.addr);
        // The stored port is in network order and ipv4 converts it again, so it goes back to host
        // order first.
        ListenAddress v4 = ipv4(a.text, in_addr{htonl(INADDR_ANY)}, ntohs(v6->sin6_port));
        v4.every_interface = true;
        fd = bound_socket(v4, err);
    }
    if (fd < 0)
        return cannot(a.text, err);
    return fd;
}

}  // namespace qv::ctl
