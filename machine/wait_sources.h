#pragma once
// What needs service while the program waits (a control pipe, a trace
// timer): the waits poll each descriptor and call `service` when it is
// readable. The list grows as needed, so nothing added is ever dropped.

#include <algorithm>
#include <vector>

namespace qv {

struct WaitSource {
    int fd = -1;
    void (*service)(void* context) = nullptr;
    void* context = nullptr;
};

struct WaitSources {
    std::vector<WaitSource> list;
    void add(WaitSource s) { list.push_back(s); }
    void clear() { list.clear(); }
    void remove(int fd)
    {
        std::erase_if(list, [fd](const WaitSource& s) { return s.fd == fd; });
    }
};

}  // namespace qv
