#include "ctl/serve/http/http_server.h"

#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ctl/serve/http/basic_auth.h"

namespace qv::ctl {

namespace {

// One request as the server follows it: whether its password is known good,
// is being checked, or was refused.
struct Request {
    enum class Auth { unchecked, checking, allowed, refused };
    std::atomic<Auth> auth = Auth::unchecked;
};

// The thread that runs bcrypt for the event loop: a request whose password
// must be checked is suspended, checked here, and resumed with the answer.
// Few at a time: past that, a password is refused at once rather than
// queued, so a flood of guesses costs memory for none of them.
class PasswordWorker {
public:
    static constexpr size_t most_waiting = 32;

    explicit PasswordWorker(PasswordCheck& passwords) : passwords_(passwords) {}
    ~PasswordWorker() { stop(); }
    PasswordWorker(const PasswordWorker&) = delete;
    PasswordWorker& operator=(const PasswordWorker&) = delete;

    void start()
    {
        thread_ = std::thread([this] { run(); });
    }

    // Only the event loop's thread hands work in, so room seen here is room
    // when it is handed.
    bool has_room() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return running_ && jobs_.size() < most_waiting;
    }

    void hand(MHD_Connection* c, Request* r, std::string user, std::string password)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(Job{c, r, std::move(user), std::move(password)});
        }
        wake_.notify_one();
    }

    // Every request handed in is answered (the ones still waiting refused),
    // so that none is left suspended when the server stops.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!running_)
                return;
            running_ = false;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

private:
    struct Job {
        MHD_Connection* connection;
        Request* request;
        std::string user, password;
    };

    void run()
    {
        for (;;) {
            Job job;
            bool checked = true;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty() || !running_; });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                checked = running_;
            }
            const bool ok = checked && passwords_.allows(job.user, job.password);
            std::fill(job.password.begin(), job.password.end(), '\0');
            job.request->auth = ok ? Request::Auth::allowed : Request::Auth::refused;
            MHD_resume_connection(job.connection);
        }
    }

    PasswordCheck& passwords_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool running_ = true;
    std::thread thread_;
};

}  // namespace

struct HttpServer::State {
    HttpSite site;
    PasswordCheck passwords;
    PasswordWorker checker{passwords};
    std::string cert_pem, key_pem, trust_pem;   // NUL-terminated for the library, alive as long as it runs
    ClientAuth client_auth = ClientAuth::none;
    MHD_Daemon* daemon = nullptr;
    int listen_fd = -1;

    State(HttpSite s, const WebConfig& web) : site(std::move(s)), passwords(web.users) {}
};

namespace {

using State = HttpServer::State;

constexpr const char* exposition_type = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* realm = "qv7734ctl";
// Files the process keeps besides its connections: the bench, the trace,
// the control pipe, the standard three, the epoll and its wake-up pipe.
constexpr unsigned kept_files = 64;

// The path of a request target, for the origin form (/metrics) and the
// absolute form (http://host:port/metrics) that a client must be answered
// for as well.
std::string_view path_of(std::string_view target)
{
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() >= scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), target.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
            const std::string_view rest = target.substr(scheme.size());
            const size_t slash = rest.find('/');
            return slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
        }
    }
    return target;
}

// The name and version are the program's own, with nothing to escape.
std::string landing_page(const HttpSite& site)
{
    const std::string title = site.name + " " + site.version;
    return "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n<body>\n<h1>" +
           title + "</h1>\n<p>The readings of the QV7734 parts, for Prometheus: <a href=\"/metrics\">/metrics</a></p>\n"
           "</body>\n</html>\n";
}

MHD_Result send(MHD_Connection* c, unsigned status, const std::string& body, const char* type,
                const char* allow = nullptr)
{
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (r == nullptr)
        return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    if (allow != nullptr)
        MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, allow);
    const MHD_Result queued = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return queued;
}

// The user and password of a request's Authorization header, if it has one.
std::optional<std::pair<std::string, std::string>> credentials(MHD_Connection* c)
{
    char* password = nullptr;
    char* user = MHD_basic_auth_get_username_password(c, &password);
    std::optional<std::pair<std::string, std::string>> both;
    if (user != nullptr && password != nullptr)
        both.emplace(user, password);
    if (password != nullptr) {
        std::memset(password, 0, std::strlen(password));
        MHD_free(password);
    }
    if (user != nullptr)
        MHD_free(user);
    return both;
}

