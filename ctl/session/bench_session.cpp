#include "ctl/session/bench_session.h"

#include "machine/machine.h"

namespace qv::ctl {

BenchSession::~BenchSession()
{
    static_cast<void>(close());  // a failure is reported only by an explicit close
}

Status BenchSession::open(const Bench::Getenv& getenv)
{
    if (Status s = bench_.configure(getenv, clock_); !s)
        return s;
    if (Status s = bench_.open_outputs(getenv); !s)
        return s;
    Machine& m = machine();
    m.clock = &clock_;
    bench_.install(m);
    open_ = true;
    return {};
}

Status BenchSession::close()
{
    if (!open_)
        return {};
    open_ = false;
    Status closed = bench_.close();
    Machine& m = machine();
    m.ports.detach_all();
    m.waits.clear();
    m.clock = nullptr;
    return closed;
}

}  // namespace qv::ctl
