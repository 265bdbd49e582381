#pragma once
// Waiting for an event outside the screen: a file the program writes, a
// sound it records. Polls `ready` until it holds or the time runs out.

#include <chrono>
#include <thread>

namespace qv::e2e {

template <typename Ready>
bool eventually(Ready ready, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    for (auto until = std::chrono::steady_clock::now() + timeout;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace qv::e2e
