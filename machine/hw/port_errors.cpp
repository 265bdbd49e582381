/*
 * Turns libieee1284 result codes, errno values and facts about a device file into one line of text
 * with the port, the cause and, for many causes, a remedy. open_error and claim_error choose by
 * the result code first; an initialisation failure goes on to init_error, which judges by the
 * errno in DeviceFile instead. Codes without a message of their own fall back on code_text.
 * Nothing is kept between calls, but list_error reads errno itself, so it has to run before
 * another call changes it.
 */
#include "machine/hw/port_errors.h"

#include <cerrno>
#include <cstring>

#include "machine/text.h"

namespace qv {

namespace {

constexpr std::string_view load_drivers = "load the parport_pc and ppdev drivers (sudo modprobe -a parport_pc ppdev)";
constexpr std::string_view free_port =
    "stop the program that uses it, or unload the printer driver (sudo rmmod lp)";

// The name comes from QV7734_PORTS: echoed as text only.
std::string port(std::string_view name)
{
    return "parallel port " + escaped(name) + ": ";
}

// `err` counts only for E1284_SYS, where the cause is in errno; for the other codes it is ignored,
// and an unknown code is shown as its number.
std::string code_text(int code, int err)
{
    switch (code) {
    case E1284_NOMEM: return "out of memory";
    case E1284_SYS: return std::strerror(err);
    case E1284_NOTAVAIL: return "not available on this system";
    case E1284_INVALIDPORT: return "invalid port";
    case E1284_INIT: return "cannot be initialised";
    case E1284_NOTIMPL: return "not implemented by libieee1284";
    default: return "libieee1284 error " + std::to_string(code);
    }
}

// A prefix test: /dev/parport0 passes, /dev/port does not. For a path that fails it, init_error
// advises loading the drivers rather than joining a group.
bool is_ppdev(std::string_view filename)
{
    return filename.starts_with("/dev/parport");
}

std::string init_error(std::string_view name, const char* filename, const DeviceFile& file)
{
    if (!filename)
        return port(name) + "no way to reach it; " + std::string(load_drivers);
    std::string path = filename;
    if (file.error == ENOENT) {
        if (is_ppdev(path))
            return port(name) + path + " does not exist; load the ppdev driver (sudo modprobe ppdev)";
        return port(name) + path + " does not exist, so the port cannot be reached; " + std::string(load_drivers);
    }
    if (file.error == EACCES || file.error == EPERM) {
        if (!is_ppdev(path))
            return port(name) + "no permission to use " + path + "; " + std::string(load_drivers) +
                   " and use the port it lists";
        // An empty group leaves no name to put in the command, and joining root would give far
        // more than the port. With group lp the message further down contains sudo usermod -aG lp
        // $USER.
        if (file.group.empty() || file.group == "root")
            return port(name) + "no permission to use " + path +
                   "; give its group read and write access and join that group";
        return port(name) + "no permission to use " + path + "; join its group " + file.group +
               " (sudo usermod -aG " + file.group + " $USER, then log in again)";
    }
    // ENXIO from the open itself: no driver answers the node, or it names a
    // port past the last one the kernel has. (A port that another driver
    // holds opens, and is refused at the claim.)
    if (file.error == ENXIO)
        return port(name) + path + " reaches no port; " + std::string(load_drivers) +
               " and use a port the kernel lists (/proc/sys/dev/parport)";
    if (file.error == EBUSY)
        return port(name) + path + " is busy, another program holds it open; " + std::string(free_port);
    if (file.error != 0)
        return port(name) + path + ": " + std::strerror(file.error);
    // Reached with an error of 0: the file could be opened, yet the library could not set the port
    // up, or the file was never looked at.
    return port(name) + "cannot be initialised through " + path + "; " + std::string(load_drivers);
}

}  // namespace

std::string list_error(int code)
{
    return "cannot list the parallel ports: " + code_text(code, errno);
}

std::string unknown_port_error(std::string_view name, std::string_view available)
{
    if (available.empty())
        return port(name) + "no such port; this machine has no parallel port (qv7734 --help lists them)";
    return port(name) + "no such port; this machine has " + std::string(available);
}

std::string duplicate_port_error(std::string_view name)
{
    return port(name) + "named twice; name each port once";
}

std::string open_error(std::string_view name, const char* filename, int code, int err, const DeviceFile& file)
{
    switch (code) {
    case E1284_INIT:
        return init_error(name, filename, file);
    case E1284_NOTAVAIL:
        return port(name) + "exclusive access needs the ppdev driver; load it (sudo modprobe ppdev)";
    case E1284_INVALIDPORT:
        return port(name) + "already open; name each port once";
    case E1284_SYS:
        return port(name) + code_text(code, err) + (filename ? "; check " + std::string(filename) : std::string());
    default:
        return port(name) + code_text(code, err);
    }
}

std::string claim_error(std::string_view name, int code, int err)
{
    // At the claim ENXIO means that the port is held, unlike in init_error, where it comes from
    // the open and means that no port is reached.
    if (code == E1284_SYS && (err == ENXIO || err == EBUSY))
        return port(name) + "busy, another driver or program holds it; " + std::string(free_port);
    return port(name) + "cannot be claimed: " + code_text(code, err);
}

std::string no_pin_access_error(std::string_view name)
{
    return port(name) + "offers no pin-level access; use a PC-style port run by the parport_pc driver";
}

}  // namespace qv
