/*
 * Keeps the latest reading and the counts of each port, and turns them into Prometheus metric
 * families. The reading loop writes through MetricsStore::record; a scrape calls Collect, which
 * copies the ports by snapshot and passes the copy to metric_families. One mutex guards the ports,
 * and it is held for the update or the copy, not while families are built.
 */
#include "ctl/serve/serve_metrics.h"

#include <functional>
#include <optional>

#include "ctl/session/bench_session.h"
#include "ctl/session/report.h"
#include "machine/bus_layout.h"
#include "machine/version.h"

namespace qv::ctl {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// The port label comes first; callers that need more labels add them after it.
ClientMetric sample(int port, double value, MetricType type)
{
    ClientMetric m;
    m.label.push_back({"port", std::to_string(port)});
    if (type == MetricType::Counter)
        m.counter.value = value;
    else
        m.gauge.value = value;
    return m;
}

// A family with one sample per port that `value` gives one for.
MetricFamily per_port(const char* name, const char* help, MetricType type, const std::vector<PortMetrics>& ports,
                      const std::function<std::optional<double>(const PortMetrics&)>& value)
{
    // A port not read yet is skipped before `value` is called, so `value` can rely on p.last being
    // a real row. With ports 1 and 2 read and only port 1 answering, qv7734_up has the samples 1
    // and 0, while the temperature has one sample, for port 1.
    MetricFamily f{name, help, type, {}};
    for (const PortMetrics& p : ports) {
        if (!p.read)
            continue;
        if (const std::optional<double> v = value(p))
            f.metric.push_back(sample(p.port, *v, type));
    }
    return f;
}

// A lost row has no value to show, so its series goes absent rather than giving a number that
// would pass for a measurement.
std::optional<double> when_answered(const PortMetrics& p, int byte)
{
    if (!p.last.ok)
        return std::nullopt;
    return celsius_of(byte);
}

}  // namespace

