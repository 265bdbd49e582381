/*
 * Passes port calls straight to libieee1284 and answers questions about device files with plain
 * system calls. Library results come back unchanged, so a caller that needs errno has to read it
 * right after the failed call. The one object behind system_parport_lib() holds no state of its
 * own.
 */
#include "machine/hw/parport_lib.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

namespace {

class SystemParportLib final : public ParportLib {
public:
    int find_ports(parport_list* list, int flags) override { return ieee1284_find_ports(list, flags); }
    void free_ports(parport_list* list) override { ieee1284_free_ports(list); }
    int open(parport* port, int flags, int* capabilities) override
    {
        return ieee1284_open(port, flags, capabilities);
    }
    int close(parport* port) override { return ieee1284_close(port); }
    int claim(parport* port) override { return ieee1284_claim(port); }
    void release(parport* port) override { ieee1284_release(port); }
    int data_dir(parport* port, int reverse) override { return ieee1284_data_dir(port, reverse); }
    void write_data(parport* port, unsigned char value) override { ieee1284_write_data(port, value); }
    int read_status(parport* port) override { return ieee1284_read_status(port); }
    void write_control(parport* port, unsigned char value) override { ieee1284_write_control(port, value); }

    bool kernel_lists_ports() override { return ::access("/proc/sys/dev/parport", F_OK) == 0; }

    // The errno is that of an open for reading and writing, which for
    // ppdev also says whether a driver answers the node (ENXIO when none
    // does); ppdev's open claims nothing.
    DeviceFile device_file(const char* path) override
    {
        DeviceFile file;
        struct stat st {};
        if (::stat(path, &st) != 0) {
            file.error = errno;
            return file;
        }
        // Looked up before the open, so that a refused open still reports the owning group. A
        // group id without an entry gives null and leaves the name empty; the name is copied
        // because getgrgid may reuse its storage.
        if (const group* g = ::getgrgid(st.st_gid))
            file.group = g->gr_name;
        const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            file.error = errno;
        else
            ::close(fd);
        return file;
    }

    std::optional<DeviceNode> device_node(const char* path) override
    {
        struct stat st {};
        // The null check matters: RealPort passes the port's filename as the library left it. stat
        // follows links, so the numbers are those of the node a link leads to.
        if (!path || ::stat(path, &st) != 0)
            return std::nullopt;
        return DeviceNode{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                          static_cast<uint64_t>(st.st_rdev)};
    }
};

}  // namespace

ParportLib& system_parport_lib()
{
    static SystemParportLib lib;
    return lib;
}

}  // namespace qv
