/*
 * Finds the machine's parallel ports through the library, opens them and owns the open RealPort
 * objects. Each search or open takes a fresh PortList, and Impl::open turns an entry into a port
 * after a trial claim. Impl is also the owner the ports report to: before one claims, claiming()
 * makes the others let go, and a port whose node was replaced is opened again through reopening().
 * Callers get plain pointers, valid until the port is dropped or the RealPorts object ends.
 */
#include "machine/hw/real_ports.h"

#include <cerrno>
#include <cstdio>
#include <span>

#include "machine/hw/parport_lib.h"
#include "machine/hw/port_errors.h"
#include "machine/hw/real_port.h"

namespace qv {

namespace {

// The library's port list for the length of a scope. Ports opened from it
// hold their own reference and outlive it.
class PortList {
public:
    explicit PortList(ParportLib& lib) : lib_(lib) { code_ = lib_.find_ports(&list_, 0); }
    ~PortList()
    {
        if (code_ == E1284_OK)
            lib_.free_ports(&list_);
    }
    PortList(const PortList&) = delete;
    PortList& operator=(const PortList&) = delete;

    int code() const { return code_; }
    std::span<parport* const> ports() const
    {
        if (code_ != E1284_OK || !list_.portv || list_.portc <= 0)
            return {};
        return {list_.portv, static_cast<size_t>(list_.portc)};
    }
    // A port must have a name to be chosen by it.
    static bool usable(const parport* p) { return p && p->name; }

private:
    ParportLib& lib_;
    parport_list list_{};
    int code_;
};

uint16_t io_base(const parport* p)
{
    return (p->base_addr > 0 && p->base_addr <= 0xFFFC) ? static_cast<uint16_t>(p->base_addr) : 0;
}

// The file through which the library reaches a port. Where it could open
// none while it looked for ports it names none (an empty name); for a port
// the kernel lists, the file to look at is then ppdev's, /dev/NAME.
std::string device_file_of(const parport* p, bool guessed)
{
    if (p->filename && *p->filename)
        return p->filename;
    return guessed ? std::string() : "/dev/" + std::string(p->name);
}

// Ports with no I/O address of their own (USB adapters) get one from here,
// far above the classic ones.
constexpr uint16_t stand_in_bases = 0xFF00;

}  // namespace

// The ports keep a pointer to this object as their owner, so it must not move. They are held by
// unique_ptr, so pointers given out survive growth of the vector.
struct RealPorts::Impl final : RealPort::Owner {
    explicit Impl(ParportLib& l) : lib(l) {}

    ParportLib& lib;
    std::vector<std::unique_ptr<RealPort>> ports;
    uint16_t stand_ins = 0;

    void claiming(const RealPort& port) override
    {
        for (auto& p : ports)
            if (p.get() != &port)
                p->release();
    }

    void reopening(RealPort& port) override
    {
        PortList list(lib);
        for (parport* p : list.ports()) {
            if (!PortList::usable(p) || port.name() != p->name)
                continue;
            int caps = 0;
            // The new node is opened before the old port is given up: after a failure here `port`
            // keeps what it had, and only reopened() closes the old one.
            if (lib.open(p, F1284_EXCL, &caps) != E1284_OK)
                return;
            if (!(caps & CAP1284_RAW)) {
                lib.close(p);
                return;
            }
            port.reopened(p);
            return;
        }
    }

    RealPort* find(std::string_view name) const
    {
        for (auto& p : ports)
            if (p->name() == name)
                return p.get();
        return nullptr;
    }

    // A guessed port is one of this machine's only if it can be opened.
    bool opens(parport* p)
    {
        int caps = 0;
        if (lib.open(p, 0, &caps) != E1284_OK)
            return false;
        lib.close(p);
        return true;
    }

    std::vector<MachinePort> available(const PortList& list, bool kernel)
    {
        std::vector<MachinePort> found;
        for (parport* p : list.ports()) {
            if (!PortList::usable(p))
                continue;
            if (const RealPort* mine = find(p->name))
                found.push_back({mine->name(), mine->base()});
            else if (kernel || opens(p))
                found.push_back({p->name, io_base(p)});
        }
        return found;
    }

