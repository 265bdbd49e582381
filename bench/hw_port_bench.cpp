// What a real port costs the program on top of the system calls: a status
// read and the writes of one slot through the bus, with a library that does
// nothing.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "machine/dos.h"
#include "machine/hw/parport_lib.h"
#include "machine/hw/real_ports.h"
#include "machine/virtual/virtual_machine.h"

namespace qv {
namespace {

class NullLib final : public ParportLib {
public:
    int find_ports(parport_list* list, int) override
    {
        list->portc = 1;
        list->portv = &portv_;
        return E1284_OK;
    }
    void free_ports(parport_list*) override {}
    int open(parport*, int, int* caps) override
    {
        *caps = CAP1284_RAW;
        return E1284_OK;
    }
    int close(parport*) override { return E1284_OK; }
    int claim(parport*) override { return E1284_OK; }
    void release(parport*) override {}
    int data_dir(parport*, int) override { return E1284_OK; }
    void write_data(parport*, unsigned char) override {}
    int read_status(parport*) override { return S1284_SELECT; }
    void write_control(parport*, unsigned char) override {}
    bool kernel_lists_ports() override { return true; }
    DeviceFile device_file(const char*) override { return {}; }

private:
    parport port_{"parport0", 0x378, 0, nullptr, "/dev/parport0"};
    parport* portv_ = &port_;
};

// parport0 as LPT1, claimed, on a machine that records nothing.
struct RealPortBench {
    RealPortBench()
    {
        OpenedNamed opened = ports.open_named("parport0");
        if (!opened)
            std::abort();
        vm.attach(1, opened->base, opened->device);
        vm.machine.ports.remove_observer(&vm.ports);
        ports.select(opened->device);
    }
    VirtualMachine vm;
    NullLib lib;
    RealPorts ports{lib};
};

void BM_RealPortStatusRead(benchmark::State& state)
{
    RealPortBench bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(inportb(0x379));
}
BENCHMARK(BM_RealPortStatusRead);

void BM_RealPortSlotWrites(benchmark::State& state)
{
    RealPortBench bench;
    for (auto _ : state) {
        outportb(0x378, 0xFD);
        outportb(0x37A, 4);
        outportb(0x37A, 6);
        outportb(0x378, 0xFF);
    }
}
BENCHMARK(BM_RealPortSlotWrites);

}  // namespace
}  // namespace qv
