/*
 * Answers parallel port calls from scripted FakePort records and writes down what the caller did.
 * The calls that take a port find its record by handle, log the call, then check the open and
 * claimed flags, so a refused call on a listed port still shows in calls. Misuse goes into
 * violations as text instead of being thrown, so the caller runs on and a test reads both lists
 * afterwards. The order expected is find_ports, open, claim, data and status work, release, close,
 * free_ports.
 */
#include "support/fake_parport_lib.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace qv::test_support {

FakePort& FakeParportLib::add(std::string name, unsigned long base, std::string filename)
{
    // A deque keeps references to its elements valid when it grows at the end, so the reference
    // returned here and the handle addresses given out by find_ports survive later add calls.
    FakePort& p = ports_.emplace_back();
    p.name = std::move(name);
    p.base = base;
    p.filename = std::move(filename);
    return p;
}

FakePort& FakeParportLib::port(const std::string& name)
{
    for (FakePort& p : ports_)
        if (p.name == name)
            return p;
    throw std::logic_error("no fake port " + name);
}

FakePort* FakeParportLib::of(const parport* port, const char* call)
{
    // The match is by the handle's address, not by its name, so a copied parport struct or a null
    // pointer counts as never listed.
    for (FakePort& p : ports_)
        if (&p.handle == port)
            return &p;
    violations.push_back(std::string(call) + " on a port that was never listed");
    return nullptr;
}

void FakeParportLib::log(const char* call, const FakePort& port, int value)
{
    std::string line = std::string(call) + " " + port.name;
    // A negative value means the call has none to show; 13 on parport0 gives "write_control
    // parport0 0x0d".
    if (value >= 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%02x", static_cast<unsigned>(value));
        line += hex;
    }
    calls.push_back(line);
}

int FakeParportLib::find_ports(parport_list* list, int flags)
{
    calls.push_back("find_ports");
    if (flags != 0)
        violations.push_back("find_ports with flags");
    // A scripted failure leaves the list untouched and lists_held as it was, so no free_ports is
    // owed for it.
    if (find_result != E1284_OK)
        return find_result;
    portv_.clear();
    for (FakePort& p : ports_) {
        // The handle borrows the strings of its FakePort, so these pointers hold only until name
        // or filename is changed.
        p.handle.name = p.name.c_str();
        p.handle.base_addr = p.base;
        p.handle.filename = p.filename.c_str();
        portv_.push_back(&p.handle);
    }
    list->portc = static_cast<int>(portv_.size());
    list->portv = portv_.data();
    ++lists_held;
    return E1284_OK;
}

void FakeParportLib::free_ports(parport_list* list)
{
    calls.push_back("free_ports");
    // A list is known by its array pointer. A refused free leaves lists_held alone, so the leak
    // still shows in the count.
    if (lists_held == 0 || list->portv != portv_.data())
        violations.push_back("free_ports of a list that was not found");
    else
        --lists_held;
    list->portc = 0;
    list->portv = nullptr;
}

int FakeParportLib::open(parport* port, int flags, int* capabilities)
{
    FakePort* p = of(port, "open");
    if (!p)
        return E1284_INVALIDPORT;
    log((flags & F1284_EXCL) ? "open_exclusive" : "open_shared", *p);
    if (p->open)
        return E1284_INVALIDPORT;
    // Exclusive and shared opens have separate answers, so a test can refuse the first and grant
    // the second. On failure errno is set, and neither capabilities nor the open flag is touched.
    int code = (flags & F1284_EXCL) ? p->open_exclusive : p->open_shared;
    if (code != E1284_OK) {
        errno = p->open_errno;
        return code;
    }
    if (capabilities)
        *capabilities = p->capabilities;
    p->open = true;
    return E1284_OK;
}

int FakeParportLib::close(parport* port)
{
    FakePort* p = of(port, "close");
    if (!p)
        return E1284_INVALIDPORT;
    log("close", *p);
    if (!p->open) {
        violations.push_back("close of " + p->name + ", which is not open");
        return E1284_INVALIDPORT;
    }
    // Closing while claimed is noted but still goes through, and it drops the claim too.
    if (p->claimed)
        violations.push_back("close of " + p->name + " while claimed");
    p->open = false;
    p->claimed = false;
    return E1284_OK;
}

int FakeParportLib::claim(parport* port)
{
    FakePort* p = of(port, "claim");
    if (!p)
        return E1284_INVALIDPORT;
    log("claim", *p);
    if (!p->open) {
        violations.push_back("claim of " + p->name + ", which is not open");
        return E1284_INVALIDPORT;
    }
    // A second claim is noted, then gets the scripted answer like the first.
    if (p->claimed)
        violations.push_back("claim of " + p->name + ", which is claimed already");
    if (p->claim != E1284_OK) {
        errno = p->claim_errno;
        return p->claim;
    }
    p->claimed = true;
    return E1284_OK;
}

void FakeParportLib::release(parport* port)
{
    FakePort* p = of(port, "release");
    if (!p)
        return;
    log("release", *p);
    if (!p->claimed)
        violations.push_back("release of " + p->name + ", which is not claimed");
    p->claimed = false;
}

int FakeParportLib::data_dir(parport* port, int reverse)
{
    FakePort* p = of(port, "data_dir");
    if (!p)
        return E1284_INVALIDPORT;
    // Any nonzero direction is logged as 0x01, so the log does not depend on which value the
    // caller passed.
    log("data_dir", *p, reverse ? 1 : 0);
    if (!p->claimed) {
        violations.push_back("data_dir on " + p->name + ", which is not claimed");
        return E1284_INVALIDPORT;
    }
    return E1284_OK;
}

void FakeParportLib::write_data(parport* port, unsigned char value)
{
    FakePort* p = of(port, "write_data");
    if (!p)
        return;
    log("write_data", *p, value);
    if (!p->claimed)
        violations.push_back("write_data on " + p->name + ", which is not claimed");
}

int FakeParportLib::read_status(parport* port)
{
    FakePort* p = of(port, "read_status");
    if (!p)
        return E1284_INVALIDPORT;
    log("read_status", *p);
    if (!p->claimed) {
        violations.push_back("read_status on " + p->name + ", which is not claimed");
        return E1284_INVALIDPORT;
    }
    // Queued answers are used up only by reads made under a claim; with two queued, the third read
    // gives idle_status.
    if (p->status.empty())
        return p->idle_status;
    int value = p->status.front();
    p->status.pop_front();
    return value;
}

void FakeParportLib::write_control(parport* port, unsigned char value)
{
    FakePort* p = of(port, "write_control");
    if (!p)
        return;
    log("write_control", *p, value);
    if (!p->claimed)
        violations.push_back("write_control on " + p->name + ", which is not claimed");
    // Only the low four bits may be set: 0x0D passes, while 0x2D leaves 0x20 and is noted.
    if (value & ~0x0F)
        violations.push_back("write_control with bits the library does not pass");
}

DeviceFile FakeParportLib::device_file(const char* path)
{
    // A port without a filename is looked up by its name instead, so parport0 answers for
    // /dev/parport0.
    for (FakePort& p : ports_)
        if (p.filename == path || (p.filename.empty() && "/dev/" + p.name == path))
            return p.file;
    return {ENOENT, {}};
}

std::vector<std::string> FakeParportLib::take_calls()
{
    std::vector<std::string> taken;
    // The swap empties calls as it hands them over; violations stay.
    taken.swap(calls);
    return taken;
}

int FakeParportLib::open_count() const
{
    int n = 0;
    for (const FakePort& p : ports_)
        n += p.open ? 1 : 0;
    return n;
}

}  // namespace qv::test_support
