#pragma once
// What serve tells Prometheus: the latest reading of each port and the
// counts since it started, kept apart from the HTTP server so that a scrape
// only copies them. The metrics, each with its port label, in base units:
//     qv7734_up, qv7734_temperature_celsius, qv7734_th_celsius,
//     qv7734_tl_celsius (the three absent while the part is away),
//     qv7734_config_flag{flag=...}, qv7734_thermostat_mode,
//     qv7734_readings_total, qv7734_lost_readings_total,
//     qv7734_read_disagreements_total,
//     qv7734_last_reading_timestamp_seconds, qv7734_port_info{kind,device}
//     and qv7734_build_info.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include "ctl/log/log_rows.h"

namespace qv::ctl {

// One port as serve knows it.
struct PortMetrics {
    int port = 1;
    std::string kind = "none";   // what the port is (sim, adapter, empty, hw, gpio)
    std::string device;          // how it is reached: 0x378, /dev/parport0, gpio:gpiochip0:17:27:22
    bool read = false;          // a reading has been made
    LogRow last;                // the latest one
    uint64_t readings = 0;
    uint64_t lost = 0;
    uint64_t disagreements = 0; // register reads that disagreed with the value taken
};

// Whether serve keeps the part converting, which is what its temperature
// means: a recent conversion, or the part's last one however old.
enum class Conversions { kept_going, left_alone };

// The metric families for these ports, in the exposition's order; a port
// not read yet has none of its series.
std::vector<prometheus::MetricFamily> metric_families(const std::vector<PortMetrics>& ports,
                                                      const std::string& version,
                                                      Conversions conversions = Conversions::kept_going);

// The latest readings, written by the reading loop and read by scrapes on
// the server's threads; neither waits for the other longer than a copy.
class MetricsStore final : public prometheus::Collectable {
public:
    // The ports' kinds and devices are those of the bench open now.
    explicit MetricsStore(const std::vector<int>& ports, Conversions conversions = Conversions::kept_going);

    // Takes the rows of one due time, and each row's port's count of
    // disagreeing reads so far (none given: the counts stay).
    void record(const std::vector<LogRow>& rows, const std::vector<uint64_t>& disagreements = {});

    std::vector<PortMetrics> snapshot() const;
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    mutable std::mutex mutex_;
    std::vector<PortMetrics> ports_;
    Conversions conversions_;
};

}  // namespace qv::ctl
