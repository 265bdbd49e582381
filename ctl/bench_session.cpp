#include "ctl/bench_session.h"

#include "control/startup.h"
#include "machine/dos.h"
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

uint16_t port_base(int lpt)
{
    if (lpt < 1 || lpt > 3)
        return 0;
    return peek(0x0000, static_cast<uint16_t>(0x0408 + 2 * (lpt - 1)));
}

bool select_port(int lpt)
{
    const uint16_t base = port_base(lpt);
    if (base == 0)
        return false;
    p_addr = lpt;
    OUT = base;
    IN = static_cast<uint16_t>(base + 1);
    IN_OUT = static_cast<uint16_t>(base + 2);
    return true;
}

std::string bare_message(const std::string& message)
{
    constexpr std::string_view prefix = "qv7734: ";
    if (std::string_view(message).starts_with(prefix))
        return message.substr(prefix.size());
    return message;
}

}  // namespace qv::ctl
