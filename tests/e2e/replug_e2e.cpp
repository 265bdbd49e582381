// A device pulled out and plugged back while a reading loop runs, on each
// kind of port that can be: a USB parallel port (the parport fixture) and a
// GPIO chip on a USB bridge (the GPIO fixture). Plugged back, either is a
// new device that only a new open reaches; log and serve open it again, at
// most once a second, and read the part as before.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/preloaded_run.h"
#include "support/loopback_http.h"
#include "support/shell_command.h"
#include "support/temp_path.h"
#include "support/text_file.h"

namespace qv::e2e {
namespace {

struct Port {
    const char* name;
    const char* fixture;
    const char* unplug_variable;
    const char* ports;
};

const Port ports[] = {
    {"ParallelPort", QV7734_PARPORT_FIXTURE, "PARPORT_FIXTURE_UNPLUG", "hw:parport0"},
#ifdef QV7734_GPIO_FIXTURE   // a build with libgpiod
    {"GpioChip", QV7734_GPIO_FIXTURE, "GPIO_FIXTURE_UNPLUG", "gpio:gpiochip0:17:27:22"},
#endif
};

void PrintTo(const Port& p, std::ostream* os)
{
    *os << p.name;
}

class Replug : public testing::TestWithParam<Port> {
protected:
    // The companion with `args` in the background on the port, its fixture
    // preloaded, the file that pulls the port out named.
    std::string companion(const std::string& args, const std::string& unplugged) const
    {
        const Port& p = GetParam();
        return "env " + preload_items(p.fixture) + p.unplug_variable + "=" + shell_quote(unplugged) +
               " QV7734_SIM=" + preloaded_part + " QV7734_PORTS=" + p.ports + " " + shell_quote(QV7734CTL_BINARY) +
               " " + args;
    }
};

// The statuses of a log's rows in order, runs of the same one kept once:
// "ok lost ok".
std::string runs_of_status(const std::string& csv)
{
    std::string runs, last;
    size_t at = csv.find('\n');   // past the header
    while (at != std::string::npos && at + 1 < csv.size()) {
        const size_t end = csv.find('\n', at + 1);
        const std::string line = csv.substr(at + 1, end - at - 1);
        const std::string status = line.find(",ok,") != std::string::npos ? "ok" : "lost";
        if (status != last)
            runs += (runs.empty() ? "" : " ") + status;
        last = status;
        at = end;
    }
    return runs;
}

TEST_P(Replug, LogPicksUpAgainOnceThePortIsBack)
{
    test::TempPath unplugged{"unplugged"};
    test::TempPath rows{"rows.csv"};
    const std::string file = shell_quote(unplugged.path());
    const std::string csv = shell_quote(rows.path());
    // Each step waits for what the log wrote, with a deadline: an ok row,
    // the port pulled, a lost row, the port back, an ok row after the lost.
    const std::string script =
        companion("log --interval 0.1 -o " + csv, unplugged.path()) + " >/dev/null 2>&1 </dev/null & pid=$!; " +
        "wait_for() { for i in $(seq 100); do eval \"$1\" && return 0; sleep 0.05; done; echo \"never: $1\"; }; " +
        "wait_for \"grep -q ',ok,' " + csv + "\"; touch " + file + "; " +
        "wait_for \"grep -q ',lost,' " + csv + "\"; rm -f " + file + "; back=$(date +%s%N); " +
        "wait_for \"sed -n '/,lost,/,\\$p' " + csv + " | grep -q ',ok,'\"; found=$(date +%s%N); " +
        "kill -INT $pid; wait $pid; echo status=$?; echo found_ms=$(( (found - back) / 1000000 ))";
    test::ShellResult r = test::run_shell(script);
    EXPECT_EQ(r.out.find("never"), std::string::npos) << r.out << test::read_text(rows.path());
    EXPECT_NE(r.out.find("status=130"), std::string::npos) << r.out;
    EXPECT_EQ(runs_of_status(test::read_text(rows.path())), "ok lost ok") << test::read_text(rows.path());
    std::printf("%s: log found the port again %s after it was back\n", GetParam().name,
                r.out.substr(r.out.find("found_ms=") + 9).c_str());
}

TEST_P(Replug, ServePicksUpAgainOnceThePortIsBack)
{
    test::TempPath unplugged{"unplugged"};
    const int port = test::free_loopback_port();
    const std::string script = companion("serve --interval 0.1 --listen 127.0.0.1:" + std::to_string(port),
                                         unplugged.path()) +
                               " >/dev/null 2>&1 </dev/null & echo $!";
    test::ShellResult started = test::run_shell(script);
    const int pid = std::stoi(started.out);
    auto up = [&](double wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::optional<double> value;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::optional<test::HttpReply> reply = test::http_get(port, "/metrics", std::chrono::seconds(1)))
                value = test::sample_value(reply->body, "qv7734_up{port=\"1\"}");
            if (value == wanted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    EXPECT_TRUE(up(1)) << "the part is read";
    std::ofstream(unplugged.path()) << "gone\n";
    EXPECT_TRUE(up(0)) << "the port is gone";
    std::remove(unplugged.path().c_str());
    EXPECT_TRUE(up(1)) << "the port is back and found again";
    ::kill(pid, SIGTERM);
    test::run_shell("while kill -0 " + std::to_string(pid) + " 2>/dev/null; do sleep 0.05; done");
}

INSTANTIATE_TEST_SUITE_P(Ports, Replug, testing::ValuesIn(ports),
                         [](const testing::TestParamInfo<Port>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qv::e2e
