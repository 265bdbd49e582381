/*
 * Converts between the text of --port and a PortList, keeping the ports in the order given: "3,1"
 * reads as 3 then 1 and prints the same.
 */
#include "ctl/base/port_list.h"

#include <algorithm>
#include <string>

namespace qv::ctl {

Result<PortList> parse_port_list(const std::string& text)
{
    PortList list;
    if (text == "all") {
        // ports gets no entries here, so callers must test all before they use the list.
        list.all = true;
        return list;
    }
    const Error said{"not a port, a list of ports or all (1..3, 1,3, all)"};
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Also refuses empty items: "1,", ",1" and "" each yield one. Spaces are not skipped, so
        // "1, 2" fails.
        if (item.size() != 1 || item[0] < '1' || item[0] > '3')
            return said;
        const int port = item[0] - '0';
        // A port named twice is a slip in a script, not a wish for two rows.
        if (std::find(list.ports.begin(), list.ports.end(), port) != list.ports.end())
            return Error{"LPT" + std::to_string(port) + " named twice"};
        list.ports.push_back(port);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return list;
}

std::string port_list_text(const PortList& list)
{
    if (list.all)
        return "all";
    std::string text;
    for (int port : list.ports)
        text += (text.empty() ? "" : ",") + std::to_string(port);
    return text;
}

}  // namespace qv::ctl
