/*
 * Gathers figures about the running process from /proc and from system calls, and gives them as
 * Prometheus metric families. The constructor works out the start time once, from the process's
 * start tick and the machine's boot time. Collect reads the other figures afresh at each call and
 * keeps none of them.
 */
#include "ctl/serve/process_metrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace qv::ctl {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// The value must go in the member that matches the type, because the serializer picks the member
// to print by the family's type.
MetricFamily one(const char* name, const char* help, MetricType type, double value)
{
    ClientMetric m;
    if (type == MetricType::Counter)
        m.counter.value = value;
    else
        m.gauge.value = value;
    return MetricFamily{name, help, type, {m}};
}

// The fields of /proc/self/stat after the command's name, which may hold
// spaces and parentheses: field 3 (the state) first.
std::vector<std::string> stat_fields()
{
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last parenthesis closes the name, as no later field holds one. An unreadable file gives
    // empty text and so no fields.
    const size_t close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string f; rest >> f;)
        fields.push_back(f);
    return fields;
}

double boot_time_s()
{
    std::ifstream in("/proc/stat");
    for (std::string key; in >> key;) {
        if (key == "btime") {
            double t = 0;
            in >> t;
            return t;
        }
        // Skips the rest of the line, so that its numbers are not tried as keys.
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

double open_fds()
{
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr)
        return 0;
    // With descriptors 0, 1 and 2 open, the listing also shows the directory's own: n reaches 4
    // and 3 is returned.
    double n = 0;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    ::closedir(d);
    return n - 1;   // not the one this count holds
}

}  // namespace

ProcessMetrics::ProcessMetrics()
{
    // The list begins at field 3, so field 22 is at index 19. With a boot time of 1000 s and 250
    // ticks at 100 a second, the start is 1002.5. Too short a list leaves the start time at 0.
    const std::vector<std::string> f = stat_fields();
    // starttime is field 22, in clock ticks since boot.
    if (f.size() > 19)
        start_time_s_ = boot_time_s() + std::stod(f[19]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<MetricFamily> ProcessMetrics::Collect() const
{
    std::vector<MetricFamily> all;
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    // The microseconds of both times are summed before dividing and need no carry: 1.7 s user and
    // 0.6 s system give 1 + 1300000 / 1e6 = 2.3.
    const double cpu = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                       static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    all.push_back(one("process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
                      MetricType::Counter, cpu));
    // statm counts in pages, total first and resident second, hence the product with the page size
    // below.
    double pages_total = 0, pages_resident = 0;
    std::ifstream("/proc/self/statm") >> pages_total >> pages_resident;
    const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
    all.push_back(one("process_resident_memory_bytes", "Resident memory size in bytes.", MetricType::Gauge,
                      pages_resident * page));
    all.push_back(one("process_virtual_memory_bytes", "Virtual memory size in bytes.", MetricType::Gauge,
                      pages_total * page));
    all.push_back(one("process_open_fds", "Number of open file descriptors.", MetricType::Gauge, open_fds()));
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    all.push_back(one("process_max_fds", "Maximum number of open file descriptors.", MetricType::Gauge,
                      static_cast<double>(files.rlim_cur)));
    all.push_back(one("process_start_time_seconds", "Start time of the process since unix epoch in seconds.",
                      MetricType::Gauge, start_time_s_));
    return all;
}

}  // namespace qv::ctl
