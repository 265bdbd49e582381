// serve's HTTP server on its own, in this process: the pages by exact path
// and method, the listen forms, passwords and TLS from the web
// configuration file, and the file's errors. The clients are raw sockets
// and curl, on loopback only.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ctl/serve/http/http_server.h"
#include "ctl/serve/http/listen_address.h"
#include "ctl/serve/http/web_config.h"
#include "support/loopback_http.h"
#include "support/shell_command.h"
#include "support/temp_path.h"
#include "support/test_certificates.h"

namespace qv::test {
namespace {

using ctl::HttpServer;
using ctl::WebConfig;

constexpr const char* exposition = "# TYPE a_metric gauge\na_metric 1\n";

// A server on a free loopback port with a fixed exposition.
class Served {
public:
    explicit Served(const WebConfig& web = {}, const std::string& host = "127.0.0.1")
    {
        port_ = free_loopback_port();
        Result<ctl::ListenAddress> a = ctl::parse_listen(host + ":" + std::to_string(port_));
        EXPECT_TRUE(a) << a.error();
        Result<int> fd = ctl::open_listener(*a);
        EXPECT_TRUE(fd) << fd.error();
        ctl::HttpSite site{"qv7734ctl", "9.8.7", [] { return std::string(exposition); },
                           [this] { return ready_.load(); }};
        auto server = HttpServer::start(*fd, site, web);
        EXPECT_TRUE(server) << server.error();
        if (server)
            server_ = std::move(*server);
    }
    int port() const { return port_; }
    void set_ready() { ready_ = true; }

private:
    int port_ = 0;
    std::atomic<bool> ready_ = false;
    std::unique_ptr<HttpServer> server_;
};

std::string request(const std::string& method, const std::string& target)
{
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

TEST(HttpServer, PagesByExactPathAndMethod)
{
    Served s;
    struct Case {
        int line;
        std::string method, target;
        int status;
        std::string body;   // the whole body, or "*" to skip
        std::string header; // a header the reply must have
    };
    const Case cases[] = {
        {__LINE__, "GET", "/metrics", 200, exposition, "Content-Type: text/plain; version=0.0.4"},
        {__LINE__, "GET", "/metrics?name=x", 200, exposition, ""},
        {__LINE__, "HEAD", "/metrics", 200, "", "Content-Length: " + std::to_string(std::string(exposition).size())},
        {__LINE__, "GET", "http://127.0.0.1/metrics", 200, exposition, ""},
        {__LINE__, "GET", "HTTP://127.0.0.1:9734/metrics", 200, exposition, ""},
        {__LINE__, "GET", "/-/healthy", 200, "qv7734ctl is healthy.\n", ""},
        {__LINE__, "HEAD", "/", 200, "", "Content-Type: text/html"},
        {__LINE__, "GET", "/metricsfoo", 404, "*", ""},
        {__LINE__, "GET", "/metrics.bak", 404, "*", ""},
        {__LINE__, "GET", "/metrics/", 404, "*", ""},
        {__LINE__, "GET", "/index.html", 404, "*", ""},
        {__LINE__, "GET", "http://127.0.0.1/metricsfoo", 404, "*", ""},
        {__LINE__, "POST", "/metrics", 405, "*", "Allow: GET, HEAD"},
        {__LINE__, "DELETE", "/", 405, "*", "Allow: GET, HEAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<HttpReply> r = http_exchange("127.0.0.1", s.port(), request(c.method, c.target));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->headers;
        if (c.body != "*") {
            EXPECT_EQ(r->body, c.body);
        }
        EXPECT_NE(r->headers.find(c.header), std::string::npos) << r->headers;
    }
    std::optional<HttpReply> landing = http_get(s.port(), "/");
    ASSERT_TRUE(landing);
    EXPECT_EQ(landing->status, 200);
    EXPECT_NE(landing->body.find("qv7734ctl 9.8.7"), std::string::npos) << landing->body;
    EXPECT_NE(landing->body.find("<a href=\"/metrics\">"), std::string::npos) << landing->body;
}

TEST(HttpServer, ReadyOnceThereIsSomethingToServe)
{
    Served s;
    std::optional<HttpReply> before = http_get(s.port(), "/-/ready");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 503);
    s.set_ready();
    std::optional<HttpReply> after = http_get(s.port(), "/-/ready");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->body, "qv7734ctl is ready.\n");
}

TEST(HttpServer, ListensOnIpv6Loopback)
{
    Served s({}, "[::1]");
    std::optional<HttpReply> r = http_exchange("::1", s.port(), request("GET", "/metrics"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, exposition);
}

TEST(ListenAddress, FormsAndWhereTheyReach)
{
    struct Case {
        int line;
        std::string text;
        bool ok;
        int family;
        bool loopback, every;
    };
    const Case cases[] = {
        {__LINE__, "127.0.0.1:9734", true, AF_INET, true, false},
        {__LINE__, "127.1.2.3:9734", true, AF_INET, true, false},
        {__LINE__, "localhost:9734", true, AF_INET, true, false},
        {__LINE__, "[::1]:9734", true, AF_INET6, true, false},
        {__LINE__, ":9734", true, AF_INET6, false, true},
        {__LINE__, "0.0.0.0:9734", true, AF_INET, false, true},
        {__LINE__, "[::]:9734", true, AF_INET6, false, true},
        {__LINE__, "192.168.1.5:9734", true, AF_INET, false, false},
        {__LINE__, "9734", false, 0, false, false},
        {__LINE__, "127.0.0.1:", false, 0, false, false},
        {__LINE__, "127.0.0.1:0", false, 0, false, false},
        {__LINE__, "127.0.0.1:70000", false, 0, false, false},
        {__LINE__, "127.0.0.1:97x4", false, 0, false, false},
        {__LINE__, "::1:9734", false, 0, false, false},
        {__LINE__, "[::1:9734", false, 0, false, false},
        {__LINE__, "example.org:9734", false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Result<ctl::ListenAddress> a = ctl::parse_listen(c.text);
        ASSERT_EQ(a.ok(), c.ok) << (a ? "" : a.error());
        if (!c.ok) {
            EXPECT_EQ(a.error(), "not an address to listen on (ADDR:PORT, [ADDR]:PORT, localhost:PORT or :PORT, "
                                 "such as 127.0.0.1:9734): " + c.text);
            continue;
        }
        EXPECT_EQ(a->addr.ss_family, c.family);
        EXPECT_EQ(a->loopback, c.loopback);
        EXPECT_EQ(a->every_interface, c.every);
    }
}

// A bcrypt hash of `password`, cheap to check at cost 4.
std::string bcrypt(const std::string& password, unsigned long cost = 4)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    EXPECT_NE(crypt_gensalt_rn("$2b$", cost, nullptr, 0, setting, sizeof setting), nullptr);
    crypt_data data{};
    return crypt_r(password.c_str(), setting, &data);
}

std::string with_authorization(const std::string& credentials)
{
    return "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: " + credentials +
           "\r\n\r\n";
}

TEST(HttpServer, PasswordsOfTheWebConfiguration)
{
    WebConfig web;
    web.users["alice"] = bcrypt("wonder land");
    web.users["bob"] = bcrypt("builder");
    Served s(web);
    struct Case {
        int line;
        std::string authorization;   // empty: none sent
        int status;
    };
    const Case cases[] = {
        {__LINE__, "", 401},
        {__LINE__, "Basic YWxpY2U6d29uZGVyIGxhbmQ=", 200},       // alice:wonder land
        {__LINE__, "Basic YWxpY2U6d29uZGVyIGxhbmQ=", 200},       // again, as remembered
        {__LINE__, "Basic Ym9iOmJ1aWxkZXI=", 200},               // bob:builder
        {__LINE__, "Basic YWxpY2U6YnVpbGRlcg==", 401},           // alice:builder
        {__LINE__, "Basic YWxpY2U6", 401},                       // alice: and no password
        {__LINE__, "Basic Y2Fyb2w6YnVpbGRlcg==", 401},           // carol, not a user
        {__LINE__, "Basic !!!", 401},
        {__LINE__, "Bearer YWxpY2U6d29uZGVyIGxhbmQ=", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<HttpReply> r = http_exchange(
            "127.0.0.1", s.port(), c.authorization.empty() ? request("GET", "/metrics") : with_authorization(c.authorization));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->headers;
        if (c.status == 401) {
            EXPECT_NE(r->headers.find("WWW-Authenticate: Basic realm=\"qv7734ctl\""), std::string::npos) << r->headers;
            EXPECT_EQ(r->body.find("a_metric"), std::string::npos);
        } else {
            EXPECT_EQ(r->body, exposition);
        }
    }
}

// Wrong passwords cost bcrypt each, a tenth of a second at cost 11; they
// are checked away from the event loop, so a scraper whose password is
// known is answered while they are still being checked, not after them.
TEST(HttpServer, WrongPasswordsDoNotHoldUpAKnownScraper)
{
    WebConfig web;
    web.users["alice"] = bcrypt("wonder land", 11);
    Served s(web);
    const std::string good = with_authorization("Basic YWxpY2U6d29uZGVyIGxhbmQ=");   // alice:wonder land
    std::optional<HttpReply> first = http_exchange("127.0.0.1", s.port(), good, std::chrono::seconds(10));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);

    constexpr int guesses = 6;
    std::vector<int> fds;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(s.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string wrong = with_authorization("Basic YWxpY2U6Z3Vlc3M=");   // alice:guess
    for (int i = 0; i < guesses; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::send(fd, wrong.data(), wrong.size(), MSG_NOSIGNAL), static_cast<ssize_t>(wrong.size()));
        fds.push_back(fd);
    }
    const auto answered = [&](int wait_ms) {
        int n = 0;
        for (int fd : fds) {
            pollfd p{fd, POLLIN, 0};
            n += ::poll(&p, 1, wait_ms) == 1;
        }
        return n;
    };
    std::optional<HttpReply> known = http_exchange("127.0.0.1", s.port(), good, std::chrono::seconds(10));
    const int before = answered(0);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->status, 200);
    EXPECT_LE(before, 2) << "the known scraper waited for the guesses";
    EXPECT_EQ(answered(10'000), guesses);
    for (int fd : fds) {
        char reply[16] = {};
        EXPECT_GT(::recv(fd, reply, sizeof reply - 1, 0), 12);
        EXPECT_TRUE(std::string(reply).starts_with("HTTP/1.1 401")) << reply;
        ::close(fd);
    }
}

std::string web_file(const TempPath& dir, const std::string& text)
{
    const std::string path = dir.dir() + "/web.yml";
    std::ofstream(path) << text;
    return path;
}

// curl over TLS: the HTTP status, or 0 when there was no HTTP exchange (a
// failed handshake) with curl's exit status after it.
std::string curl(int port, const std::string& options)
{
    const ShellResult r = run_shell("curl -s -o /dev/null -w '%{http_code}' --max-time 5 " + options +
                                    " https://127.0.0.1:" + std::to_string(port) + "/metrics; echo \" $?\"");
    return r.out.substr(0, r.out.find('\n'));
}

TEST(HttpServer, TlsAndClientCertificatesOfTheWebConfiguration)
{
    TempPath dir("certs");
    const Certificates certs = make_certificates(dir.dir());
    ASSERT_EQ(certs.error, "");
    const std::string trust = "--cacert " + certs.ca;
    const std::string good = trust + " --cert " + certs.client_cert + " --key " + certs.client_key;
    const std::string stranger = trust + " --cert " + certs.stranger_cert + " --key " + certs.stranger_key;
    struct Case {
        int line;
        std::string auth_type;
        std::string curl_options;
        bool answered;
    };
    const Case cases[] = {
        {__LINE__, "NoClientCert", trust, true},
        {__LINE__, "NoClientCert", "", false},   // the client does not trust the server
        {__LINE__, "RequestClientCert", trust, true},
        {__LINE__, "RequireAnyClientCert", trust, false},
        {__LINE__, "RequireAnyClientCert", stranger, true},
        {__LINE__, "VerifyClientCertIfGiven", trust, true},
        {__LINE__, "VerifyClientCertIfGiven", good, true},
        {__LINE__, "VerifyClientCertIfGiven", stranger, false},
        {__LINE__, "RequireAndVerifyClientCert", trust, false},
        {__LINE__, "RequireAndVerifyClientCert", stranger, false},
        {__LINE__, "RequireAndVerifyClientCert", good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.auth_type + " " + c.curl_options);
        const bool verifies = c.auth_type.find("Verify") != std::string::npos;
        Result<WebConfig> web = ctl::read_web_config(web_file(
            dir, "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n  client_auth_type: " +
                     c.auth_type + "\n" + (verifies ? "  client_ca_file: ca.crt\n" : "")));
        ASSERT_TRUE(web) << web.error();
        Served s(*web);
        const std::string said = curl(s.port(), c.curl_options);
        if (c.answered)
            EXPECT_EQ(said, "200 0");
        else
            EXPECT_TRUE(said.starts_with("000 ") && said != "000 0") << said;
        // Plain HTTP on the TLS port is no exchange either.
        EXPECT_FALSE(http_get(s.port(), "/metrics", std::chrono::seconds(2)));
    }
}

TEST(WebConfig, ReadsTheSettingsAndRefusesABadFileInOneLine)
{
    TempPath dir("certs");
    const Certificates certs = make_certificates(dir.dir());
    ASSERT_EQ(certs.error, "");
    const std::string hash = bcrypt("secret");
    {
        Result<WebConfig> web = ctl::parse_web_config(
            "tls_server_config:\n  cert_file: server.crt\n  key_file: " + certs.server_key +
                "\n  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: ca.crt\n"
                "basic_auth_users:\n  alice: " + hash + "\n",
            dir.dir());
        ASSERT_TRUE(web) << web.error();
        ASSERT_TRUE(web->tls);
        EXPECT_EQ(web->tls->client_auth, ctl::ClientAuth::require_and_verify);
        EXPECT_TRUE(web->tls->cert_pem.starts_with("-----BEGIN CERTIFICATE-----"));
        EXPECT_FALSE(web->tls->client_ca_pem.empty());
        EXPECT_EQ(web->users.at("alice"), hash);
    }
    {
        Result<WebConfig> empty = ctl::parse_web_config("", dir.dir());
        ASSERT_TRUE(empty) << empty.error();
        EXPECT_FALSE(empty->tls);
        EXPECT_TRUE(empty->users.empty());
    }
    const std::string tls = "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n";
    struct Case {
        int line;
        std::string text;
        std::string error;   // the start of the message
    };
    const Case cases[] = {
        {__LINE__, "tls_server_config: [a, b\n", "line 2: end of sequence flow not found"},
        {__LINE__, "- a\n- b\n", "not a map of settings"},
        {__LINE__, "http_server_config:\n  http2: true\n", "line 1: unknown setting http_server_config"},
        {__LINE__, "tls_server_config:\n  cert_file: server.crt\n", "tls_server_config: no key_file"},
        {__LINE__, "tls_server_config:\n  key_file: server.key\n", "tls_server_config: no cert_file"},
        {__LINE__, tls + "  min_version: TLS13\n", "line 4: tls_server_config: unknown setting min_version"},
        {__LINE__, tls + "  client_auth_type: Sometimes\n", "line 4: client_auth_type Sometimes is none of"},
        {__LINE__, tls + "  client_auth_type: RequireAndVerifyClientCert\n",
         "tls_server_config: client_auth_type verifies client certificates but there is no client_ca_file"},
        {__LINE__, tls + "  client_ca_file: ca.crt\n", "tls_server_config: client_ca_file without a client_auth_type"},
        {__LINE__, "tls_server_config:\n  cert_file: missing.crt\n  key_file: server.key\n",
         dir.dir() + "/missing.crt: No such file or directory"},
        {__LINE__, "tls_server_config:\n  cert_file: server.crt\n  key_file: client.key\n",
         "cert_file " + dir.dir() + "/server.crt and key_file " + dir.dir() + "/client.key: "},
        {__LINE__, "tls_server_config:\n  cert_file: server.key\n  key_file: server.key\n", "cert_file "},
        {__LINE__, tls + "  client_auth_type: VerifyClientCertIfGiven\n  client_ca_file: server.key\n",
         "client_ca_file " + dir.dir() + "/server.key: "},
        {__LINE__, "basic_auth_users:\n  alice: secret\n", "line 2: basic_auth_users: the hash of alice is not a bcrypt hash"},
        {__LINE__, "basic_auth_users:\n  alice: $1$abc$abcdefghijklmnopqrstuv\n", "line 2: basic_auth_users: the hash of alice"},
        {__LINE__, "basic_auth_users:\n  \"al:ice\": " + hash + "\n", "line 2: basic_auth_users: a user name must"},
        {__LINE__, "basic_auth_users:\n  alice: [a]\n", "line 2: the hash of alice is not a single value"},
        {__LINE__, "basic_auth_users: alice\n", "line 1: basic_auth_users is not a map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Result<WebConfig> web = ctl::parse_web_config(c.text, dir.dir());
        ASSERT_FALSE(web);
        EXPECT_TRUE(web.error().starts_with(c.error)) << web.error();
        EXPECT_EQ(web.error().find('\n'), std::string::npos) << web.error();
    }
    Result<WebConfig> missing = ctl::read_web_config(dir.dir() + "/none.yml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), dir.dir() + "/none.yml: No such file or directory");
    Result<WebConfig> named = ctl::read_web_config(web_file(dir, "basic_auth_users: 3\n"));
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error(), dir.dir() + "/web.yml: line 1: basic_auth_users is not a map of user names to bcrypt hashes");
}

}  // namespace
}  // namespace qv::test
