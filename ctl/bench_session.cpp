/*
 * Builds the bench from the environment, installs it on the current machine and takes it off
 * again. The destructor closes as well, so a command that returns early leaves no ports or clock
 * behind on the machine.
 */
#include "ctl/bench_session.h"

#include "machine/machine.h"

namespace qv::ctl {

BenchSession::~BenchSession()
{
    close();
}

std::optional<std::string> BenchSession::open(const Bench::Getenv& getenv)
{
    if (auto error = bench_.configure(getenv, clock_))
        return bare_message(*error);
    if (auto error = bench_.open_trace(getenv))
        return bare_message(*error);
    Machine& m = machine();
    m.clock = &clock_;
    bench_.install(m);
    open_ = true;
    return std::nullopt;
}

std::optional<std::string> BenchSession::close()
{
    if (!open_)
        return std::nullopt;
    // Cleared before the bench is closed, so that the destructor's later call does nothing even
    // when this close reports an error.
    open_ = false;
    auto error = bench_.close();
    Machine& m = machine();
    m.ports.detach_all();
    m.waits.clear();
    m.clock = nullptr;
    if (error)
        return bare_message(*error);
    return std::nullopt;
}

std::string bare_message(const std::string& message)
{
    constexpr std::string_view prefix = "qv7734: ";
    if (std::string_view(message).starts_with(prefix))
        return message.substr(prefix.size());
    return message;
}

}  // namespace qv::ctl
