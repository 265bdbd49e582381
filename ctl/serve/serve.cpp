#include "ctl/serve/serve.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>

#include <prometheus/exposer.h>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/log/reading_loop.h"
#include "ctl/serve/serve_metrics.h"

namespace qv::ctl {
namespace {

// Enough workers for every connection a lab's clients keep open, as each
// connection holds one until it is answered or times out.
constexpr const char* worker_threads = "256";
// A client that has not sent its whole request by then (one that sends a
// byte a second) gives its worker back.
constexpr const char* request_timeout_ms = "5000";
// A worker only parses a request and copies the exposition: a small stack
// will do, where the default would reserve 8 MB for each of them.
constexpr size_t worker_stack_bytes = 512 * 1024;
// The workers share two heaps rather than taking one each (64 MB reserved
// apiece); a scrape allocates little.
constexpr int heaps = 2;

// Debian's civetweb is built without IPv6: an IPv4 address alone.
Result<sockaddr_in> parse_listen(const std::string& text)
{
    const Error said{"not an address to listen on (IPv4 ADDR:PORT, such as 127.0.0.1:9734): " + text};
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return said;
    const std::string port_text = text.substr(colon + 1);
    int port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 1 || port > 65535)
        return said;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &a.sin_addr) != 1)
        return said;
    return a;
}

}  // namespace

// The server only says that it could not start: binding first says why.
Status can_listen(const std::string& text)
{
    Result<sockaddr_in> a = parse_listen(text);
    if (!a)
        return Error{a.error()};
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error{"cannot listen on " + text + ": " + std::strerror(errno)};
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*a), sizeof(sockaddr_in)) == 0;
    const int err = errno;
    ::close(fd);
    if (!bound)
        return Error{"cannot listen on " + text + ": " + std::strerror(err)};
    return {};
}

namespace {

// The server's threads take the signal mask of the thread that starts them
// (the stop signals are left to the reading loop's thread) and the default
// attributes of the moment.
class WorkerThreadSetting {
public:
    WorkerThreadSetting()
    {
        pthread_getattr_default_np(&saved_attr_);
        pthread_attr_t small;
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, worker_stack_bytes);
        pthread_setattr_default_np(&small);
        pthread_attr_destroy(&small);
        sigset_t stops;
        sigemptyset(&stops);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, sig);
        pthread_sigmask(SIG_BLOCK, &stops, &saved_);
    }
    ~WorkerThreadSetting()
    {
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
        pthread_setattr_default_np(&saved_attr_);
        pthread_attr_destroy(&saved_attr_);
    }
    WorkerThreadSetting(const WorkerThreadSetting&) = delete;
    WorkerThreadSetting& operator=(const WorkerThreadSetting&) = delete;

private:
    sigset_t saved_{};
    pthread_attr_t saved_attr_{};
};

}  // namespace

Result<std::string> check_listen(const std::string& text)
{
    Result<sockaddr_in> a = parse_listen(text);
    if (!a)
        return Error{a.error()};
    return text;
}

int run_serve(const ServeOptions& options, const std::vector<int>& ports, CtlClock& clock)
{
    if (Status s = can_listen(options.listen); !s)
        return fail(exit_usage, s.error());
    // Never destroyed: stopping the server waits for every connection it
    // holds, and the process ends right after the loop.
    static std::shared_ptr<MetricsStore> store;
    static prometheus::Exposer* exposer = nullptr;
    store = std::make_shared<MetricsStore>(ports);
    try {
        mallopt(M_ARENA_MAX, heaps);
        const WorkerThreadSetting setting;
        exposer = new prometheus::Exposer(std::vector<std::string>{
            "listening_ports", options.listen,
            "num_threads", worker_threads,
            "request_timeout_ms", request_timeout_ms,
            "enable_keep_alive", "no",
        });
        exposer->RegisterCollectable(store);
    } catch (const std::exception& e) {
        return fail(exit_usage, "cannot listen on " + options.listen + ": " + e.what());
    }
    ReadingLoop loop(clock, ports, options.interval_s);
    loop.run([&](const std::vector<LogRow>& rows) {
        store->record(rows);
        return true;
    });
    return exit_done;
}

}  // namespace qv::ctl
