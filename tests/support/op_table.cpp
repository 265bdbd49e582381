#include "support/op_table.h"

#include <cstring>

#include "screen/layout.h"

namespace qv::test {
namespace {

// The table is constant-initialised, so this copy, made while the program
// starts, holds the start labels. The places are constant.
struct StartTable {
    char text[op_count][18];
    StartTable()
    {
        std::memcpy(text, op_text, sizeof text);
    }
};

const StartTable& start_table()
{
    static const StartTable table;
    return table;
}

[[maybe_unused]] const StartTable& captured_at_start = start_table();

void restore()
{
    std::memcpy(op_text, start_table().text, sizeof op_text);
}

}  // namespace

FreshOpTable::FreshOpTable() { restore(); }
FreshOpTable::~FreshOpTable() { restore(); }

}  // namespace qv::test
