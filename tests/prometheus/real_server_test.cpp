// serve scraped by the real Prometheus server that a lab runs (Debian's
// prometheus, on 127.0.0.1 only, its storage in a private directory): the
// value it stores is the simulated part's, a pulled part goes down and its
// temperature series goes, and it comes back. promtool, shipped with the
// server, checks the exposition. Every process started is killed on every
// way out of a test.

#include <gtest/gtest.h>

#include <crypt.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl/ctl_process.h"
#include "support/loopback_http.h"
#include "support/shell_command.h"
#include "support/sim_control.h"
#include "support/temp_path.h"
#include "support/test_certificates.h"
#include "support/text_file.h"

namespace qv::test {
namespace {

using Clock = std::chrono::steady_clock;

// The server, its output in a file of the test's directory.
class PrometheusServer {
public:
    // `rules`: a rule file to load, or empty.
    PrometheusServer(const std::string& dir, int scrape_port, const std::string& rules = "")
        : PrometheusServer(dir, job("qv7734", scrape_port), rules)
    {
    }
    // `jobs`: the entries of scrape_configs.
    PrometheusServer(const std::string& dir, const std::string& jobs, const std::string& rules)
        : port_(free_loopback_port()), log_(dir + "/prometheus.log")
    {
        const std::string config = dir + "/prometheus.yml";
        std::ofstream(config) << (rules.empty() ? "" : "rule_files: ['" + rules + "']\n")
                              << "global:\n"
                                 "  scrape_interval: 1s\n"
                                 "  scrape_timeout: 1s\n"
                                 "  evaluation_interval: 1s\n"
                                 "scrape_configs:\n"
                              << jobs;
        const std::vector<std::string> args{"/usr/bin/prometheus",
                                            "--config.file=" + config,
                                            "--storage.tsdb.path=" + dir + "/data",
                                            "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                                            "--log.level=warn"};
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (::chdir(dir.c_str()) != 0)
                ::_exit(127);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~PrometheusServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int raw = 0;
            ::waitpid(pid_, &raw, 0);
        }
    }
    PrometheusServer(const PrometheusServer&) = delete;
    PrometheusServer& operator=(const PrometheusServer&) = delete;

    // One entry of scrape_configs; `settings` are more of its lines.
    // `host`: where the target listens, as a target names it.
    static std::string job(const std::string& name, int scrape_port, const std::string& settings = "",
                           const std::string& host = "127.0.0.1")
    {
        return "  - job_name: " + name + "\n" + settings + "    static_configs:\n      - targets: ['" + host + ":" +
               std::to_string(scrape_port) + "']\n";
    }

    // What the server says of the target of `job` (health, lastError) in
    // its targets API; nothing while it does not answer.
    std::optional<nlohmann::json> target(const std::string& job)
    {
        std::optional<HttpReply> r = http_get(port_, "/api/v1/targets", std::chrono::seconds(2));
        if (!r || r->status != 200)
            return std::nullopt;
        const nlohmann::json reply = nlohmann::json::parse(r->body, nullptr, false);
        if (reply.is_discarded())
            return std::nullopt;
        for (const nlohmann::json& t : reply["data"]["activeTargets"])
            if (t["labels"].value("job", "") == job)
                return t;
        return std::nullopt;
    }

    // The instant vector of `query` as Prometheus' HTTP API gives it;
    // nothing while the server does not answer.
    std::optional<nlohmann::json> query(const std::string& expr)
    {
        std::optional<HttpReply> r = http_get(port_, "/api/v1/query?query=" + expr, std::chrono::seconds(2));
        if (!r || r->status != 200)
            return std::nullopt;
        const nlohmann::json reply = nlohmann::json::parse(r->body, nullptr, false);
        if (reply.is_discarded() || reply.value("status", "") != "success")
            return std::nullopt;
        return reply["data"]["result"];
    }

