/*
 * Times the port and the adapter and turns the figures into a verdict. run_probe first measures
 * bare status reads, then has a Collector hear the slots that the register reads cause, condenses
 * its raw times into spreads, and hands the filled report to judge, which sets the verdict before
 * probe_text or probe_json prints it. The link must already be open on the chosen port. The arrays
 * by slot kind share one index, from slot_reset to slot_read, so a new kind touches the collector,
 * the report and the names together.
 */
#include "ctl/probe/probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/stop_signals.h"
#include "ctl/session/bench_session.h"
#include "ctl/session/output.h"
#include "link/device.h"
#include "link/link_state.h"
#include "link/port.h"
#include "link/slots.h"
#include "machine/bus_layout.h"
#include "machine/dos.h"

namespace qv::ctl {

namespace {

// Status reads timed together, and how many such batches: long enough for
// the microsecond clock at tens of nanoseconds an access.
constexpr int access_reads = 200;
constexpr int access_batches = 20;
constexpr const char* kind_names[] = {"reset", "write0", "write1", "read"};

// Hears every slot while the probe runs.
class Collector final : public SlotWatcher {
public:
    void on_slot(const SlotRecord& r) override
    {
        if (r.kind < slot_reset || r.kind > slot_read)
            return;
        Kind& k = kinds[r.kind];
        ++k.slots;
        if (r.taken)
            k.take.push_back(r.take_us);
        if (r.released)
            k.handshake.push_back(r.handshake_us);
        // Each attempt after the first stands for a handshake not seen, and a slot that ended
        // unseen adds one more: three attempts with an unseen end count 3.
        k.missed += static_cast<size_t>(r.attempts - 1) + (r.ended_unseen ? 1 : 0);
        renewals += static_cast<size_t>(r.renewals);
        if (r.kind == slot_reset)
            ++(r.result ? answered : unanswered);
    }

    struct Kind {
        size_t slots = 0;
        std::vector<uint64_t> take, handshake;
        size_t missed = 0;
    };
    std::array<Kind, 4> kinds{};
    size_t renewals = 0, answered = 0, unanswered = 0;
};

// Stops watching however the probe ends.
struct Watching {
    explicit Watching(SlotWatcher* w) { watch_slots(w); }
    ~Watching() { watch_slots(nullptr); }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;
};

double measure_access_ns()
{
    std::vector<double> batches;
    for (int b = 0; b < access_batches; ++b) {
        const uint64_t start = elapsed_us();
        for (int i = 0; i < access_reads; ++i)
            static_cast<void>(inportb(link().IN));
        // 250 us for 200 reads makes 1250 ns an access; one microsecond of the clock is only 5 ns
        // in the result.
        batches.push_back(static_cast<double>(elapsed_us() - start) * 1000.0 / access_reads);
    }
    return typical_access_ns(std::move(batches));
}

// The adapter's usual answer to a strobe, by the slot kind that answers
// slowest: the median, as the largest is the longest the program was away.
uint64_t usual_take(const ProbeReport& r)
{
    // A kind with no take timed is passed over, as its median of 0 means nothing. With none timed
    // at all the result is 0, which exceeds no limit.
    uint64_t most = 0;
    for (const SlotTimes& k : r.kinds)
        if (k.take_us.count)
            most = std::max(most, k.take_us.median);
    // judge compares this with longest_take_us plus one access rounded up to whole microseconds,
    // so an access of 1250 ns allows 2 us more.
    return most;
}

// One unit for every time the probe prints, so a column reads alike.
std::string micro(double ns)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f us", ns / 1000);
    return text;
}

std::string spread_text(const Spread& s)
{
    if (s.count == 0)
        return "-";
    return std::to_string(s.min) + "/" + std::to_string(s.median) + "/" + std::to_string(s.max) + " us";
}

nlohmann::ordered_json spread_json(const Spread& s)
{
    if (s.count == 0)
        return nullptr;
    return {{"min", s.min}, {"median", s.median}, {"max", s.max}};
}

}  // namespace

double typical_access_ns(std::vector<double> batches)
{
    if (batches.empty())
        return 0;
    std::sort(batches.begin(), batches.end());
    // The index is a tenth of the count: with 20 batches the third smallest, with fewer than ten
    // the smallest.
    return batches[batches.size() / 10];
}

