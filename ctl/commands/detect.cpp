/*
 * Looks at each port asked for and reports how it is reached, whether a part answers there and of
 * what kind it is. Text goes out line by line as the ports are tried, while JSON is gathered and
 * written as one object at the end. The bench is opened without selecting a port, because
 * run_detect selects them in turn.
 */
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/session/bench_run.h"
#include "ctl/session/output.h"
#include "ctl/session/part_access.h"
#include "link/port.h"

namespace qv::ctl {
namespace {

// One word each, so that a line's fields are the port, how it is reached,
// the state and the kind.
int run_detect(const Output& o, const std::vector<int>& lpts)
{
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    bool any = false;
    for (int lpt : lpts) {
        const uint16_t base = lpt_base(lpt);
        bool part = false;
        // A base of 0 means there is no such port; it is not selected, and `part` stays false.
        if (base != 0) {
            select_port(lpt);
            part = part_answers();
            any = any || part;
        }
        const PortInfo info = bench_port(lpt);
        // A port needs both a base and an address to count as present; otherwise its state is
        // no-port, its address "-" and its JSON device null.
        const bool exists = base != 0 && !info.address.empty();
        const char* state = !exists ? "no-port" : part ? "part" : "no-answer";
        if (o.json) {
            // The base is given only for a port that exists and is not of the gpio kind; the
            // others get null, so the key is there in every entry.
            const bool parallel = exists && std::string(info.kind) != "gpio";
            ports.push_back({{"port", lpt},
                             {"base", parallel ? nlohmann::ordered_json(base) : nlohmann::ordered_json(nullptr)},
                             {"kind", info.kind},
                             {"device", exists ? nlohmann::ordered_json(info.device) : nlohmann::ordered_json(nullptr)},
                             {"state", state}});
            continue;
        }
        const std::string line = "LPT" + std::to_string(lpt) + " " + (exists ? info.address : "-") + " " + state + " " +
                                 info.kind;
        if (!put_line(o.out, line))
            return write_failed();
    }
    // The array is wrapped in an object under "ports", and the order of the keys is kept as
    // written, thanks to ordered_json.
    if (o.json && !put_line(o.out, nlohmann::ordered_json{{"ports", ports}}.dump()))
        return write_failed();
    // One answering part is enough for status 0, even when other ports are missing or silent.
    return any ? exit_done : exit_no_answer;
}

}  // namespace

extern const Command detect_command = {
    .name = "detect",
    .summary = "look at LPT1..LPT3 for a part, writing no register",
    .details = "One line a port: LPT1 0x378 part sim, LPT2 0x278 no-answer empty, LPT3 - no-port none;\n"
               "the last field the kind: sim, adapter, empty, hw, gpio or none. A GPIO port\n"
               "is named by its wiring (LPT1 gpio:gpiochip0:17:27:22 part gpio).\n"
               "Every port, or those --port names. Status 0 when a part answers on any, 3 otherwise.\n",
    .several_ports = true,
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(
            inv, session,
            [&](const Output& o) {
                const PortList named = inv.ports();
                // Without --port, or with "all", the three ports are tried in order; "--port 3,1"
                // tries 3 and then 1.
                return run_detect(o, inv.given(port_flag) && !named.all ? named.ports : std::vector<int>{1, 2, 3});
            },
            {.select_port = false});
    },
};

}  // namespace qv::ctl
