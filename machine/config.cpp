#include "machine/config.h"

#include "machine/text.h"

namespace qv {
namespace {

Error ports_error(std::string_view why)
{
    return Error{"QV7734_PORTS: " + std::string(why) +
           " (up to three entries for LPT1,LPT2,LPT3, each none, empty, adapter, sim or hw:NAME;"
           " or hw alone for this machine's ports)"};
}

}  // namespace

Result<PortsConfig> parse_ports(const char* text)
{
    std::string_view value = trim_blanks(text ? text : default_ports);
    PortsConfig config;
    if (value == "hw") {
        config.all_hw = true;
        return config;
    }

    size_t n = 0;
    while (true) {
        size_t comma = value.find(',');
        std::string_view item = trim_blanks(value.substr(0, comma));
        if (n == config.lpt.size())
            return ports_error("more than three entries");
        PortEntry& e = config.lpt[n++];
        if (item == "none") {
            e.kind = PortKind::none;
        } else if (item == "empty") {
            e.kind = PortKind::empty;
        } else if (item == "adapter") {
            e.kind = PortKind::adapter;
        } else if (item == "sim") {
            e.kind = PortKind::sim;
        } else if (item.starts_with("hw:") && item.size() > 3) {
            e.kind = PortKind::hw;
            e.hw_name = std::string(item.substr(3));
        } else if (item == "hw") {
            return ports_error("hw stands alone; name one port as hw:NAME");
        } else {
            return ports_error("bad entry " + quoted(item));
        }
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return config;
}

}  // namespace qv
