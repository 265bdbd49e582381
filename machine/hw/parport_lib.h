#pragma once
// The handful of libieee1284 calls that the real ports make, behind an
// interface so that tests can script the library's answers. Besides the
// library itself it answers two questions about the system that turn a bare
// error code into a cause the user can act on.

#include <ieee1284.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// What the system says about a port's device file.
struct DeviceFile {
    int error = 0;      // 0, or the errno of opening it for reading and writing
    std::string group;  // the group that owns it, when it exists
};

// Which device node a path is: a port plugged back in is a new node of the
// same name, and only a new open reaches it.
struct DeviceNode {
    uint64_t dev = 0, ino = 0, rdev = 0;
    friend bool operator==(const DeviceNode&, const DeviceNode&) = default;
};

class ParportLib {
public:
    virtual ~ParportLib() = default;

    virtual int find_ports(parport_list* list, int flags) = 0;
    virtual void free_ports(parport_list* list) = 0;
    virtual int open(parport* port, int flags, int* capabilities) = 0;
    virtual int close(parport* port) = 0;
    virtual int claim(parport* port) = 0;
    virtual void release(parport* port) = 0;
    virtual int data_dir(parport* port, int reverse) = 0;
    virtual void write_data(parport* port, unsigned char value) = 0;
    virtual int read_status(parport* port) = 0;
    virtual void write_control(parport* port, unsigned char value) = 0;

    // True when the kernel lists the ports; otherwise the library guesses
    // the classic addresses, which need not be ports at all.
    virtual bool kernel_lists_ports() = 0;
    virtual DeviceFile device_file(const char* path) = 0;
    // Nothing when the path is not there.
    virtual std::optional<DeviceNode> device_node(const char* path)
    {
        (void)path;
        return std::nullopt;
    }
};

// The library itself.
ParportLib& system_parport_lib();

}  // namespace qv
