// serve as Prometheus and a lab's scripts meet it: the exposition built
// from the latest readings, the server on loopback, a part pulled and put
// back, the bench held, the trace of a run that only reads, and the way it
// ends.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <prometheus/text_serializer.h>

#include "ctl/ctl_process.h"
#include "ctl/serve/serve_metrics.h"
#include "support/loopback_http.h"
#include "support/sim_control.h"
#include "support/slot_decoder.h"
#include "support/temp_path.h"
#include "support/text_file.h"
#include "support/vcd_reader.h"

namespace qv::test {
namespace {

using ctl::LogRow;
using ctl::PortMetrics;

// The version is fixed at 9.8.7, so the build info sample can be written out in the expected text.
// Conversions are left at the default of metric_families; the HELP test, which varies them,
// serialises for itself.
std::string exposition(const std::vector<PortMetrics>& ports)
{
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, ctl::metric_families(ports, "9.8.7"));
    return out.str();
}

// The samples alone, without # HELP and # TYPE.
std::string samples(const std::string& text)
{
    std::istringstream in(text);
    std::string line, kept;
    // getline drops the newline and it is put back here, so the kept text has one full line for
    // each sample in its original order, ready to compare with a literal.
    while (std::getline(in, line))
        if (!line.starts_with("#"))
            kept += line + "\n";
    return kept;
}

// A port whose last reading succeeded. The three counts differ from one another, so a count served
// under the wrong name shows up. The temperature and set points are raw bytes in two's complement:
// 0xFB is 251 - 256 = -5. The last field is in milliseconds, and 1766570401250 is served as
// 1766570401.25 seconds. In the configuration byte 0xD2, 0x80 is done, 0x10 is THF and 0x02 is
// POL; 0x40 is set as well and appears under no flag.
PortMetrics answered(int port)
{
    PortMetrics p;
    p.port = port;
    p.read = true;
    p.readings = 7;
    p.lost = 2;
    p.disagreements = 5;
    // -5 °C, TH 30, TL -1; done, THF and POL set.
    p.last = LogRow{"", 0, port, true, 0xFB, 30, 0xFF, 0xD2, 1'766'570'401'250};
    p.kind = "gpio";
    p.device = "gpio:gpiochip0:17:27:22";
    return p;
}

// The bytes of the earlier reading are left in place and only ok is cleared, so a test on this
// port shows that ok decides whether they are served. read stays true, which sets it apart from a
// port not read yet.
PortMetrics away(int port)
{
    PortMetrics p = answered(port);
    p.last.ok = false;
    p.lost = 3;
    return p;
}

TEST(ServeMetrics, ExpositionOfTheLatestReadings)
{
    // line holds the __LINE__ of the table entry and goes into the trace, so a failure names the
    // case and not just the loop.
    struct Case {
        int line;
        std::vector<PortMetrics> ports;
        std::string samples;
    };
    // There is one build info sample however many ports there are, and it comes last, so every
    // expectation ends with it.
    const std::string build = "qv7734_build_info{version=\"9.8.7\"} 1\n";
    const Case cases[] = {
        {__LINE__, {answered(1)},
         "qv7734_up{port=\"1\"} 1\n"
         "qv7734_temperature_celsius{port=\"1\"} -5\n"
         "qv7734_th_celsius{port=\"1\"} 30\n"
         "qv7734_tl_celsius{port=\"1\"} -1\n"
         "qv7734_config_flag{port=\"1\",flag=\"done\"} 1\n"
         "qv7734_config_flag{port=\"1\",flag=\"thf\"} 1\n"
         "qv7734_config_flag{port=\"1\",flag=\"tlf\"} 0\n"
         "qv7734_config_flag{port=\"1\",flag=\"trb\"} 0\n"
         "qv7734_config_flag{port=\"1\",flag=\"pol\"} 1\n"
         "qv7734_config_flag{port=\"1\",flag=\"oneshot\"} 0\n"
         "qv7734_thermostat_mode{port=\"1\"} 0\n"
         "qv7734_readings_total{port=\"1\"} 7\n"
         "qv7734_lost_readings_total{port=\"1\"} 2\n"
         "qv7734_read_disagreements_total{port=\"1\"} 5\n"
         "qv7734_last_reading_timestamp_seconds{port=\"1\"} 1766570401.25\n"
         "qv7734_port_info{port=\"1\",kind=\"gpio\",device=\"gpio:gpiochip0:17:27:22\"} 1\n" + build},
        // Away: the readings are not there, rather than 0.
        {__LINE__, {away(2)},
         "qv7734_up{port=\"2\"} 0\n"
         "qv7734_readings_total{port=\"2\"} 7\n"
         "qv7734_lost_readings_total{port=\"2\"} 3\n"
         "qv7734_read_disagreements_total{port=\"2\"} 5\n"
         "qv7734_last_reading_timestamp_seconds{port=\"2\"} 1766570401.25\n"
         "qv7734_port_info{port=\"2\",kind=\"gpio\",device=\"gpio:gpiochip0:17:27:22\"} 1\n" + build},
        // Not read yet: nothing of the port but what it is.
        {__LINE__, {PortMetrics{}}, "qv7734_port_info{port=\"1\",kind=\"none\",device=\"\"} 1\n" + build},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The whole text is compared, so an extra sample, a missing one or a changed order fails,
        // not just a wrong value.
        EXPECT_EQ(samples(exposition(c.ports)), c.samples);
    }
}

// With --no-start the temperature is whatever the part last converted,
// and its HELP says so.
TEST(ServeMetrics, TemperatureHelpSaysWhatItIs)
{
    // Cuts out the one HELP line, from its start up to but not including the newline. If the line
    // is missing the result is empty, neither phrase is found in it, and the expectations below
    // fail.
    const auto help = [](ctl::Conversions conversions) {
        std::ostringstream out;
        prometheus::TextSerializer().Serialize(out, ctl::metric_families({answered(1)}, "9.8.7", conversions));
        const std::string text = out.str();
        const size_t at = text.find("# HELP qv7734_temperature_celsius ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_NE(help(ctl::Conversions::kept_going).find("at most one conversion before the reading"), std::string::npos);
    EXPECT_NE(help(ctl::Conversions::left_alone).find("last conversion, however old"), std::string::npos);
}

// The text format wants all samples of a family together under a single TYPE line. Three ports,
// the middle one away, show that the families are not repeated port by port and that one absent
// temperature does not disturb its neighbours.
TEST(ServeMetrics, EachFamilyOnceWithEveryPortUnderIt)
{
    const std::string text = exposition({answered(1), away(2), answered(3)});
    EXPECT_EQ(sample_value(text, "qv7734_up{port=\"2\"}"), 0.0);
    EXPECT_EQ(sample_value(text, "qv7734_up{port=\"3\"}"), 1.0);
    // sample_value gives an optional, so this asks that the sample be absent; a served 0 would be
    // a wrong temperature and is told apart from it.
    EXPECT_FALSE(sample_value(text, "qv7734_temperature_celsius{port=\"2\"}"));
    EXPECT_EQ(sample_value(text, "qv7734_temperature_celsius{port=\"3\"}"), -5.0);
    size_t types = 0;
    // Each search resumes one character past the last match; starting again at the match itself
    // would find it for ever.
    for (size_t at = text.find("# TYPE qv7734_up "); at != std::string::npos; at = text.find("# TYPE qv7734_up ", at + 1))
        ++types;
    EXPECT_EQ(types, 1u);
    EXPECT_NE(text.find("# TYPE qv7734_readings_total counter"), std::string::npos);
    EXPECT_NE(text.find("# TYPE qv7734_temperature_celsius gauge"), std::string::npos);
}

TEST(ServeMetrics, StoreKeepsTheLatestRowAndCounts)
{
    // The snapshot comes back in the order of this list, so s[0] is port 1 and s[1] is port 3,
    // whatever order the rows are recorded in.
    ctl::MetricsStore store({1, 3});
    LogRow ok{"", 0, 1, true, 21, 25, 18, 0xC2, 1000};
    LogRow lost{"", 0, 3, false, 0, 0, 0, 0, 1000};
    store.record({ok, lost}, {3, 1});
    // Only the second good row carries 22, so finding 22 in the snapshot shows that the later row
    // replaced the first.
    ok.temp = 22;
    store.record({lost, ok}, {4, 9});   // each count goes with its own row's port
    const std::vector<PortMetrics> s = store.snapshot();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].readings, 2u);
    EXPECT_EQ(s[0].lost, 0u);
    EXPECT_EQ(s[0].last.temp, 22);
    // Disagreements arrive as running totals and the latest one stands: port 1 was given 3 and
    // then 9, and holds 9, not 12.
    EXPECT_EQ(s[0].disagreements, 9u);
    // Lost readings count as readings too: port 3 never answered, yet it has 2 readings, both of
    // them lost.
    EXPECT_EQ(s[1].readings, 2u);
    EXPECT_EQ(s[1].lost, 2u);
    EXPECT_EQ(s[1].disagreements, 4u);
}

// ---- the program -----------------------------------------------------------

class Serving {
public:
    explicit Serving(Env env, std::vector<std::string> extra = {})
        : port_(free_loopback_port()), process_(args(port_, extra), env)
    {
    }
    int port() const { return port_; }
    CtlProcess& process() { return process_; }
    std::optional<HttpReply> metrics() { return wait_for_http(port_, "/metrics"); }