MHD_Result unauthorized(MHD_Connection* c)
{
    const std::string body = "401 Unauthorized\n";
    MHD_Response* r =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (r == nullptr)
        return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    const MHD_Result queued = MHD_queue_basic_auth_fail_response(c, realm, r);
    MHD_destroy_response(r);
    return queued;
}

void request_done(void*, MHD_Connection*, void** request, MHD_RequestTerminationCode)
{
    delete static_cast<Request*>(*request);
    *request = nullptr;
}

MHD_Result answer(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                  const char*, size_t* upload_size, void** request)
{
    State& s = *static_cast<State*>(cls);
    // The first call only says that the headers are in; the answer comes
    // once the request is whole.
    if (*request == nullptr) {
        *request = new Request;
        return MHD_YES;
    }
    if (*upload_size != 0) {
        *upload_size = 0;   // a body is read and thrown away
        return MHD_YES;
    }
    Request& r = *static_cast<Request*>(*request);
    if (s.passwords.required()) {
        if (r.auth == Request::Auth::unchecked) {
            const auto given = credentials(c);
            if (!given)
                r.auth = Request::Auth::refused;
            else if (s.passwords.remembered(given->first, given->second))
                r.auth = Request::Auth::allowed;
            else if (!s.checker.has_room())
                r.auth = Request::Auth::refused;
            else {
                r.auth = Request::Auth::checking;
                MHD_suspend_connection(c);
                s.checker.hand(c, &r, given->first, given->second);
                return MHD_YES;
            }
        }
        if (r.auth == Request::Auth::checking)
            return MHD_YES;
        if (r.auth == Request::Auth::refused)
            return unauthorized(c);
    }
    const std::string_view path = path_of(url);
    const bool known = path == "/" || path == "/metrics" || path == "/-/healthy" || path == "/-/ready";
    if (!known)
        return send(c, MHD_HTTP_NOT_FOUND, "404 page not found\n", "text/plain; charset=utf-8");
    const std::string_view m = method;
    if (m != MHD_HTTP_METHOD_GET && m != MHD_HTTP_METHOD_HEAD)
        return send(c, MHD_HTTP_METHOD_NOT_ALLOWED, "405 method not allowed\n", "text/plain; charset=utf-8",
                    "GET, HEAD");
    if (path == "/metrics")
        return send(c, MHD_HTTP_OK, s.site.metrics(), exposition_type);
    if (path == "/-/healthy")
        return send(c, MHD_HTTP_OK, s.site.name + " is healthy.\n", "text/plain; charset=utf-8");
    if (path == "/-/ready") {
        if (s.site.ready && !s.site.ready())
            return send(c, MHD_HTTP_SERVICE_UNAVAILABLE, s.site.name + " is not ready: no reading yet.\n",
                        "text/plain; charset=utf-8");
        return send(c, MHD_HTTP_OK, s.site.name + " is ready.\n", "text/plain; charset=utf-8");
    }
    return send(c, MHD_HTTP_OK, landing_page(s.site), "text/html; charset=utf-8");
}

// The client's certificate, checked once the handshake has it. The server
// only closes a connection whose handshake failed, so the alert is sent
// here, for the client to say what was wrong rather than "EOF".
int refuse(gnutls_session_t session, gnutls_alert_description_t why)
{
    gnutls_alert_send(session, GNUTLS_AL_FATAL, why);
    return -1;
}

int check_client(gnutls_session_t session, bool required, bool verified)
{
    unsigned n = 0;
    if (gnutls_certificate_get_peers(session, &n) == nullptr || n == 0) {
        if (!required)
            return 0;
        const bool tls13 = gnutls_protocol_get_version(session) == GNUTLS_TLS1_3;
        return refuse(session, tls13 ? GNUTLS_A_CERTIFICATE_REQUIRED : GNUTLS_A_HANDSHAKE_FAILURE);
    }
    if (!verified)
        return 0;
    unsigned status = 0;
    if (gnutls_certificate_verify_peers2(session, &status) != 0 || status != 0)
        return refuse(session, GNUTLS_A_BAD_CERTIFICATE);
    return 0;
}