Spread spread_of(std::vector<uint64_t> values)
{
    Spread s;
    s.count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    // For an even count this is the upper of the two middle values: 2, 4, 6, 8 give 6, so the
    // median is a time really measured.
    s.median = values[values.size() / 2];
    return s;
}

// The first case that fits wins, so the order counts: a port without one answered reset is settled
// before slow answers, and those before scattered failures, whose text would otherwise hide the
// cause. Missed handshakes alone do not fail the adapter, as long as the resets were answered and
// the set points agreed.
void judge(ProbeReport& r)
{
    size_t missed = 0;
    for (const SlotTimes& k : r.kinds)
        missed += k.missed;
    const std::string access = "a port access takes " + micro(r.access_ns);
    const std::string latch = "use an adapter that holds its handshake until the line is read";
    r.follows = false;
    // Every reset performed again at each attempt: the handshakes are there
    // but shorter than the looks; now and then is the program being away.
    // Only looks about as long as a reset's shortest handshake can miss
    // them every time; on a faster port the misses were the program being
    // away (a busy machine), and nothing answered.
    const bool looks_can_miss_resets = r.access_ns * 4 >= static_cast<double>(shortest_reset_handshake_us) * 1000;
    // Without the test for unanswered resets, 0 misses >= 0 would hold for a probe that had none.
    // Were reset_attempts 3, four unanswered resets would need at least 2 * 4 = 8 misses.
    const bool resets_all_missed = looks_can_miss_resets && r.resets_unanswered > 0 &&
                                   r.kinds[slot_reset].missed >= static_cast<size_t>(reset_attempts - 1) * r.resets_unanswered;
    if (r.resets_answered == 0 && resets_all_missed) {
        r.verdict = "cannot follow: the resets' handshakes came and went between two looks (" + access + "); " +
                    latch + ", or a port whose accesses are faster";
    } else if (r.resets_answered == 0) {
        // Also the outcome when no reset was heard at all, as both counts are then 0.
        r.verdict = "no answer: nothing on this port answers a reset; check the port number (qv7734ctl detect), "
                    "the cable, the adapter's power and the part in its socket";
    } else if (usual_take(r) > longest_take_us + static_cast<uint64_t>(std::ceil(r.access_ns / 1000))) {
        // A take is timed to the look that saw it, one access after it at most.
        r.verdict = "cannot follow: the adapter takes " + std::to_string(usual_take(r)) +
                    " us to answer a strobe, more than the " + std::to_string(longest_take_us) +
                    " us the program allows; it must answer sooner";
    } else if (r.resets_unanswered > 0 || r.set_point_disagreements > 0) {
        r.verdict = "cannot follow reliably: " + std::to_string(r.resets_unanswered) + " of " +
                    std::to_string(r.resets_answered + r.resets_unanswered) + " resets unanswered, " +
                    std::to_string(r.set_point_disagreements) + " set-point reads disagreed; " +
                    (missed > 0 ? std::to_string(missed) + " handshakes came and went between two looks (" + access +
                                      "): " + latch
                                : "check the cable and the adapter's power");
    } else if (missed > 0) {
        r.follows = true;
        r.verdict = "follows: " + std::to_string(missed) + " handshakes came and went between two looks (" + access +
                    ") and each slot ended on the line's level; to see every one, " + latch;
    } else {
        r.follows = true;
        r.verdict = "follows: every handshake seen (" + access + ")";
    }
}

std::string probe_text(const ProbeReport& r)
{
    char line[160];
    std::string text;
    // Only the numbers go through the fixed buffer here; the name and kind are strings of open
    // length and are appended whole.
    std::snprintf(line, sizeof line, ", %.1f s\n", r.seconds);
    text += "port " + r.name + " " + r.kind + line;
    text += "access " + micro(r.access_ns) + " (status read)\n";
    for (int kind = slot_reset; kind <= slot_read; ++kind) {
        const SlotTimes& k = r.kinds[kind];
        std::snprintf(line, sizeof line, "%-6s slots %zu take %s handshake %s missed %zu\n", kind_names[kind],
                      k.slots, spread_text(k.take_us).c_str(), spread_text(k.handshake_us).c_str(), k.missed);
        text += line;
    }
    std::snprintf(line, sizeof line, "resets answered %zu unanswered %zu\n", r.resets_answered, r.resets_unanswered);
    text += line;
    std::snprintf(line, sizeof line, "deadlines renewed %zu\n", r.deadlines_renewed);
    text += line;
    std::snprintf(line, sizeof line, "reads %zu set-point disagreements %zu\n", r.reads, r.set_point_disagreements);
    text += line;
    text += r.verdict + "\n";
    return text;
}

