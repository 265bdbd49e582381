#pragma once
// The process metrics every Prometheus exporter gives, under their standard
// names, read from the kernel at each scrape:
//     process_cpu_seconds_total, process_resident_memory_bytes,
//     process_virtual_memory_bytes, process_open_fds, process_max_fds,
//     process_start_time_seconds.

#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

namespace qv::ctl {

class ProcessMetrics final : public prometheus::Collectable {
public:
    ProcessMetrics();
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    double start_time_s_ = 0;   // read once: it does not change
};

}  // namespace qv::ctl
