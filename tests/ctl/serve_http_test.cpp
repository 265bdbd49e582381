// serve's HTTP side as a process: a flood of idle and slow connections that
// must not silence a scrape nor cost threads, every form of --listen, the
// warning for plain HTTP beyond loopback, the process metrics, and a web
// configuration file that is refused before the bench opens.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ctl/ctl_process.h"
#include "support/loopback_http.h"
#include "support/temp_path.h"
#include "support/test_certificates.h"
#include "support/text_file.h"

namespace qv::test {
namespace {

// The environment shared by the serve processes in these tests. It is const, so a test that needs
// another variable copies it first.
const Env one_part{{"QV7734_PORTS", "sim"}};

// The listen address is passed through unchanged, because the warning is expected to quote it as
// given. Extra arguments go after the common ones.
std::vector<std::string> serve_args(const std::string& listen, std::vector<std::string> extra = {})
{
    std::vector<std::string> a{"serve", "--listen", listen, "--interval", "0.1"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

// Reads the Threads line of /proc/PID/status. The label is 8 characters long and stoi skips the
// tab after it, so "Threads:\t4" gives 4. The result is -1 when the file or the line is missing,
// which fails the caller's lower bound of 1.
int threads_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("Threads:"))
            return std::stoi(line.substr(8));
    return -1;
}

// Connections held open to 127.0.0.1:port: `idle` that send nothing, `slow`
// that sent the start of a request and nothing more yet.
class Flood {
public:
    // Opens the idle connections first and the slow ones after them. A connection that fails is
    // skipped and not retried, so the caller must compare held() with the number it asked for.
    Flood(int port, int idle, int slow)
    {
        // Two thousand sockets need more descriptors than the common soft limit of 1024, so the
        // soft limit is raised to the hard one. This applies to the whole test process and is not
        // restored afterwards.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < idle + slow; ++i) {
            // Close-on-exec keeps these sockets out of programs started later, which would
            // otherwise hold the connections open after the destructor has closed them here.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            // The 25 bytes end inside the name of a header, "Ho", so the server has a request it
            // can neither answer nor reject as complete. MSG_NOSIGNAL turns a connection closed by
            // the server into an error instead of a SIGPIPE that would end the test program.
            if (i >= idle)
                (void)::send(fd, "GET /metrics HTTP/1.1\r\nHo", 25, MSG_NOSIGNAL);
            fds_.push_back(fd);
        }
    }
    ~Flood()
    {
        for (int fd : fds_)
            ::close(fd);
    }
    // The object owns its descriptors. A copy would close the same numbers a second time, perhaps
    // after they had been reused for something else.
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;
    size_t held() const { return fds_.size(); }

private:
    std::vector<int> fds_;
};

// A thread per connection ran out of threads at a few hundred; the event
// loop holds two thousand and still answers each scrape.
TEST(ServeHttp, ScrapesAnsweredUnderAFloodOnFewThreads)
{
    const int port = free_loopback_port();
    CtlProcess serve(serve_args("127.0.0.1:" + std::to_string(port)), one_part);
    // The server must be answering before the flood starts, or connections would be refused and
    // the held count would fall short.
    ASSERT_TRUE(wait_for_http(port, "/metrics"));
    // Declared after serve, so it is destroyed first and the connections are closed before the
    // process object goes. It also stays alive through the thread count below, which is therefore
    // taken under full load.
    const Flood flood(port, 1000, 1000);
    ASSERT_EQ(flood.held(), 2000u);
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        std::optional<HttpReply> r = http_get(port, "/metrics", std::chrono::seconds(3));
        // The condition adds 1 for a reply in time with status 200 and the port's sample in its
        // body. A timeout leaves r empty and adds 0.
        answered += r && r->status == 200 && r->body.find("qv7734_up{port=\"1\"}") != std::string::npos;
    }
    EXPECT_EQ(answered, 20);
    const int threads = threads_of(serve.pid());
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, 4);
}

TEST(ServeHttp, ProcessMetricsAndTheScrapeTime)
{
    const int port = free_loopback_port();
    CtlProcess serve(serve_args("127.0.0.1:" + std::to_string(port)), one_part);
    std::optional<HttpReply> r = wait_for_http(port, "/metrics");
    ASSERT_TRUE(r);
    const double now = static_cast<double>(std::time(nullptr));
    // The fallback passed to value_or lies outside the accepted range, so a missing sample fails
    // like a wrong one. Where 0 is a valid reading, as for the CPU time, the fallback is -1.
    EXPECT_GT(sample_value(r->body, "process_resident_memory_bytes").value_or(0), 1e5) << r->body;
    EXPECT_GT(sample_value(r->body, "process_virtual_memory_bytes").value_or(0), 1e6);
    EXPECT_GE(sample_value(r->body, "process_cpu_seconds_total").value_or(-1), 0);
    EXPECT_GE(sample_value(r->body, "process_open_fds").value_or(0), 3);
    EXPECT_GE(sample_value(r->body, "process_max_fds").value_or(0), 1024);
    const double started = sample_value(r->body, "process_start_time_seconds").value_or(0);
    // std::time drops the fraction of a second. A process started at 100.6 and checked at 100.9 is
    // compared with now = 100, hence the allowance of one second.
    EXPECT_LE(started, now + 1);
    EXPECT_GE(started, now - 60);
    const double took = sample_value(r->body, "qv7734_scrape_duration_seconds").value_or(-1);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 1);
    EXPECT_NE(r->body.find("# TYPE process_cpu_seconds_total counter"), std::string::npos);
    EXPECT_EQ(r->body.find("exposer_"), std::string::npos) << r->body;
}

