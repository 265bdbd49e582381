// Reads the part's configuration through the link and the bench alone: no
// screen, no keyboard, no curses. Shows that a front end can stand on the
// layers below the screen.

#include <cstdio>
#include <cstdlib>

#include "link/device.h"
#include "link/port.h"
#include "machine/bus_layout.h"
#include "machine/machine.h"
#include "machine/host/real_clock.h"
#include "machine/setup/setup.h"

int main()
{
    using namespace qv;

    Machine& m = machine();
    RealClock clock(m.waits);
    m.clock = &clock;
    Bench bench;
    const Bench::Getenv getenv = [](const char* name) { return std::getenv(name); };
    if (Status s = bench.configure(getenv, clock); !s) {
        std::fprintf(stderr, "qv7734_link_check: %s\n", s.error().c_str());
        return 2;
    }
    bench.install(m);

    int status = 1;
    if (!select_port(1)) {
        std::fputs("qv7734_link_check: LPT1 does not exist\n", stderr);
    } else if (check_port() == 0) {
        std::puts("no answer");
    } else {
        std::printf("link up, configuration %02Xh\n", rd_part(reg_config));
        status = 0;
    }
    if (Status s = bench.close(); !s) {
        std::fprintf(stderr, "qv7734_link_check: %s\n", s.error().c_str());
        return 2;
    }
    return status;
}
