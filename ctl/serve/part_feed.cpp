#include "ctl/serve/part_feed.h"

#include <algorithm>
#include <vector>

#include "ctl/session/part_access.h"
#include "link/device.h"
#include "link/port.h"
#include "machine/bus_layout.h"
#include "machine/machine.h"

namespace qv::ctl {

PartFeed::PartFeed(int port, bool keep_converting) : port_(port), keep_converting_(keep_converting) {}

// A wrong read of a byte is most often one bit off, and at a noise of 0.1
// per bit each such value comes about a ninth as often as the right one:
// the chance that one of them ever leads the right one by eight reads is
// about 2e-7, while the right one leads by eight within some twenty reads.
PartFeed::Outcome PartFeed::settle(int reg)
{
    std::array<uint8_t, 256> counts{};
    std::vector<int> seen;
    int leader = -1;
    int unanswered = 0;
    for (int n = 1; n <= most_reads; ++n) {
        // A program descheduled in the middle of a reset slot can miss the
        // adapter's handshake: the part is away only when it misses two in
        // a row.
        int value = 0;
        if (!read_closed(reg, &value)) {
            if (++unanswered == 2)
                return Outcome::unanswered;
            --n;
            continue;
        }
        unanswered = 0;
        if (counts[value]++ == 0)
            seen.push_back(value);
        if (leader < 0 || counts[value] > counts[leader])
            leader = value;
        int runner_up = 0;
        for (int v : seen)
            if (v != leader)
                runner_up = std::max<int>(runner_up, counts[v]);
        const int lead = counts[leader] - runner_up;
        if (lead >= (taken_[reg] == leader ? kept_lead : new_lead)) {
            disagreements_ += static_cast<uint64_t>(n - counts[leader]);
            taken_[reg] = leader;
            return Outcome::taken;
        }
    }
    disagreements_ += static_cast<uint64_t>(most_reads - counts[leader]);
    return Outcome::unsettled;
}

std::optional<int> PartFeed::config_now()
{
    if (settle(reg_config) == Outcome::unanswered)
        return std::nullopt;
    return taken_[reg_config];
}

void PartFeed::keep_converting(int config)
{
    Clock& clock = *machine().clock;
    if (config & cfg_oneshot) {
        // The wait ends early on a stop; the reading then carries on with
        // the conversion before.
        start_and_wait([this] { return config_now(); });
        last_start_us_ = clock.now_us();
        return;
    }
    if (away_ || !last_start_us_ || clock.now_us() - *last_start_us_ >= conversion_us) {
        send_command(op_start);
        last_start_us_ = clock.now_us();
    }
}

LogRow PartFeed::read()
{
    LogRow row;
    row.port = port_;
    // A part put back may be another part: its values start afresh.
    const auto lost = [&] {
        away_ = true;
        taken_ = {};
        return row;
    };
    if (!select_port(port_))
        return lost();
    // The configuration first: it shows a live part, and whether it
    // converts one shot at a time.
    if (settle(reg_config) == Outcome::unanswered || !taken_[reg_config] ||
        (*taken_[reg_config] & link_mask) != link_pattern)
        return lost();
    if (keep_converting_)
        keep_converting(*taken_[reg_config]);
    // The configuration again last, with the flags the conversion set.
    for (int reg : {reg_temp, reg_th, reg_tl, reg_config})
        if (settle(reg) == Outcome::unanswered)
            return lost();
    away_ = false;
    if (!taken_[reg_temp] || !taken_[reg_th] || !taken_[reg_tl] || (*taken_[reg_config] & link_mask) != link_pattern)
        return row;
    row.ok = true;
    row.temp = *taken_[reg_temp];
    row.th = *taken_[reg_th];
    row.tl = *taken_[reg_tl];
    row.config = *taken_[reg_config];
    return row;
}

}  // namespace qv::ctl
