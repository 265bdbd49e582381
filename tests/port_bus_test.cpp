/*
 * Checks two fan-outs: a PortBus passing its port accesses to several observers, and wait_for
 * serving several sources during one wait. The first test compares the access list of each
 * recorder with the sequence driven on the bus. The second uses real pipes, whose callbacks drain
 * their own pipe and then make the awaited descriptor readable.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <memory>
#include <vector>

#include "machine/host/waiting.h"
#include "machine/ports.h"

namespace qv {
namespace {

struct Access {
    bool write;
    uint16_t address;
    uint8_t value;
    bool operator==(const Access&) const = default;
};

struct Recorder final : PortObserver {
    std::vector<Access> seen;
    void on_port(bool write, uint16_t address, uint8_t value) override { seen.push_back({write, address, value}); }
};

// More observers than the trace, the recorder and the control pipe use
// together: every one of them sees every access, in order.
TEST(PortBus, EveryObserverSeesEveryAccess)
{
    PortBus bus;
    FloatingPort port;
    bus.attach(1, 0x378, &port);
    std::array<Recorder, 7> recorders;
    for (Recorder& r : recorders)
        bus.add_observer(&r);

    bus.out(0x378, 0x12);
    EXPECT_EQ(bus.in(0x378), 0x12);
    // Recorder 4 leaves from the middle of the list between the second and third access, so it
    // must keep two entries while recorders 5 and 6 behind it still get the third.
    bus.remove_observer(&recorders[4]);
    bus.out(0x37A, 0x04);

    const std::vector<Access> all = {{true, 0x378, 0x12}, {false, 0x378, 0x12}, {true, 0x37A, 0x04}};
    for (size_t i = 0; i < recorders.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 4)
            EXPECT_EQ(recorders[i].seen, std::vector<Access>(all.begin(), all.begin() + 2)) << "removed after two";
        else
            EXPECT_EQ(recorders[i].seen, all);
    }
}

class Pipe {
public:
    Pipe()
    {
        // An ASSERT macro returns from its function, which a constructor does not allow, so the
        // failure is only recorded here.
        if (::pipe(fds_) != 0)
            ADD_FAILURE() << "pipe";
    }
    ~Pipe()
    {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int read_end() const { return fds_[0]; }
    void put() const { ASSERT_EQ(::write(fds_[1], "x", 1), 1); }
    void take() const
    {
        char c;
        ASSERT_EQ(::read(fds_[0], &c, 1), 1);
    }

private:
    int fds_[2] = {-1, -1};
};

// Each source is readable at once; the last one served makes the wait's own
// descriptor readable, so the wait ends without sleeping.
TEST(Waiting, ServesEverySource)
{
    constexpr int count = 7;
    Pipe done;
    std::vector<std::unique_ptr<Pipe>> pipes;
    struct Served {
        const Pipe* pipe;
        const Pipe* done;
        int times = 0;
    };
    std::vector<Served> served;
    // The sources keep pointers to these elements, so the vector must not reallocate while it is
    // filled.
    served.reserve(count);
    WaitSources sources;
    for (int i = 0; i < count; ++i) {
        pipes.push_back(std::make_unique<Pipe>());
        pipes.back()->put();
        served.push_back({pipes.back().get(), &done});
        sources.add(WaitSource{pipes.back()->read_end(),
                               [](void* c) {
                                   auto* s = static_cast<Served*>(c);
                                   s->pipe->take();
                                   // Each pipe holds one byte, so a second call would block in
                                   // take().
                                   if (++s->times == 1)
                                       s->done->put();
                               },
                               &served.back()});
    }

    EXPECT_EQ(wait_for(done.read_end(), std::nullopt, sources), WaitResult::readable);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(served[i].times, 1);
    }
}

}  // namespace
}  // namespace qv
