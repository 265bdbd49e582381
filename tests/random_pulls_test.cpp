// The whole program on the simulated bench while a user steps TH up and
// down and toggles ONESHOT, and the part is pulled out at a random moment of
// every other change, put back at the link-loss prompt, and the work goes on
// with 'c' (half the time with the next change typed ahead). Whatever the
// moment, no write carries a value that the user did not ask for, and no
// display shows a set point or flags that were never there.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "control/startup.h"
#include "machine/sim/adapter.h"
#include "machine/virtual/virtual_machine.h"
#include "support/console_text.h"
#include "support/port_slots.h"
#include "support/run_main.h"

namespace qv {
namespace {

using test::text_at;

constexpr uint16_t lpt1 = 0x378;
constexpr int pulls_wanted = 100;

// The main screen is up and shows a TH value and the flags.
bool shows_values(const Console& c)
{
    return text_at(c, 24, 2, 31) == "QV7734 Development Program v1.0" && text_at(c, 62, 8, 9).back() == 'b' &&
           text_at(c, 7, 13, 1) != " ";
}

int th_shown(const Console& c)
{
    return std::stoi(text_at(c, 62, 8, 8), nullptr, 2);
}

int step(int value, bool up)
{
    if (up)
        return value < 127 || (value > 127 && value < 255) ? value + 1 : value == 255 ? 0 : value;
    return value > 128 || (value > 0 && value < 128) ? value - 1 : value == 0 ? 255 : value;
}

struct Write {
    int opcode;
    int value;
};

// The register writes on the bus, as the decoded traffic gives them.
std::vector<Write> writes_in(const std::string& bus)
{
    std::vector<Write> out;
    const std::string key = ", write ";
    for (size_t at = bus.find(key); at != std::string::npos; at = bus.find(key, at + 1))
        out.push_back({std::stoi(bus.substr(at - 2, 2), nullptr, 16), std::stoi(bus.substr(at + key.size(), 2), nullptr, 16)});
    return out;
}

// Takes the part out once a chosen number of port accesses have passed.
class PullLater final : public PortObserver {
public:
    explicit PullLater(SimAdapter& adapter) : adapter_(adapter) {}
    void on_port(bool, uint16_t, uint8_t) override
    {
        ++seen;
        if (armed_ && --countdown_ < 0) {
            adapter_.remove_part();
            armed_ = false;
        }
    }
    void arm(long after) { countdown_ = after; armed_ = true; }
    bool armed() const { return armed_; }
    uint64_t seen = 0;

private:
    SimAdapter& adapter_;
    long countdown_ = 0;
    bool armed_ = false;
};

TEST(RandomPulls, NoWrongValueIsEverWrittenOrShown)
{
    VirtualMachine vm;
    SimSettings s;
    s.th = 40;
    s.config = 0x02;  // POL; T/RB clear, so that a part put back wakes ready to talk
    SimAdapter adapter(vm.clock, s, true);
    vm.attach(1, lpt1, &adapter);
    PullLater puller(adapter);
    vm.machine.ports.add_observer(&puller);

    uint64_t rng = 20261224;
    auto random = [&](uint64_t n) {
        rng = rng * 6364136223846793005ull + 1442695040888963407ull;
        return (rng >> 33) % n;
    };

    // What the user may take TH and ONESHOT to be: what the part held when
    // last shown, and every value asked for since.
    std::set<int> th_possible = {40};
    std::set<bool> oneshot_possible = {false};

    enum class Change { none, th_up, th_down, oneshot };
    Change pending = Change::none;   // typed, not yet checked
    size_t pending_from = 0;         // its first port access in the log
    std::set<int> allowed_th;
    std::set<bool> allowed_oneshot;
    uint64_t accesses_of[4] = {60, 60, 60, 120};  // an undisturbed change of each kind, as last seen
    uint64_t change_started = 0;
    bool pull_this = false;
    int pulls = 0, changes = 0, prompts = 0, wrong_written = 0, wrong_shown = 0;
    int passes = 0;   // polling passes since the last change was typed

    // The change typed last has ended when the program next looks for a key:
    // check every write it made.
    auto check_pending = [&] {
        if (pending == Change::none)
            return;
        const std::vector<PortAccess>& log = vm.ports.accesses();
        const std::vector<PortAccess> slice(log.begin() + static_cast<long>(pending_from), log.end());
        const std::string bus = test::describe_bus(slice, lpt1);
        for (const Write& w : writes_in(bus)) {
            bool ok = false;
            if (w.opcode == 0x01) {
                ok = pending != Change::oneshot && allowed_th.count(w.value);
                th_possible.insert(w.value);
            } else if (w.opcode == 0x0C) {
                // THF and TLF as 1, POL and the live pattern as shown,
                // T/RB clear, ONESHOT as asked.
                ok = pending == Change::oneshot && (w.value & 0x7E) == 0x5A && allowed_oneshot.count(w.value & 1);
                oneshot_possible.insert(w.value & 1);
            }
            if (!ok) {
                ++wrong_written;
                ADD_FAILURE() << "change " << changes << ": wrote " << w.value << " with opcode " << w.opcode;
            }
        }
        if (!pull_this)
            accesses_of[static_cast<int>(pending)] = puller.seen - change_started;
        pending = Change::none;
    };

    // Types the next change: from START (where the highlight rests between
    // changes) to its cell, Enter, and back to START.
    auto type_change = [&] {
        const Change c = static_cast<Change>(1 + random(3));
        std::set<int> th_next;
        for (int v : th_possible)
            th_next.insert(step(v, c == Change::th_up));
        allowed_th = th_next;
        allowed_oneshot.clear();
        for (bool b : oneshot_possible)
            allowed_oneshot.insert(!b);
        switch (c) {
        case Change::th_up: vm.keys.extended(72); vm.keys.extended(72); break;   // 25 -> 22 -> 19
        case Change::th_down: vm.keys.extended(72); break;                      // 25 -> 22
        default: vm.keys.extended(77); break;                                   // 25 -> 34
        }
        vm.keys.type("\r");
        switch (c) {
        case Change::th_up: vm.keys.extended(80); vm.keys.extended(80); break;
        case Change::th_down: vm.keys.extended(80); break;
        default: vm.keys.extended(75); break;
        }
        pending = c;
        passes = 0;
        pending_from = vm.ports.accesses().size();
        change_started = puller.seen;
        pull_this = changes++ % 2 == 1;
        if (pull_this) {
            puller.arm(static_cast<long>(random(accesses_of[static_cast<int>(c)])));
            ++pulls;
        }
    };

    vm.keys.on_poll = [&] {
        if (!vm.keys.empty())
            return;
        check_pending();
        ++passes;
        const Console& con = vm.console();
        if (!shows_values(con))
            return;
        // What the screen shows must be something the register may hold;
        // once it shows what the part holds, that is all the user knows.
        const int th = th_shown(con);
        const bool oneshot = text_at(con, 62, 21, 1) == "*";
        const bool others_right = text_at(con, 62, 22, 1) == "*" && text_at(con, 7, 13, 1) == "o";
        if (!th_possible.count(th) || !oneshot_possible.count(oneshot) || !others_right) {
            ++wrong_shown;
            ADD_FAILURE() << "change " << changes << ": shows TH " << th << ", ONESHOT " << oneshot
                          << (others_right ? "" : ", POL or T/RB wrong: " + text_at(con, 62, 22, 9) + "|" + text_at(con, 7, 13, 6)) << "; the part holds TH "
                          << int{adapter.part().state().th} << ", configuration " << int{adapter.part().state().config};
        }
        const PartState& part = adapter.part().state();
        if (th == part.th)
            th_possible = {th};
        if (oneshot == ((part.config & 1) != 0))
            oneshot_possible = {oneshot};
        // The user looks at the screen for a few read cycles between changes.
        if (passes < 12)
            return;
        if (pulls >= pulls_wanted) {
            vm.keys.type("\x1b");
            return;
        }
        type_change();
    };
    // The link-loss prompt: the part goes back in, and the user carries on,
    // now and then with the next change typed ahead.
    vm.keys.on_empty = [&] {
        ++prompts;
        check_pending();
        adapter.insert_part();
        vm.keys.type("c");
        if (pulls < pulls_wanted && random(2) == 0)
            type_change();
    };

    EXPECT_EQ(test::run_main(), 0);
    vm.machine.ports.remove_observer(&puller);

    EXPECT_EQ(pulls, pulls_wanted);
    EXPECT_GE(prompts, pulls_wanted);
    EXPECT_EQ(wrong_written, 0);
    EXPECT_EQ(wrong_shown, 0);
    std::printf("%d random pulls during %d changes: %d wrong values written, %d shown\n", pulls, changes,
                wrong_written, wrong_shown);
}

}  // namespace
}  // namespace qv