int require_any(gnutls_session_t s) { return check_client(s, true, false); }
int verify_if_given(gnutls_session_t s) { return check_client(s, false, true); }
int require_and_verify(gnutls_session_t s) { return check_client(s, true, true); }

// Each TLS session asks for the client's certificate as client_auth_type
// says.
void on_connection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code)
{
    const State& s = *static_cast<const State*>(cls);
    if (code != MHD_CONNECTION_NOTIFY_STARTED || s.client_auth == ClientAuth::none)
        return;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (info == nullptr || info->tls_session == nullptr)
        return;
    auto session = static_cast<gnutls_session_t>(info->tls_session);
    gnutls_certificate_server_set_request(session, GNUTLS_CERT_REQUEST);
    switch (s.client_auth) {
    case ClientAuth::none:
    case ClientAuth::request:
        break;
    case ClientAuth::require_any:
        gnutls_session_set_verify_function(session, require_any);
        break;
    case ClientAuth::verify_if_given:
        gnutls_session_set_verify_function(session, verify_if_given);
        break;
    case ClientAuth::require_and_verify:
        gnutls_session_set_verify_function(session, require_and_verify);
        break;
    }
}

// The server's thread takes the signal mask of the thread that starts it:
// the stop signals are left to the reading loop's thread.
class StopSignalsBlocked {
public:
    StopSignalsBlocked()
    {
        sigset_t stops;
        sigemptyset(&stops);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&stops, sig);
        pthread_sigmask(SIG_BLOCK, &stops, &saved_);
    }
    ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t saved_{};
};

}  // namespace

unsigned raise_open_files_limit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 1024;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur > 1u << 30 ? 1u << 30 : static_cast<unsigned>(files.rlim_cur);
}

HttpServer::HttpServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpServer::~HttpServer()
{
    // The checker answers what it holds first: the server must not stop
    // with a request suspended.
    state_->checker.stop();
    if (state_->daemon != nullptr)
        MHD_stop_daemon(state_->daemon);
    if (state_->listen_fd >= 0)
        ::close(state_->listen_fd);
}

Result<std::unique_ptr<HttpServer>> HttpServer::start(int listen_fd, HttpSite site, const WebConfig& web,
                                                      HttpLimits limits)
{
    auto state = std::make_unique<State>(std::move(site), web);
    state->listen_fd = listen_fd;
    const unsigned files = raise_open_files_limit();
    const unsigned connections = std::max(16u, std::min(limits.connections, files > kept_files ? files - kept_files : 16u));

    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
    if (web.tls) {
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
            return Error{"this libmicrohttpd has no TLS"};
        flags |= MHD_USE_TLS;
        state->cert_pem = web.tls->cert_pem;
        state->key_pem = web.tls->key_pem;
        state->trust_pem = web.tls->client_ca_pem;
        state->client_auth = web.tls->client_auth;
    }
    std::vector<MHD_OptionItem> options{
        {MHD_OPTION_LISTEN_SOCKET, listen_fd, nullptr},
        // Option values are intptr_t, 32 bits on a 32-bit board.
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.idle_timeout_s), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(connections), nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&on_connection), state.get()},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&request_done), nullptr},
    };
    if (web.tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, state->cert_pem.data()});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, state->key_pem.data()});
        if (!state->trust_pem.empty())
            options.push_back({MHD_OPTION_HTTPS_MEM_TRUST, 0, state->trust_pem.data()});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    {
        const StopSignalsBlocked blocked;
        if (state->passwords.required())
            state->checker.start();
        state->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &answer, state.get(), MHD_OPTION_ARRAY,
                                         options.data(), MHD_OPTION_END);
    }
    if (state->daemon == nullptr) {
        ::close(listen_fd);
        state->listen_fd = -1;
        return Error{"the HTTP server did not start"};
    }
    state->listen_fd = -1;   // the server closes it when it stops
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(state)));
}

}  // namespace qv::ctl