TEST(ServeHttp, ListensOnEveryFormAndWarnsOfPlainHttpBeyondLoopback)
{
    struct Case {
        int line;
        std::string host;                 // before :PORT
        std::vector<std::string> reach;   // addresses that answer
        bool warned;
    };
    const Case cases[] = {
        {__LINE__, "127.0.0.1", {"127.0.0.1"}, false},
        {__LINE__, "localhost", {"127.0.0.1"}, false},
        {__LINE__, "[::1]", {"::1"}, false},
        {__LINE__, "", {"127.0.0.1", "::1"}, true},
        {__LINE__, "0.0.0.0", {"127.0.0.1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const int port = free_loopback_port();
        const std::string listen = c.host + ":" + std::to_string(port);
        CtlProcess serve(serve_args(listen), one_part);
        for (const std::string& address : c.reach) {
            SCOPED_TRACE(address);
            std::optional<HttpReply> r;
            // The process has just been started and may not be listening yet, so the request is
            // repeated until a 200 arrives or ten seconds pass. HTTP/1.0 is used because it
            // requires no Host header.
            for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                 !(r && r->status == 200) && std::chrono::steady_clock::now() < until;)
                r = http_exchange(address, port, "GET /metrics HTTP/1.0\r\n\r\n");
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 200);
        }
        serve.signal(SIGTERM);
        // Standard error is compared after the process has ended, so the comparison covers its
        // whole output and any additional message fails the case.
        const Ran ran = serve.wait();
        EXPECT_EQ(ran.signal, SIGTERM);
        const std::string warning = "qv7734ctl: serve: listening on " + listen +
                                    " beyond this machine without TLS: anyone who reaches it reads the metrics "
                                    "(--web.config.file gives TLS and passwords)\n";
        EXPECT_EQ(ran.err, c.warned ? warning : "");
    }
}

TEST(ServeHttp, WithTlsBeyondLoopbackThereIsNoWarning)
{
    TempPath dir("web.yml");
    const Certificates certs = make_certificates(dir.dir());
    ASSERT_EQ(certs.error, "");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // serve reads it. The certificate names are relative and are looked up beside this file, not
    // in the working directory.
    std::ofstream(dir.path()) << "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n";
    const int port = free_loopback_port();
    CtlProcess serve(serve_args(":" + std::to_string(port), {"--web.config.file", dir.path()}), one_part);
    // Without this wait, an early SIGTERM could end the process by the default action, with the
    // same signal and an empty standard error, and the test would pass without serve having got
    // that far.
    ASSERT_TRUE(serve.wait_for_handler(SIGTERM));
    serve.signal(SIGTERM);
    const Ran ran = serve.wait();
    EXPECT_EQ(ran.signal, SIGTERM);
    EXPECT_EQ(ran.err, "");
}

// A bad file is found before the bench is opened: one line, status 2, and
// no trace of a bus.
TEST(ServeHttp, BadWebConfigurationIsOneLineBeforeTheBench)
{
    TempPath dir("web.yml");
    struct Case {
        int line;
        std::string text;   // the file, or nothing written
        std::string err;
    };
    const Case cases[] = {
        {__LINE__, "", "qv7734ctl: --web.config.file: " + dir.path() + ": No such file or directory\n"},
        {__LINE__, "tls_server_config:\n  cert_file: none.crt\n  key_file: none.key\n",
         "qv7734ctl: --web.config.file: " + dir.path() + ": " + dir.dir() + "/none.crt: No such file or directory\n"},
        {__LINE__, "basic_auth_users:\n  alice: plain\n",
         "qv7734ctl: --web.config.file: " + dir.path() + ": line 2: basic_auth_users: the hash of alice is not a "
         "bcrypt hash\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Clears what the previous case wrote, so a case without text really runs with no file.
        // Removing a file that does not exist is not an error.
        std::filesystem::remove(dir.path());
        if (!c.text.empty())
            std::ofstream(dir.path()) << c.text;
        const std::string trace = dir.dir() + "/bus.vcd";
        Env env = one_part;
        // The trace file serves as the evidence: the bench would create it on opening, so its
        // absence shows that the configuration was refused first.
        env["QV7734_TRACE"] = trace;
        const Ran ran = run_ctl({"serve", "--listen", "127.0.0.1:" + std::to_string(free_loopback_port()),
                                 "--web.config.file", dir.path()},
                                env);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(trace)) << "a refused serve opened the bench";
    }
}

}  // namespace
}  // namespace qv::test
