#include "machine/hw/parport_lib.h"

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

    DeviceFile device_file(const char* path) override
    {
        DeviceFile file;
        struct stat st {};
        if (::stat(path, &st) != 0) {
            file.error = errno;
            return file;
        }
        if (const group* g = ::getgrgid(st.st_gid))
            file.group = g->gr_name;
        if (::access(path, R_OK | W_OK) != 0)
            file.error = errno;
        return file;
    }
};

}  // namespace

ParportLib& system_parport_lib()
{
    static SystemParportLib lib;
    return lib;
}

}  // namespace qv
