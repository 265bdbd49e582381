#pragma once
// A scripted libieee1284 for the real-port tests: a list of ports with the
// answers each gives, a log of every call, and the library's own rules
// (claim before use, open once, free what was found) checked as it goes.

#include <deque>
#include <string>
#include <vector>

#include "machine/hw/parport_lib.h"

namespace qv::test_support {

struct FakePort {
    std::string name;
    unsigned long base = 0;
    // Empty, as the library gives it, when it could open no device file
    // while looking for ports; `file` is then what the system has at /dev/NAME.
    std::string filename;

    // Answers.
    int open_exclusive = E1284_OK;
    int open_shared = E1284_OK;
    int open_errno = 0;
    int capabilities = CAP1284_RAW | CAP1284_NIBBLE | CAP1284_COMPAT;
    int claim = E1284_OK;
    int claim_errno = 0;
    std::deque<int> status;   // read_status answers in turn, then `idle_status`
    int idle_status = S1284_SELECT | S1284_NACK;
    DeviceFile file;

    // State.
    parport handle{};
    bool open = false;
    bool claimed = false;
};

class FakeParportLib final : public ParportLib {
public:
    FakePort& add(std::string name, unsigned long base, std::string filename);
    FakePort& port(const std::string& name);

    int find_ports(parport_list* list, int flags) override;
    void free_ports(parport_list* list) override;
    int open(parport* port, int flags, int* capabilities) override;
    int close(parport* port) override;
    int claim(parport* port) override;
    void release(parport* port) override;
    int data_dir(parport* port, int reverse) override;
    void write_data(parport* port, unsigned char value) override;
    int read_status(parport* port) override;
    void write_control(parport* port, unsigned char value) override;
    bool kernel_lists_ports() override { return kernel; }
    DeviceFile device_file(const char* path) override;

    bool kernel = true;
    int find_result = E1284_OK;
    std::vector<std::string> calls;       // "claim parport0", "write_control parport0 0x0d", ...
    std::vector<std::string> violations;  // uses the real library would refuse or leak
    int lists_held = 0;

    // The calls since the last look, then forgets them.
    std::vector<std::string> take_calls();
    int open_count() const;

private:
    FakePort* of(const parport* port, const char* call);
    void log(const char* call, const FakePort& port, int value = -1);

    std::deque<FakePort> ports_;
    std::vector<parport*> portv_;
};

}  // namespace qv::test_support