    // Scrapes until `series` has `value` (nothing: until it is absent).
    std::optional<std::string> until(const std::string& series, std::optional<double> value)
    {
        // An absent series equals an empty value, so passing std::nullopt waits for the series to
        // go away.
        return until(series, [&](std::optional<double> v) { return v == value; });
    }
    // Returns the very body that satisfied the predicate, so the caller can check other series of
    // the same scrape. The predicate is also called when the series is absent, with an empty
    // optional, and must test it before using the value.
    std::optional<std::string> until(const std::string& series, const std::function<bool(std::optional<double>)>& good)
    {
        // The ten seconds are a limit for slow machines, not a wait: the loop returns at the first
        // good scrape. The steady clock keeps a change of the system time from stretching or
        // cutting it.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < until;) {
            std::optional<HttpReply> r = metrics();
            if (r && good(sample_value(r->body, series)))
                return r->body;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Running out of time gives nothing, so callers wrap the call in ASSERT_TRUE or
        // EXPECT_TRUE.
        return std::nullopt;
    }

private:
    // Static because it runs while the object is still being built. The short interval of 0.1 s
    // lets a test see several readings quickly, and the extra arguments follow the fixed ones.
    static std::vector<std::string> args(int port, const std::vector<std::string>& extra)
    {
        std::vector<std::string> a{"serve", "--listen", "127.0.0.1:" + std::to_string(port), "--interval", "0.1"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // port_ has to stay declared before process_: members are initialised in the order of
    // declaration, and the arguments of the process are built from port_.
    int port_;
    CtlProcess process_;
};

const Env one_part{{"QV7734_PORTS", "sim"}};

TEST(Serve, AnswersFromTheLatestReadingAndEndsByTheSignal)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        Serving s(one_part);
        // This scrape may come before the first reading, so only the reply and its type are
        // checked. The values are checked after the wait for up below.
        std::optional<HttpReply> first = s.metrics();
        ASSERT_TRUE(first);
        EXPECT_NE(first->headers.find("Content-Type: text/plain"), std::string::npos) << first->headers;
        ASSERT_TRUE(s.until("qv7734_up{port=\"1\"}", 1.0));
        std::optional<HttpReply> r = s.metrics();
        ASSERT_TRUE(r);
        EXPECT_EQ(sample_value(r->body, "qv7734_temperature_celsius{port=\"1\"}"), 21.0) << r->body;
        EXPECT_EQ(sample_value(r->body, "qv7734_th_celsius{port=\"1\"}"), 25.0);
        EXPECT_EQ(sample_value(r->body, "qv7734_tl_celsius{port=\"1\"}"), 18.0);
        EXPECT_EQ(sample_value(r->body, "qv7734_config_flag{port=\"1\",flag=\"pol\"}"), 1.0);
        EXPECT_TRUE(sample_value(r->body, "qv7734_build_info{version=\"" QV7734_VERSION_TEXT "\"}"));
        // What the port is, so that a simulated one is not taken for a real one.
        EXPECT_EQ(sample_value(r->body, "qv7734_port_info{port=\"1\",kind=\"sim\",device=\"0x378\"}"), 1.0) << r->body;
        // Readings go on at their interval between scrapes.
        const double before = sample_value(r->body, "qv7734_readings_total{port=\"1\"}").value_or(-1);
        const double stamp = sample_value(r->body, "qv7734_last_reading_timestamp_seconds{port=\"1\"}").value_or(-1);
        // Asks for at least two more readings and a later timestamp than in the scrape above: from
        // 4 readings the count must reach 6. A count that moved while the time stood still would
        // not do.
        bool more = false;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !more && std::chrono::steady_clock::now() < until;) {
            r = s.metrics();
            ASSERT_TRUE(r);
            const double now = sample_value(r->body, "qv7734_readings_total{port=\"1\"}").value_or(-1);
            const double last = sample_value(r->body, "qv7734_last_reading_timestamp_seconds{port=\"1\"}").value_or(-1);
            more = now >= before + 2 && last > stamp;
        }
        EXPECT_TRUE(more) << r->body;

