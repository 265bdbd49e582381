// serve's reading of a part on the virtual clock: the temperature it
// serves is never older than a conversion and an interval, through a
// warming bench, pulls, a pull between two readings and a stuck line; on
// a noisy line it serves no wrong value where two agreeing reads do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ctl/log/reading_loop.h"
#include "ctl/serve/part_feed.h"
#include "link/link_state.h"
#include "machine/bus_layout.h"
#include "machine/sim/adapter.h"
#include "machine/virtual/virtual_machine.h"

namespace qv::test {
namespace {

using ctl::LogRow;
using ctl::PartFeed;

constexpr uint64_t second_us = 1'000'000;

struct Bench {
    explicit Bench(const SimSettings& settings) : adapter(vm.clock, settings, true) { vm.attach(1, 0x378, &adapter); }
    // The temperature the part would convert now.
    int truth()
    {
        ThermalModel now = adapter.part().thermal();
        now.advance(vm.clock.now_us());
        return signed_temperature(convert_temperature(now.body_c));
    }
    LinkScope link;
    VirtualMachine vm;
    SimAdapter adapter;
};

struct Event {
    uint64_t at_us;
    std::function<void(SimAdapter&)> act;
};

// The bench warms, the part is pulled and put back, pulled and put back
// between two readings, the line sticks high and low, the bench cools.
std::vector<Event> lab_day()
{
    return {
        {5 * second_us, [](SimAdapter& a) { a.set_ambient(35); }},
        {20 * second_us, [](SimAdapter& a) { a.remove_part(); }},
        {24 * second_us, [](SimAdapter& a) { a.insert_part(); }},
        {40 * second_us, [](SimAdapter& a) { a.set_stuck(SlotEngine::Stuck::high); }},
        {44 * second_us, [](SimAdapter& a) { a.set_stuck(SlotEngine::Stuck::off); }},
        {55'300'000, [](SimAdapter& a) { a.remove_part(); }},
        {55'600'000, [](SimAdapter& a) { a.insert_part(); }},
        {62 * second_us, [](SimAdapter& a) { a.set_stuck(SlotEngine::Stuck::low); }},
        {65 * second_us, [](SimAdapter& a) { a.set_stuck(SlotEngine::Stuck::off); }},
        {70 * second_us, [](SimAdapter& a) { a.set_ambient(10); }},
    };
}

struct Day {
    int answered = 0;
    int stale = 0;           // temperatures older than a conversion and the interval
    std::string first_stale;
    std::set<int> temperatures;
};

// Reads every second for 90 s of virtual time through `events`, and judges
// each temperature served against what the part converted from a
// conversion before the reading until the next reading is due, which is
// how old it may be when a scrape takes it.
Day run_day(Bench& b, const std::function<LogRow()>& read)
{
    std::vector<Event> events = lab_day();
    size_t next_event = 0;
    Day day;
    struct Sample {
        uint64_t t;
        int c;
    };
    std::vector<Sample> truths;
    for (uint64_t due = second_us; due < 90 * second_us; due += second_us) {
        // Up to the due time in 10 ms steps, the events on their time.
        while (b.vm.clock.now_us() < due) {
            const uint64_t step = std::min(due, b.vm.clock.now_us() + 10'000);
            while (next_event < events.size() && events[next_event].at_us <= step) {
                b.vm.clock.sleep_until(std::max(b.vm.clock.now_us(), events[next_event].at_us));
                events[next_event++].act(b.adapter);
            }
            b.vm.clock.sleep_until(step);
            truths.push_back({b.vm.clock.now_us(), b.truth()});
        }
        const uint64_t began = b.vm.clock.now_us();
        const LogRow row = read();
        truths.push_back({b.vm.clock.now_us(), b.truth()});
        if (!row.ok)
            continue;
        ++day.answered;
        const int served = signed_temperature(static_cast<uint8_t>(row.temp));
        day.temperatures.insert(served);
        int low = 1000, high = -1000;
        for (const Sample& s : truths)
            if (s.t + conversion_us >= began) {
                low = std::min(low, s.c);
                high = std::max(high, s.c);
            }
        if (served < low || served > high) {
            if (day.stale++ == 0)
                day.first_stale = "at " + std::to_string(began / 1000) + " ms: " + std::to_string(served) +
                                  " °C served, the part converting " + std::to_string(low) + " to " +
                                  std::to_string(high) + " °C";
        }
    }
    return day;
}

TEST(PartFeed, TemperatureNeverOlderThanAConversionAndAnInterval)
{
    struct Case {
        int line;
        uint8_t config;
        bool keep_converting;
        bool stale;   // whether served temperatures go stale
    };
    const Case cases[] = {
        {__LINE__, 0x02, true, false},   // continuous conversions
        {__LINE__, 0x03, true, false},   // ONESHOT: a conversion before each reading
        // Left alone, the part holds the conversion it made at power-up
        // and at each insert.
        {__LINE__, 0x02, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SimSettings settings;
        settings.config = c.config;
        Bench b(settings);
        PartFeed feed(1, c.keep_converting);
        const Day day = run_day(b, [&] { return feed.read(); });
        EXPECT_GE(day.answered, 70);
        EXPECT_LE(day.answered, 79) << "the part was seen away while pulled and while the line stuck";
        EXPECT_EQ(day.stale > 0, c.stale) << day.stale << " stale, the first " << day.first_stale;
        if (!c.stale) {
            EXPECT_GE(day.temperatures.size(), 10u) << "the bench's warming and cooling was followed";
        }
    }
}

// The two-read filter that log uses serves wrong values and loses readings
// at these noise levels; the feed serves none, and counts what disagreed.
TEST(PartFeed, NoWrongValueServedOnANoisyLine)
{
    struct Case {
        int line;
        double noise;
    };
    for (const Case& c : {Case{__LINE__, 0.02}, Case{__LINE__, 0.1}}) {
        SCOPED_TRACE(c.line);
        SimSettings settings;
        settings.noise = c.noise;
        struct Tally {
            int readings = 0, lost = 0, wrong = 0;
            uint64_t disagreements = 0;
            std::string first;
        };
        const auto judge = [&](bool with_feed) {
            Bench b(settings);
            PartFeed feed(1, true);
            Tally t;
            for (uint64_t due = second_us; t.readings < 300; due += second_us) {
                b.vm.clock.sleep_until(due);
                const LogRow row = with_feed ? feed.read() : ctl::read_log_row(1);
                ++t.readings;
                if (!row.ok) {
                    ++t.lost;
                    continue;
                }
                const PartState& part = b.adapter.part().state();
                const int expected[] = {part.temp, part.th, part.tl, part.config_read()};
                const int got[] = {row.temp, row.th, row.tl, row.config};
                for (int reg = 0; reg < 4; ++reg)
                    if (got[reg] != expected[reg] && t.wrong++ == 0)
                        t.first = "reading " + std::to_string(t.readings) + ": " + std::to_string(got[reg]) +
                                  " for " + std::to_string(expected[reg]);
            }
            t.disagreements = feed.disagreements();
            return t;
        };
        const Tally two_reads = judge(false);
        EXPECT_GT(two_reads.wrong + two_reads.lost, 0) << "the line is noisy enough to matter";
        const Tally fed = judge(true);
        EXPECT_EQ(fed.lost, 0);
        EXPECT_EQ(fed.wrong, 0) << fed.first;
        EXPECT_GT(fed.disagreements, 0u);
        std::printf("noise %.2f, 300 readings: two agreeing reads %d wrong, %d lost; the feed %d wrong, %d lost, "
                    "%llu disagreeing reads\n",
                    c.noise, two_reads.wrong, two_reads.lost, fed.wrong, fed.lost,
                    static_cast<unsigned long long>(fed.disagreements));
    }
}

}  // namespace
}  // namespace qv::test
