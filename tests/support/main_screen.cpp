/*
 * Sets up the fixture's screen through the program's own drawing calls, with the port chosen
 * before set_up_screen runs.
 */
#include "support/main_screen.h"

#include <cstring>

#include "control/startup.h"
#include "screen/displays.h"
#include "screen/layout.h"

namespace qv::test {

CellRun label_run(int place)
{
    // The length follows the label as it stands at the call.
    return CellRun{op_place[place][0], op_place[place][1], static_cast<int>(std::strlen(op_text[place]))};
}

MainScreenTest::MainScreenTest()
{
    link().p_addr = 1;
    set_up_screen();
    thermostat(1, 20);
    thermostat(0, 28);
    configuration(0x00);
}

MainScreenTest::~MainScreenTest() = default;

}  // namespace qv::test