        // The path must match as a whole; one that merely begins with /metrics is not found.
        std::optional<HttpReply> other = http_get(s.port(), "/metricsfoo");
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 404);

        s.process().signal(sig);
        const Ran ran = s.process().wait();
        // The process has to die of the signal itself, as its parent sees it, and not exit with a
        // status of its own; it prints nothing on the way.
        EXPECT_EQ(ran.signal, sig);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, "");
    }
}

TEST(Serve, PulledPartIsDownWithNoReadingsThenBack)
{
    TempPath control("control");
    Env env = one_part;
    env["QV7734_SIM_CONTROL"] = control.path();
    Serving s(env);
    ASSERT_TRUE(s.until("qv7734_up{port=\"1\"}", 1.0));
    send_command(control.path(), "remove");
    std::optional<std::string> down = s.until("qv7734_up{port=\"1\"}", 0.0);
    ASSERT_TRUE(down);
    // The bare names are searched for in the whole body, comments included, so the HELP and TYPE
    // lines of these families must be gone along with the samples.
    for (const char* gone : {"qv7734_temperature_celsius", "qv7734_th_celsius", "qv7734_tl_celsius",
                             "qv7734_config_flag", "qv7734_thermostat_mode"})
        EXPECT_EQ(down->find(gone), std::string::npos) << gone << " while the part is away:\n" << *down;
    // A lower bound, as more than one reading may be lost before the scrape that shows the port
    // down.
    EXPECT_GE(sample_value(*down, "qv7734_lost_readings_total{port=\"1\"}").value_or(0), 1.0);
    send_command(control.path(), "insert");
    std::optional<std::string> back = s.until("qv7734_up{port=\"1\"}", 1.0);
    ASSERT_TRUE(back);
    EXPECT_EQ(sample_value(*back, "qv7734_temperature_celsius{port=\"1\"}"), 21.0);
}