std::string probe_json(const ProbeReport& r)
{
    nlohmann::ordered_json slots = nlohmann::ordered_json::object();
    for (int kind = slot_reset; kind <= slot_read; ++kind) {
        const SlotTimes& k = r.kinds[kind];
        slots[kind_names[kind]] = {{"slots", k.slots},
                                   {"take_us", spread_json(k.take_us)},
                                   {"handshake_us", spread_json(k.handshake_us)},
                                   {"missed", k.missed}};
    }
    nlohmann::ordered_json object{{"port", r.port},
                                  {"base", r.base != 0 ? nlohmann::ordered_json(r.base) : nlohmann::ordered_json(nullptr)},
                                  {"kind", r.kind},
                                  {"device", r.device},
                                  {"elapsed_s", r.seconds},
                                  {"access_ns", r.access_ns},
                                  {"slots", slots},
                                  {"resets_answered", r.resets_answered},
                                  {"resets_unanswered", r.resets_unanswered},
                                  {"deadlines_renewed", r.deadlines_renewed},
                                  {"reads", r.reads},
                                  {"set_point_disagreements", r.set_point_disagreements},
                                  {"follows", r.follows},
                                  {"verdict", r.verdict}};
    return object.dump();
}

int run_probe(const Output& o, double seconds)
{
    ProbeReport r;
    r.port = o.port;
    const PortInfo info = bench_port(o.port);
    r.kind = info.kind;
    r.device = info.device;
    r.name = port_name(o.port);
    // GPIO lines have no base address; the 0 turns to null in the JSON.
    r.base = r.kind == "gpio" ? 0 : lpt_base(o.port);
    // Timed before the collector listens and before the clock starts, so these reads count in
    // neither the slots nor the seconds.
    r.access_ns = measure_access_ns();

    Collector seen;
    // -1 marks a register not read yet, which works as long as a register value is never negative.
    int first[reg_temp + 1] = {-1, -1, -1, -1};
    const uint64_t start = elapsed_us();
    // Fixed before the link check, so that check's time comes out of the probe's. `seconds` must
    // not be negative, as the cast to unsigned is undefined for it.
    const uint64_t until = start + static_cast<uint64_t>(seconds * 1e6);
    {
        // The inner block detaches the collector before its figures are read below. Declared after
        // `seen`, the guard also goes first if the block is left early.
        Watching watching(&seen);
        // The link check's first half: a look at the configuration, never
        // the mode train, which would switch a part that reads wrong.
        static_cast<void>(link_answers());
        // Goes round the registers from reg_th, past reg_temp and back to 0. A stop signal ends
        // the round early, yet what was gathered so far is still judged and printed.
        for (int reg = reg_th; elapsed_us() < until && stop_signal() == 0; reg = (reg + 1) % (reg_temp + 1)) {
            int value = 0;
            if (!read_closed(reg, &value))
                continue;
            ++r.reads;
            // The probe writes nothing, so a set point should read the same each time and a
            // different value counts as a bad read. The temperature may change by itself and is
            // not compared.
            if (reg == reg_th || reg == reg_tl) {
                if (first[reg] < 0)
                    first[reg] = value;
                else if (value != first[reg])
                    ++r.set_point_disagreements;
            }
        }
    }
    r.seconds = static_cast<double>(elapsed_us() - start) / 1e6;
    for (int kind = slot_reset; kind <= slot_read; ++kind) {
        const Collector::Kind& k = seen.kinds[kind];
        r.kinds[kind] = {k.slots, spread_of(k.take), spread_of(k.handshake), k.missed};
    }
    r.resets_answered = seen.answered;
    r.resets_unanswered = seen.unanswered;
    r.deadlines_renewed = seen.renewals;
    judge(r);

    const std::string out = o.json ? probe_json(r) + "\n" : probe_text(r);
    std::fputs(out.c_str(), o.out);
    // A full disk may show only at the flush, so the status waits for it; a failed write outranks
    // the verdict.
    if (std::fflush(o.out) != 0 || std::ferror(o.out))
        return write_failed();
    return r.follows ? exit_done : exit_no_answer;
}

}  // namespace qv::ctl