    // Asks until `good` holds for the result of `expr`, or 30 s pass.
    bool until(const std::string& expr, const std::function<bool(const nlohmann::json&)>& good)
    {
        for (auto give_up = Clock::now() + std::chrono::seconds(30); Clock::now() < give_up;) {
            if (std::optional<nlohmann::json> result = query(expr); result && good(*result)) {
                last_ = result->dump();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::optional<nlohmann::json> result = query(expr);
        last_ = result ? result->dump() : "no answer";
        return false;
    }

    // What the last query gave and the server's own log, for a failure.
    std::string said() const { return "last result: " + last_ + "\nprometheus log:\n" + read_text(log_); }

private:
    int port_;
    std::string log_;
    pid_t pid_ = -1;
    std::string last_;
};

// One sample of port 1 with this value.
std::function<bool(const nlohmann::json&)> one_sample(double value)
{
    return [value](const nlohmann::json& result) {
        return result.size() == 1 && result[0]["metric"].value("port", "") == "1" &&
               result[0]["metric"].value("job", "") == "qv7734" &&
               std::stod(result[0]["value"][1].get<std::string>()) == value;
    };
}

bool no_series(const nlohmann::json& result)
{
    return result.empty();
}

TEST(RealPrometheus, StoresThePartsReadingsAndSeesItGoAndReturn)
{
    ASSERT_EQ(::access("/usr/bin/prometheus", X_OK), 0) << "the test set installs prometheus: scripts/install-deps test";
    TempPath control("control");
    const int serve_port = free_loopback_port();
    CtlProcess serve({"serve", "--listen", "127.0.0.1:" + std::to_string(serve_port), "--interval", "0.2"},
                     {{"QV7734_PORTS", "sim"}, {"QV7734_SIM", "temp=23"}, {"QV7734_SIM_CONTROL", control.path()}});
    ASSERT_TRUE(wait_for_http(serve_port, "/metrics"));
    PrometheusServer prometheus(control.dir(), serve_port);

    ASSERT_TRUE(prometheus.until("qv7734_temperature_celsius", one_sample(23))) << prometheus.said();
    ASSERT_TRUE(prometheus.until("qv7734_up", one_sample(1))) << prometheus.said();
    ASSERT_TRUE(prometheus.until("qv7734_th_celsius", one_sample(25))) << prometheus.said();

    send_command(control.path(), "remove");
    EXPECT_TRUE(prometheus.until("qv7734_up", one_sample(0))) << prometheus.said();
    EXPECT_TRUE(prometheus.until("qv7734_temperature_celsius", no_series)) << prometheus.said();

    send_command(control.path(), "insert");
    EXPECT_TRUE(prometheus.until("qv7734_temperature_celsius", one_sample(23))) << prometheus.said();
    EXPECT_TRUE(prometheus.until("qv7734_up", one_sample(1))) << prometheus.said();
    // Scraped all along: the server saw its target up (its own up series).
    EXPECT_TRUE(prometheus.until("up", [](const nlohmann::json& r) {
        return r.size() == 1 && r[0]["value"][1] == "1";
    })) << prometheus.said();
}

// The README's alert rules on the series serve gives, with every for:
// cut to 3 s (the minutes are promtool's to check, in AlertRulesPassTheirTests):
// a part above its TH fires QV7734AboveTH, which a pull and an insert do
// not end or start again; serve stopped fires QV7734ServeDown and no
// QV7734PartAway.
TEST(RealPrometheus, AlertsFireForAPartAboveTHAndForServeGone)
{
    ASSERT_EQ(::access("/usr/bin/prometheus", X_OK), 0) << "the test set installs prometheus: scripts/install-deps test";
    TempPath control("control");
    const std::string rules = control.dir() + "/alerts.yml";
    {
        std::string text = read_text(QV7734_ALERT_RULES);
        ASSERT_NE(text.find("for: 1m"), std::string::npos);
        for (size_t at; (at = text.find("for: 1m")) != std::string::npos;)
            text.replace(at, 7, "for: 3s");
        std::ofstream(rules) << text;
    }
    const int serve_port = free_loopback_port();
    auto serve = std::make_unique<CtlProcess>(
        std::vector<std::string>{"serve", "--listen", "127.0.0.1:" + std::to_string(serve_port), "--interval", "0.2"},
        Env{{"QV7734_PORTS", "sim"}, {"QV7734_SIM", "temp=23,th=20"}, {"QV7734_SIM_CONTROL", control.path()}});
    ASSERT_TRUE(wait_for_http(serve_port, "/metrics"));
    PrometheusServer prometheus(control.dir(), serve_port, rules);
    const std::string above = "ALERTS{alertname=\"QV7734AboveTH\",alertstate=\"firing\"}";
    ASSERT_TRUE(prometheus.until(above, one_sample(1))) << prometheus.said();
    EXPECT_TRUE(prometheus.until("ALERTS{alertname=\"QV7734PartAway\"}", no_series)) << prometheus.said();
    // When the alert became active, as the server keeps it.
    std::optional<nlohmann::json> since = prometheus.query("ALERTS_FOR_STATE{alertname=\"QV7734AboveTH\"}");
    ASSERT_TRUE(since && since->size() == 1) << prometheus.said();
    const std::string active_since = (*since)[0]["value"][1];

    send_command(control.path(), "remove");
    ASSERT_TRUE(prometheus.until("qv7734_temperature_celsius", no_series)) << prometheus.said();
    EXPECT_TRUE(prometheus.until(above, one_sample(1))) << "a pull ended the alert\n" << prometheus.said();
    send_command(control.path(), "insert");
    ASSERT_TRUE(prometheus.until("qv7734_temperature_celsius", one_sample(23))) << prometheus.said();
    EXPECT_TRUE(prometheus.until(above, one_sample(1))) << prometheus.said();
    since = prometheus.query("ALERTS_FOR_STATE{alertname=\"QV7734AboveTH\"}");
    ASSERT_TRUE(since && since->size() == 1) << prometheus.said();
    EXPECT_EQ((*since)[0]["value"][1], active_since) << "the pull started the alert again";

    serve.reset();
    const std::string target = "127.0.0.1:" + std::to_string(serve_port);
    EXPECT_TRUE(prometheus.until("ALERTS{alertname=\"QV7734ServeDown\",alertstate=\"firing\"}",
                                 [&](const nlohmann::json& r) {
                                     return r.size() == 1 && r[0]["metric"].value("instance", "") == target &&
                                            r[0]["metric"].value("job", "") == "qv7734";
                                 }))
        << prometheus.said();
    EXPECT_TRUE(prometheus.until("ALERTS{alertname=\"QV7734PartAway\"}", no_series)) << prometheus.said();
}

// serve over TLS with a client certificate and a password, as a lab runs it
// beyond its own machine: Prometheus scrapes it with scheme https, its
// tls_config and basic_auth; a wrong password is answered 401, a scraper
// without a certificate or with one of another CA fails its handshake,
// plain HTTP gets nothing.
TEST(RealPrometheus, ScrapesOverTlsWithAClientCertificateAndAPassword)
{
    ASSERT_EQ(::access("/usr/bin/prometheus", X_OK), 0) << "the test set installs prometheus: scripts/install-deps test";
    TempPath web("web.yml");
    const Certificates certs = make_certificates(web.dir());
    ASSERT_EQ(certs.error, "");
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    ASSERT_NE(crypt_gensalt_rn("$2b$", 4, nullptr, 0, setting, sizeof setting), nullptr);
    crypt_data data{};
    const std::string hash = crypt_r("s3cret pass", setting, &data);
    std::ofstream(web.path()) << "tls_server_config:\n"
                                 "  cert_file: server.crt\n"
                                 "  key_file: server.key\n"
                                 "  client_auth_type: RequireAndVerifyClientCert\n"
                                 "  client_ca_file: ca.crt\n"
                                 "basic_auth_users:\n"
                                 "  scraper: "
                              << hash << "\n";
    const int serve_port = free_loopback_port();
    CtlProcess serve({"serve", "--listen", "127.0.0.1:" + std::to_string(serve_port), "--interval", "0.2",
                      "--web.config.file", web.path()},
                     {{"QV7734_PORTS", "sim"}, {"QV7734_SIM", "temp=23"}});
    ASSERT_TRUE(serve.wait_for_handler(SIGTERM));

    const std::string tls = "    scheme: https\n"
                            "    tls_config:\n"
                            "      ca_file: " + certs.ca + "\n";
    const std::string client = "      cert_file: " + certs.client_cert + "\n"
                               "      key_file: " + certs.client_key + "\n";
    const std::string stranger = "      cert_file: " + certs.stranger_cert + "\n"
                                 "      key_file: " + certs.stranger_key + "\n";
    const auto password = [](const std::string& p) {
        return "    basic_auth:\n      username: scraper\n      password: '" + p + "'\n";
    };
    using P = PrometheusServer;
    PrometheusServer prometheus(web.dir(),
                                P::job("good", serve_port, tls + client + password("s3cret pass")) +
                                    P::job("wrong-password", serve_port, tls + client + password("s3cret")) +
                                    P::job("no-password", serve_port, tls + client) +
                                    P::job("no-certificate", serve_port, tls + password("s3cret pass")) +
                                    P::job("stranger-certificate", serve_port, tls + stranger + password("s3cret pass")) +
                                    P::job("plain-http", serve_port, password("s3cret pass")),
                                "");
    EXPECT_TRUE(prometheus.until("qv7734_temperature_celsius{job=\"good\"}", [](const nlohmann::json& r) {
        return r.size() == 1 && r[0]["value"][1] == "23";
    })) << prometheus.said();
    struct Case {
        int line;
        std::string job;
        std::string health;
        std::string error;   // a part of the scrape's error
    };
    const Case cases[] = {
        {__LINE__, "good", "up", ""},
        {__LINE__, "wrong-password", "down", "401"},
        {__LINE__, "no-password", "down", "401"},
        {__LINE__, "no-certificate", "down", "tls: certificate required"},
        {__LINE__, "stranger-certificate", "down", "tls: bad certificate"},
        {__LINE__, "plain-http", "down", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<nlohmann::json> t;
        for (auto give_up = Clock::now() + std::chrono::seconds(30); Clock::now() < give_up;) {
            t = prometheus.target(c.job);
            if (t && t->value("health", "") == c.health)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(t) << prometheus.said();
        EXPECT_EQ(t->value("health", ""), c.health) << t->dump();
        // In TLS 1.3 the client sends its request before it hears that its
        // missing certificate was refused; when that request meets the closed
        // connection it reports the broken pipe instead of the alert.
        const std::string error = t->value("lastError", "");
        const bool raced = c.job == "no-certificate" && error.find("broken pipe") != std::string::npos;
        EXPECT_TRUE(error.find(c.error) != std::string::npos || raced) << t->dump();
    }
}

// A lab on IPv6: serve on [::1] alone, and the server scraping it there.
TEST(RealPrometheus, ScrapesServeOnIpv6Loopback)
{
    ASSERT_EQ(::access("/usr/bin/prometheus", X_OK), 0) << "the test set installs prometheus: scripts/install-deps test";
    TempPath dir("v6");
    const int serve_port = free_loopback_port();
    CtlProcess serve({"serve", "--listen", "[::1]:" + std::to_string(serve_port), "--interval", "0.2"},
                     {{"QV7734_PORTS", "sim"}, {"QV7734_SIM", "temp=23"}});
    const auto answers = [&](const std::string& address) {
        std::optional<HttpReply> r = http_exchange(address, serve_port, "GET /metrics HTTP/1.0\r\n\r\n",
                                                   std::chrono::milliseconds(500));
        return r && r->status == 200;
    };
    bool up = false;
    for (auto give_up = Clock::now() + std::chrono::seconds(10); !up && Clock::now() < give_up;) {
        up = answers("::1");
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(up) << "serve did not answer on [::1]:" << serve_port;
    EXPECT_FALSE(answers("127.0.0.1")) << "serve on [::1] answers on IPv4 too";

    PrometheusServer prometheus(dir.dir(), PrometheusServer::job("qv7734", serve_port, "", "[::1]"), "");
    ASSERT_TRUE(prometheus.until("qv7734_temperature_celsius", one_sample(23))) << prometheus.said();
    EXPECT_TRUE(prometheus.until("up", [&](const nlohmann::json& r) {
        return r.size() == 1 && r[0]["value"][1] == "1" &&
               r[0]["metric"].value("instance", "") == "[::1]:" + std::to_string(serve_port);
    })) << prometheus.said();
}

// promtool's own check of the exposition, with the part there and away.
TEST(RealPrometheus, PromtoolAcceptsTheExposition)
{
    ASSERT_EQ(::access("/usr/bin/promtool", X_OK), 0) << "the test set installs prometheus: scripts/install-deps test";
    TempPath control("control");
    const int port = free_loopback_port();
    CtlProcess serve({"serve", "--listen", "127.0.0.1:" + std::to_string(port), "--interval", "0.1"},
                     {{"QV7734_PORTS", "sim"}, {"QV7734_SIM_CONTROL", control.path()}});
    const auto scrape_when = [&](double up) -> std::optional<std::string> {
        for (auto give_up = Clock::now() + std::chrono::seconds(10); Clock::now() < give_up;) {
            std::optional<HttpReply> r = wait_for_http(port, "/metrics");
            if (r && sample_value(r->body, "qv7734_up{port=\"1\"}") == up)
                return r->body;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    };
    std::optional<std::string> there = scrape_when(1);
    ASSERT_TRUE(there);
    send_command(control.path(), "remove");
    std::optional<std::string> away = scrape_when(0);
    ASSERT_TRUE(away);
    for (const std::string* text : {&*there, &*away}) {
        const std::string file = control.dir() + "/metrics.txt";
        std::ofstream(file) << *text;
        const ShellResult checked = run_shell("/usr/bin/promtool check metrics < '" + file + "' 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.out << "\n" << *text;
        EXPECT_EQ(checked.out, "") << *text;
    }
}

}  // namespace
}  // namespace qv::test
