#pragma once
// A fixture with the main screen as the polling loop shows it once every
// value has been read (TL 20, TH 28, configuration 0x00, LPT1), no cell
// highlighted: for tests of what is drawn over it.

#include <gtest/gtest.h>

#include "link/link_state.h"
#include "machine/virtual/virtual_machine.h"
#include "support/op_table.h"
#include "support/screen_grid.h"

namespace qv::test {

// The cells that cell `place`'s label covers, as attribute_runs gives them.
CellRun label_run(int place);

class MainScreenTest : public testing::Test {
protected:
    MainScreenTest();
    ~MainScreenTest() override;

    VirtualMachine vm;
    FreshOpTable table;

private:
    LinkScope link_;
};

}  // namespace qv::test