// The part is kept converting: the temperature served follows the bench as
// it warms, and goes on following it once the part is put back, which
// wakes it idle.
TEST(Serve, TemperatureFollowsTheBenchThroughAPull)
{
    TempPath control("control");
    Env env = one_part;
    env["QV7734_SIM_CONTROL"] = control.path();
    Serving s(env);
    const std::string temp = "qv7734_temperature_celsius{port=\"1\"}";
    ASSERT_TRUE(s.until(temp, 21.0));
    send_command(control.path(), "temp 80");
    // The bench starts at 21, so 23 can only come from a conversion made after the warming began.
    ASSERT_TRUE(s.until(temp, [](std::optional<double> c) { return c && *c >= 23; })) << "the bench warmed unseen";
    send_command(control.path(), "remove");
    ASSERT_TRUE(s.until("qv7734_up{port=\"1\"}", 0.0));
    send_command(control.path(), "insert");
    std::optional<std::string> back = s.until("qv7734_up{port=\"1\"}", 1.0);
    ASSERT_TRUE(back);
    const double then = sample_value(*back, temp).value_or(-100);
    // The temperature has to climb two degrees above the first one seen after the insert. A part
    // left idle would go on giving the same result, and the wait would run out.
    EXPECT_TRUE(s.until(temp, [&](std::optional<double> c) { return c && *c >= then + 2; }))
        << "frozen at " << then << " °C after the insert";
}

