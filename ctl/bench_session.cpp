#include "ctl/bench_session.h"

#include "machine/machine.h"

namespace qv::ctl {

BenchSession::~BenchSession()
{
    close();
}

std::optional<std::string> BenchSession::open(const Bench::Getenv& getenv)
{
    if (Status s = bench_.configure(getenv, clock_); !s)
        return s.error();
    if (Status s = bench_.open_trace(getenv); !s)
        return s.error();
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
    Status closed = bench_.close();
    Machine& m = machine();
    m.ports.detach_all();
    m.waits.clear();
    m.clock = nullptr;
    if (!closed)
        return closed.error();
    return std::nullopt;
}

}  // namespace qv::ctl