    Result<RealPort*> open(parport* p, bool guessed)
    {
        if (find(p->name))
            return Error{duplicate_port_error(p->name)};
        int caps = 0;
        int code = lib.open(p, F1284_EXCL, &caps);
        // Without the kernel's port sharing there is nobody to exclude.
        if (code == E1284_NOTAVAIL && guessed) {
            caps = 0;
            code = lib.open(p, 0, &caps);
        }
        if (code != E1284_OK) {
            int err = errno;
            const std::string device = device_file_of(p, guessed);
            const char* filename = device.empty() ? nullptr : device.c_str();
            DeviceFile file;
            if (code == E1284_INIT && filename)
                file = lib.device_file(filename);
            return Error{open_error(p->name, filename, code, err, file)};
        }
        // A trial claim shows now, rather than at the first access, whether another driver holds
        // the port. It is given back at once because a RealPort starts out released and claims for
        // itself.
        code = lib.claim(p);
        if (code != E1284_OK) {
            int err = errno;
            lib.close(p);
            return Error{claim_error(p->name, code, err)};
        }
        lib.release(p);
        if (!(caps & CAP1284_RAW)) {
            lib.close(p);
            return Error{no_pin_access_error(p->name)};
        }
        uint16_t base = io_base(p);
        // The first port without an address gets 0xFF00, the next 0xFF04; the step of four keeps
        // their blocks apart.
        if (base == 0)
            base = static_cast<uint16_t>(stand_in_bases + 4 * stand_ins++);
        ports.push_back(std::make_unique<RealPort>(lib, p, p->name, base, this));
        return ports.back().get();
    }

    void forget_after(size_t count)
    {
        while (ports.size() > count)
            ports.pop_back();
    }
};

RealPorts::RealPorts(ParportLib& lib) : impl_(std::make_unique<Impl>(lib)) {}

RealPorts::~RealPorts()
{
    close_all();
}

std::vector<MachinePort> RealPorts::machine_ports()
{
    PortList list(impl_->lib);
    return impl_->available(list, impl_->lib.kernel_lists_ports());
}

OpenedPorts RealPorts::open_machine_ports()
{
    std::array<OpenedPort, 3> lpt{};
    PortList list(impl_->lib);
    if (list.code() != E1284_OK)
        return Error{list_error(list.code())};
    bool kernel = impl_->lib.kernel_lists_ports();
    size_t before = impl_->ports.size();
    size_t n = 0;
    for (parport* p : list.ports()) {
        if (n == lpt.size())
            break;
        if (!PortList::usable(p))
            continue;
        Result<RealPort*> attempt = impl_->open(p, !kernel);
        if (attempt) {
            lpt[n++] = {*attempt, (*attempt)->base(), (*attempt)->name()};
        } else if (kernel) {
            // A port the kernel lists should open, so its failure ends the call and drops the
            // ports opened in it, while those from before stay. A guessed entry that fails may be
            // no port at all and is passed over.
            impl_->forget_after(before);
            return Error{attempt.error() + ", or choose the ports with hw:NAME"};
        }
    }
    return lpt;
}

OpenedNamed RealPorts::open_named(std::string_view name)
{
    PortList list(impl_->lib);
    if (list.code() != E1284_OK)
        return Error{list_error(list.code())};
    bool kernel = impl_->lib.kernel_lists_ports();
    for (parport* p : list.ports()) {
        if (!PortList::usable(p) || name != p->name)
            continue;
        Result<RealPort*> attempt = impl_->open(p, !kernel);
        if (!attempt)
            return Error{attempt.error()};
        return OpenedPort{*attempt, (*attempt)->base(), (*attempt)->name()};
    }
    std::vector<MachinePort> found = impl_->available(list, kernel);
    return Error{unknown_port_error(name, found.empty() ? std::string() : describe_ports(found))};
}

// A null or foreign device matches nothing, so every port is released and none claimed. Whether
// the claim succeeds is not reported here; a port that fails reads as one with nothing attached.
void RealPorts::select(const PortDevice* chosen)
{
    RealPort* mine = nullptr;
    for (auto& p : impl_->ports) {
        if (p.get() == chosen)
            mine = p.get();
        else
            p->release();
    }
    if (mine)
        mine->select();
}

void RealPorts::release_all()
{
    for (auto& p : impl_->ports)
        p->release();
}

// Closed ports stay in the list, so pointers to them remain valid, and their destructors later
// find nothing left to close.
void RealPorts::close_all()
{
    for (auto& p : impl_->ports)
        p->close();
}

RealPorts& real_ports()
{
    // The library object is made first, as the argument, so it is destroyed after the ports, which
    // still call it when they close.
    static RealPorts ports(system_parport_lib());
    return ports;
}

std::string describe_ports(const std::vector<MachinePort>& ports)
{
    if (ports.empty())
        return "none";
    std::string text;
    for (const MachinePort& p : ports) {
        if (!text.empty())
            text += ", ";
        text += p.name;
        // A base of 0 means no known address, so the name stands alone; a base of 0x378 gives
        // "parport0 at 0x378".
        if (p.base != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%#x", p.base);
            text += " at ";
            text += hex;
        }
    }
    return text;
}

}  // namespace qv
