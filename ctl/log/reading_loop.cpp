#include "ctl/log/reading_loop.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "ctl/base/stop_signals.h"
#include "ctl/session/part_access.h"
#include "link/port.h"
#include "machine/bus_layout.h"

namespace qv::ctl {
namespace {

int64_t wall_us()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// A port whose part stopped answering may be a device pulled out and
// plugged back, which only a new open reaches: its device is asked to open
// it again before the next reading, and then at most once a second, as 'c'
// at the link-loss prompt does.
constexpr uint64_t reopen_every_us = 1'000'000;

void reopen(int port)
{
    if (select_port(port))
        reconnect_port();
}

uint64_t micros(double seconds)
{
    return static_cast<uint64_t>(std::llround(seconds * 1e6));
}

}  // namespace

LogRow read_log_row(int port)
{
    LogRow row;
    row.port = port;
    if (!select_port(port) || !part_answers())
        return row;
    const std::optional<int> temp = read_agreed(reg_temp);
    const std::optional<int> th = read_agreed(reg_th);
    const std::optional<int> tl = read_agreed(reg_tl);
    // Read last: a live part's configuration also vouches for the reads before it.
    const std::optional<int> config = read_config();
    if (!temp || !th || !tl || !config)
        return row;
    row.ok = true;
    row.temp = *temp;
    row.th = *th;
    row.tl = *tl;
    row.config = *config;
    return row;
}

ReadingLoop::ReadingLoop(CtlClock& clock, std::vector<int> ports, double interval_s, Read read)
    : clock_(clock), ports_(std::move(ports)), read_(std::move(read)), interval_us_(std::max<uint64_t>(micros(interval_s), 1))
{
}

void ReadingLoop::set_duration(double seconds)
{
    duration_us_ = micros(seconds);
}

void ReadingLoop::run(const Take& take)
{
    const uint64_t start = clock_.now_us();
    uint64_t first_row_us = 0;
    bool first = true;
    std::vector<LogRow> rows;
    // Per port in the order asked: when its device is next asked to reopen.
    std::vector<std::optional<uint64_t>> reopen_due(ports_.size());
    for (uint64_t k = 0;;) {
        if (!clock_.wait_until(start + k * interval_us_))
            return;
        rows.clear();
        for (size_t i = 0; i < ports_.size(); ++i) {
            const int port = ports_[i];
            if (reopen_due[i] && clock_.now_us() >= *reopen_due[i]) {
                reopen(port);
                reopen_due[i] = clock_.now_us() + reopen_every_us;
            }
            // Each row at the moment its own reading began: a port without a
            // part before it costs its link checks' deadlines.
            const uint64_t read_at = clock_.now_us();
            const int64_t read_at_wall = wall_us();
            if (first)
                first_row_us = read_at;
            first = false;
            LogRow row = read_(port);
            row.time = iso_time(read_at_wall);
            row.epoch_ms = read_at_wall / 1000;
            row.elapsed_ms = static_cast<int64_t>((read_at - first_row_us) / 1000);
            if (row.ok)
                reopen_due[i].reset();
            else if (!reopen_due[i])
                reopen_due[i] = clock_.now_us();
            rows.push_back(std::move(row));
        }
        if (!take(rows))
            return;
        // The next due time still ahead; those a slow reading overran are let go.
        const uint64_t passed = (clock_.now_us() - start) / interval_us_;
        k = std::max(k + 1, passed + 1);
        if (duration_us_ != 0 && k * interval_us_ >= duration_us_)
            return;
        if (stop_signal() != 0)
            return;
    }
}

}  // namespace qv::ctl
