#include "support/op_table.h"

#include <cstring>

#include "screen/layout.h"

namespace qv::test {
namespace {

// The table is constant-initialised, so this copy, made while the program
// starts, holds the start labels.
struct StartTable {
    char text[op_count][18];
    int place[op_count][2];
    StartTable()
    {
        std::memcpy(text, op_text, sizeof text);
        std::memcpy(place, op_place, sizeof place);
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
    std::memcpy(op_place, start_table().place, sizeof op_place);
}

}  // namespace

FreshOpTable::FreshOpTable() { restore(); }
FreshOpTable::~FreshOpTable() { restore(); }

}  // namespace qv::test
