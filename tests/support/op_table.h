#pragma once
// The operation table is global and the displays write labels into it:
// a test that draws holds a FreshOpTable, so it starts from the labels of a
// freshly started program and leaves them so for the next test.

namespace qv::test {

class FreshOpTable {
public:
    FreshOpTable();
    ~FreshOpTable();
    FreshOpTable(const FreshOpTable&) = delete;
    FreshOpTable& operator=(const FreshOpTable&) = delete;
};

}  // namespace qv::test