std::vector<MetricFamily> metric_families(const std::vector<PortMetrics>& ports, const std::string& version,
                                          Conversions conversions)
{
    std::vector<MetricFamily> all;
    all.push_back(per_port("qv7734_up", "1 when the part answered the last reading, else 0", MetricType::Gauge, ports,
                           [](const PortMetrics& p) { return p.last.ok ? 1.0 : 0.0; }));
    // The metric keeps its name in both cases, so the help text is what tells a scraper how old
    // the temperature may be.
    const char* temperature = conversions == Conversions::kept_going
                                  ? "temperature the part measured, converted at most one conversion before the reading"
                                  : "the part's last conversion, however old: serve --no-start starts none";
    all.push_back(per_port("qv7734_temperature_celsius", temperature, MetricType::Gauge, ports,
                           [](const PortMetrics& p) { return when_answered(p, p.last.temp); }));
    all.push_back(per_port("qv7734_th_celsius", "TH, the high set point", MetricType::Gauge, ports,
                           [](const PortMetrics& p) { return when_answered(p, p.last.th); }));
    all.push_back(per_port("qv7734_tl_celsius", "TL, the low set point", MetricType::Gauge, ports,
                           [](const PortMetrics& p) { return when_answered(p, p.last.tl); }));

    MetricFamily flags{"qv7734_config_flag", "a flag of the configuration register, 0 or 1", MetricType::Gauge, {}};
    // Built by hand because per_port gives at most one sample per port, and here each port has one
    // per flag.
    for (const PortMetrics& p : ports) {
        if (!p.read || !p.last.ok)
            continue;
        for (const ConfigFlag& flag : config_flags) {
            // Any set bit under the mask counts as 1: a config of 10 with a mask of 8 leaves 8,
            // which is given as 1.
            ClientMetric m = sample(p.port, (p.last.config & flag.mask) ? 1 : 0, MetricType::Gauge);
            m.label.push_back({"flag", flag.name});
            flags.metric.push_back(std::move(m));
        }
    }
    all.push_back(std::move(flags));

    // A part that answers is in communication mode. One that does not may be
    // away or in thermostat mode: only the mode pulse train could tell, and
    // it would switch the part out of the mode it was left in.
    all.push_back(per_port("qv7734_thermostat_mode",
                           "0 while the part answers, as it is then in communication mode; absent while it "
                           "does not, never 1: only the mode pulse train could tell thermostat mode from no part",
                           MetricType::Gauge, ports,
                           [](const PortMetrics& p) { return p.last.ok ? std::optional<double>(0.0) : std::nullopt; }));
    all.push_back(per_port("qv7734_readings_total", "readings made", MetricType::Counter, ports,
                           [](const PortMetrics& p) { return static_cast<double>(p.readings); }));
    all.push_back(per_port("qv7734_lost_readings_total", "readings the part did not answer", MetricType::Counter,
                           ports, [](const PortMetrics& p) { return static_cast<double>(p.lost); }));
    all.push_back(per_port("qv7734_read_disagreements_total", "register reads that disagreed with the value taken",
                           MetricType::Counter, ports,
                           [](const PortMetrics& p) { return static_cast<double>(p.disagreements); }));
    // Divided as a double, so the milliseconds survive: 1500 ms gives 1.5 s.
    all.push_back(per_port("qv7734_last_reading_timestamp_seconds", "when the last reading was made, answered or not",
                           MetricType::Gauge, ports,
                           [](const PortMetrics& p) { return static_cast<double>(p.last.epoch_ms) / 1000.0; }));

    // What each port is, from the start: a simulated port is not to be taken for a real one.
    MetricFamily port_info{"qv7734_port_info", "what the port is (kind) and how it is reached (device); always 1",
                      MetricType::Gauge, {}};
    // Does not look at p.read, unlike the families above, so a port is described before its first
    // reading.
    for (const PortMetrics& p : ports) {
        ClientMetric m = sample(p.port, 1, MetricType::Gauge);
        m.label.push_back({"kind", p.kind});
        m.label.push_back({"device", p.device});
        port_info.metric.push_back(m);
    }
    all.push_back(std::move(port_info));

    // The fact is in the label and the value is a constant 1, the usual form for joining a version
    // to other series in a query.
    MetricFamily build{"qv7734_build_info", "the version of qv7734ctl serving these metrics", MetricType::Gauge, {}};
    ClientMetric info;
    info.label.push_back({"version", version});
    info.gauge.value = 1;
    build.metric.push_back(info);
    all.push_back(std::move(build));

    // A family with no samples says nothing and is left out.
    std::erase_if(all, [](const MetricFamily& f) { return f.metric.empty(); });
    // Before the first reading, only qv7734_port_info and qv7734_build_info are left here.
    return all;
}

// Sets the entries and their order for good: record changes fields in them but adds and removes
// none. Kind and device are looked up here, so a scrape never asks the bench.
MetricsStore::MetricsStore(const std::vector<int>& ports, Conversions conversions) : conversions_(conversions)
{
    for (int port : ports) {
        PortMetrics p;
        p.port = port;
        const PortInfo info = bench_port(port);
        p.kind = info.kind;
        p.device = info.device;
        ports_.push_back(p);
    }
}

void MetricsStore::record(const std::vector<LogRow>& rows, const std::vector<uint64_t>& disagreements)
{
    // Held over all the rows, so that a scrape sees the whole of one due time or none of it.
    const std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < rows.size(); ++i)
        for (PortMetrics& p : ports_)
            if (p.port == rows[i].port) {
                // A lost row is taken too: it replaces the last good one, and its false `ok` is
                // what turns qv7734_up to 0 and hides the values.
                p.read = true;
                p.last = rows[i];
                ++p.readings;
                p.lost += rows[i].ok ? 0 : 1;
                // The count given is a running total and replaces the old one: 3 followed by 5
                // leaves 5, not 8. A list shorter than the rows leaves the remaining counts as
                // they were.
                if (i < disagreements.size())
                    p.disagreements = disagreements[i];
            }
}

std::vector<PortMetrics> MetricsStore::snapshot() const
{
    // The copy returned is complete before the lock is released, so the caller can use it without
    // locking.
    const std::lock_guard<std::mutex> lock(mutex_);
    return ports_;
}

std::vector<MetricFamily> MetricsStore::Collect() const
{
    // conversions_ needs no lock, as it is set only in the constructor.
    return metric_families(snapshot(), QV7734_VERSION, conversions_);
}

}  // namespace qv::ctl