TEST(Serve, EveryPortOfAListAndAMissingOneDown)
{
    // Ports are numbered by their place in the list: the two simulated parts are 1 and 3, and the
    // empty one is 2. The empty port is still served, with up at 0.
    Serving s({{"QV7734_PORTS", "sim,empty,sim"}}, {"--port", "all"});
    ASSERT_TRUE(s.until("qv7734_up{port=\"3\"}", 1.0));
    std::optional<HttpReply> r = s.metrics();
    ASSERT_TRUE(r);
    EXPECT_EQ(sample_value(r->body, "qv7734_up{port=\"1\"}"), 1.0);
    EXPECT_EQ(sample_value(r->body, "qv7734_up{port=\"2\"}"), 0.0);
    EXPECT_EQ(sample_value(r->body, "qv7734_temperature_celsius{port=\"3\"}"), 21.0);
}

// The bench is serve's while it runs: another program is told so, and the
// manual says to read through serve then.
TEST(Serve, HoldsTheKeptBench)
{
    TempPath state("bench.state");
    Env env = one_part;
    env["QV7734_SIM_STATE"] = state.path();
    Serving s(env);
    ASSERT_TRUE(s.until("qv7734_up{port=\"1\"}", 1.0));
    const Ran busy = run_ctl({"get", "temp"}, env);
    EXPECT_EQ(busy.status, 2);
    EXPECT_EQ(busy.err, "qv7734ctl: QV7734_SIM_STATE: bench busy: " + state.path() + " is in use by another program\n");
    s.process().signal(SIGTERM);
    // Waiting for the end comes before the next run, which needs the bench let go. The same
    // command in the same environment then succeeds, so it was the running serve that kept it out.
    EXPECT_EQ(s.process().wait().signal, SIGTERM);
    const Ran free = run_ctl({"get", "temp"}, env);
    EXPECT_EQ(free.status, 0) << free.err;
}

