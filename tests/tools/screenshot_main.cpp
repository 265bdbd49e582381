// Draws the main screen as a run shows it, with plausible values, and
// writes it as an SVG picture: qv7734_screenshot [FILE] (docs/screen.svg).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/startup.h"
#include "machine/virtual/virtual_machine.h"
#include "screen/displays.h"
#include "screen/layout.h"
#include "support/console_svg.h"

namespace {

constexpr int start_cell = 25;  // START, where the cursor begins

// In the order of the polling loop's first read cycle.
void draw_main_screen()
{
    qv::link().p_addr = 1;
    qv::set_up_screen();
    qv::draw_cursor(start_cell, 1);
    qv::thermometer(23);
    qv::configuration(0x4A);
    qv::draw_cursor(start_cell, 1);
    qv::thermostat(0, 28);
    qv::draw_cursor(start_cell, 1);
    qv::thermostat(1, 18);
    qv::draw_cursor(start_cell, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "docs/screen.svg";
    qv::VirtualMachine vm;
    draw_main_screen();
    std::string svg = qv::test::console_svg(vm.console());

    std::FILE* f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "qv7734_screenshot: cannot write %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    bool ok = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "qv7734_screenshot: cannot write %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    return 0;
}
