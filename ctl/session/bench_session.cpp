#include "ctl/session/bench_session.h"

#include <array>

#include "machine/machine.h"

namespace qv::ctl {
namespace {

std::array<PortInfo, 3> open_ports{};

}  // namespace

PortInfo bench_port(int lpt)
{
    return lpt >= 1 && lpt <= 3 ? open_ports[static_cast<size_t>(lpt - 1)] : PortInfo{};
}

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
    for (int lpt = 1; lpt <= 3; ++lpt)
        open_ports[static_cast<size_t>(lpt - 1)] = bench_.port_info(lpt);
    open_ = true;
    return {};
}

Status BenchSession::close()
{
    if (!open_)
        return {};
    open_ = false;
    open_ports = {};
    Status closed = bench_.close();
    Machine& m = machine();
    m.ports.detach_all();
    m.waits.clear();
    m.clock = nullptr;
    return closed;
}

}  // namespace qv::ctl