// Reading and START are all serve does on the bus: read opcodes and START,
// never a write or the mode pulse train, even with the part away for a
// while. START comes before the first temperature read and again once the
// part is back (it wakes idle); with --no-start, never.
TEST(Serve, OnlyReadsThePartAndStartsIt)
{
    struct Case {
        int line;
        std::vector<std::string> extra;
        bool starts;
    };
    for (const Case& c : {Case{__LINE__, {}, true}, Case{__LINE__, {"--no-start"}, false}}) {
        SCOPED_TRACE(c.line);
        TempPath trace("bus.vcd");
        TempPath control("control");
        Env env = one_part;
        env["QV7734_TRACE"] = trace.path();
        env["QV7734_SIM_CONTROL"] = control.path();
        Serving s(env, c.extra);
        // Each wait makes sure serve has seen the change before the next command is sent. Without
        // them the part could be pulled and put back between two readings, and the trace would
        // hold a single stretch.
        ASSERT_TRUE(s.until("qv7734_up{port=\"1\"}", 1.0));
        send_command(control.path(), "remove");
        ASSERT_TRUE(s.until("qv7734_up{port=\"1\"}", 0.0));
        send_command(control.path(), "insert");
        ASSERT_TRUE(s.until("qv7734_up{port=\"1\"}", 1.0));
        s.process().signal(SIGTERM);
        EXPECT_EQ(s.process().wait().signal, SIGTERM);

        const std::vector<std::string> seen =
            decode_transactions(decode_slots(parse_vcd(read_text(trace.path())), "lpt1"));
        // With no transactions the loop below would check nothing, so an empty trace fails here.
        ASSERT_FALSE(seen.empty());
        int reads = 0;
        // Each stretch in which the part answered, and whether a START
        // came in it before its first temperature read.
        std::vector<bool> started_before_temp;
        bool in_stretch = false;
        bool started = false;
        bool temp_read = false;
        int starts = 0;
        for (const std::string& t : seen) {
            SCOPED_TRACE(t);
            EXPECT_FALSE(t.starts_with("write") || t.starts_with("mode") || t.starts_with("slots"));
            // A reset without an answer closes the stretch. Further ones while the part is away
            // change nothing, since the next stretch opens only at an opcode.
            if (t == "reset (no answer)") {
                in_stretch = false;
                continue;
            }
            if (!t.starts_with("opcode "))
                continue;
            EXPECT_TRUE(t == "opcode AA" || t == "opcode AC" || t == "opcode A1" || t == "opcode A2" ||
                        t == "opcode EE");
            // The first opcode after a gap opens a stretch. It is entered as not started, and
            // stays so if no temperature read follows.
            if (!in_stretch) {
                in_stretch = true;
                started = temp_read = false;
                started_before_temp.push_back(false);
            }
            if (t == "opcode EE") {
                started = true;
                ++starts;
            } else {
                ++reads;
            }
            // Only the first AA of a stretch decides. EE then AA records true; AA then EE records
            // false, because that temperature was read before the START.
            if (t == "opcode AA" && !temp_read) {
                temp_read = true;
                started_before_temp.back() = started;
            }
        }
        // Keeps the checks on opcodes from passing on a run that hardly read anything.
        EXPECT_GT(reads, 8);
        EXPECT_EQ(starts > 0, c.starts);
        ASSERT_GE(started_before_temp.size(), 2u) << "the part there, away, and back";
        // Compared with c.starts both ways: by default every stretch must have its START before
        // the first temperature read, and with --no-start none may.
        for (size_t i = 0; i < started_before_temp.size(); ++i)
            EXPECT_EQ(started_before_temp[i], c.starts) << "stretch " << i;
    }
}

TEST(Serve, ListenErrorsSayWhatAndSendNothing)
{
    Serving holder(one_part);   // holds a port of its own
    // A scrape that succeeds proves the holder is listening, so its address really is taken when
    // the last case tries it.
    ASSERT_TRUE(holder.metrics());
    const std::string held = "127.0.0.1:" + std::to_string(holder.port());
    struct Case {
        int line;
        std::string listen;
        std::string err;
    };
    const std::string form =
        "not an address to listen on (ADDR:PORT, [ADDR]:PORT, localhost:PORT or :PORT, such as 127.0.0.1:9734): ";
    // All but the last are refused for their form: a missing address or port, a host name other
    // than localhost, ports outside 1 to 65535, an IPv6 address without brackets, and a port with
    // a letter in it. The last is well formed and fails only when it is bound.
    const Case cases[] = {
        {__LINE__, "9734", form + "9734"},
        {__LINE__, "example.org:9734", form + "example.org:9734"},
        {__LINE__, "127.0.0.1:", form + "127.0.0.1:"},
        {__LINE__, "127.0.0.1:70000", form + "127.0.0.1:70000"},
        {__LINE__, "127.0.0.1:0", form + "127.0.0.1:0"},
        {__LINE__, "::1:9734", form + "::1:9734"},
        {__LINE__, "127.0.0.1:97x4", form + "127.0.0.1:97x4"},
        {__LINE__, held, "cannot listen on " + held + ": Address already in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempPath trace("bus.vcd");
        Env env = one_part;
        env["QV7734_TRACE"] = trace.path();
        const Ran ran = run_ctl({"serve", "--listen", c.listen}, env);
        // The trace path is new for each case, so a file there could only come from this run.
        EXPECT_FALSE(std::filesystem::exists(trace.path())) << "a refused serve opened the bench";
        EXPECT_EQ(ran.status, 2);
        EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
        // The first newline must be the last character, which holds the message to exactly one
        // finished line.
        EXPECT_EQ(ran.err.find('\n'), ran.err.size() - 1) << "one line: " << ran.err;
    }
}

}  // namespace
}  // namespace qv::test
