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

int run_detect(const Output& o)
{
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    bool any = false;
    for (int lpt = 1; lpt <= 3; ++lpt) {
        const uint16_t base = lpt_base(lpt);
        bool part = false;
        if (base != 0) {
            select_port(lpt);
            part = part_answers();
            any = any || part;
        }
        // One word each, so that the third field of a line is the state.
        const char* state = base == 0 ? "no-port" : part ? "part" : "no-answer";
        char address[8] = "-";
        if (base != 0)
            std::snprintf(address, sizeof address, "0x%03X", base);
        if (o.json) {
            ports.push_back({{"port", lpt},
                             {"base", base == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(address)},
                             {"base_address", base == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(base)},
                             {"state", state}});
            continue;
        }
        const std::string line = "LPT" + std::to_string(lpt) + " " + address + " " + state;
        if (!put_line(o.out, line))
            return write_failed();
    }
    if (o.json && !put_line(o.out, nlohmann::ordered_json{{"ports", ports}}.dump()))
        return write_failed();
    return any ? exit_done : exit_no_answer;
}

}  // namespace

extern const Command detect_command = {
    .name = "detect",
    .summary = "look at LPT1..LPT3 for a part, writing no register",
    .details = "One line a port: LPT1 0x378 part, LPT2 0x278 no-answer, LPT3 - no-port.\n"
               "Status 0 when a part answers on any port, 3 otherwise.\n",
    // It looks at every port whatever --port says, so a list is no mistake.
    .several_ports = true,
    .run = [](const Invocation& inv) {
        BenchSession session;
        return run_on_bench(inv, session, run_detect, {.select_port = false});
    },
};

}  // namespace qv::ctl
