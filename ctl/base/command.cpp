#include "ctl/base/command.h"

#include "ctl/base/flag_values.h"

namespace qv::ctl {

std::optional<std::string> Invocation::value(std::string_view flag) const
{
    const auto it = values.find(flag);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

std::optional<double> Invocation::number(std::string_view flag) const
{
    const std::optional<std::string> text = value(flag);
    return text ? finite_number(*text) : std::nullopt;
}

}  // namespace qv::ctl
