/*
 * Turns port accesses and the reports of simulated parts into level changes in a VCD file.
 * attach() ties the trace to a machine: it declares the wires, fixes time zero, then registers the
 * port observer and a flush timer. Both kinds of callback feed the one writer, and changed() arms
 * the timer so that buffered changes don't linger. `current` lets the exit and crash paths find
 * the trace without being handed it. Once open_ is false, the callbacks return without writing.
 */
#include "machine/trace/bus_trace.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "machine/text.h"
#include "machine/version.h"

namespace qv {
namespace {

// The open trace, for the crash handler and for exit() from deep inside.
std::atomic<BusTrace*> current{nullptr};

// Empty when the time cannot be converted; attach() then leaves the date out.
std::string plain_date()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[64];
    if (!localtime_r(&now, &local) || std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local) == 0)
        return {};
    return text;
}

std::string hex(uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", unsigned{v});
    return text;
}

}  // namespace

Result<std::unique_ptr<BusTrace>> BusTrace::open(const char* path)
{
    auto writer = VcdWriter::create(path);
    if (!writer)
        return Error{std::string(variable) + ": cannot write " + escaped(path) + ": " + writer.error()};
    return std::make_unique<BusTrace>(std::move(*writer), path);
}

Result<std::unique_ptr<BusTrace>> BusTrace::from_environment()
{
    const char* path = std::getenv(variable);
    // No trace wanted is a success holding a null pointer, so a caller has to tell three outcomes
    // apart: error, null and a trace.
    if (!path || !*path)
        return std::unique_ptr<BusTrace>();
    return open(path);
}

BusTrace::BusTrace(std::unique_ptr<VcdWriter> writer, std::string path)
    : writer_(std::move(writer)), path_(std::move(path))
{
    // A static initialiser runs once per process, so one exit handler is registered however many
    // traces are made. It works through `current`, not through this object.
    static bool exit_hook = (std::atexit(&BusTrace::finish_at_exit), true);
    (void)exit_hook;
    current.store(this);
}

BusTrace::~BusTrace()
{
    // Has to precede closing timer_fd_, since close() takes that descriptor out of the machine's
    // wait list.
    close();
    BusTrace* self = this;
    // Clears the pointer only if it still names this object; a trace constructed later keeps its
    // place.
    current.compare_exchange_strong(self, nullptr);
    if (timer_fd_ >= 0)
        ::close(timer_fd_);
}

void BusTrace::attach(Machine& m, std::array<bool, 3> simulated_parts)
{
    if (machine_ || !open_)
        return;
    machine_ = &m;
    VcdWriter& w = *writer_;
    if (std::string d = plain_date(); !d.empty())
        w.date(d);
    w.version(std::string("qv7734 ") + QV7734_VERSION);

    w.scope("qv7734");
    for (int lpt = 1; lpt <= 3; ++lpt) {
        uint16_t base = m.ports.base(lpt);
        if (base == 0)
            continue;
        std::string p = "lpt" + std::to_string(lpt);
        w.comment(p + " at " + hex(base) + ": data bits D0 D1 D7, strobe = control bit 1, init = control bit 2, select = status bit 4 as read");
        w.scope(p);
        // ports_ is packed while parts_ is indexed by port number: with only LPT1 and LPT3
        // present, LPT3 is ports_[1] but parts_[2].
        PortWires& pw = ports_[port_count_++];
        pw.base = base;
        pw.d0 = w.wire(p + "_D0", Level::unknown);
        pw.d1 = w.wire(p + "_D1", Level::unknown);
        pw.d7 = w.wire(p + "_D7", Level::unknown);
        pw.strobe = w.wire(p + "_strobe", Level::unknown);
        pw.init = w.wire(p + "_init", Level::unknown);
        pw.select = w.wire(p + "_select", Level::unknown);
        if (simulated_parts[static_cast<size_t>(lpt - 1)]) {
            PartWires& part = parts_[static_cast<size_t>(lpt - 1)];
            w.scope("part");
            // A set trace pointer is also what part() takes as the sign that this port was marked.
            part.trace = this;
            part.reset = w.wire(p + "_part_reset", Level::unknown);
            part.clock = w.wire(p + "_part_clock", Level::unknown);
            part.data = w.wire(p + "_part_data", Level::unknown);
            part.thermostat = w.wire(p + "_part_thermostat", Level::unknown);
            w.upscope();
        }
        w.upscope();
    }
    w.upscope();

    t0_ = m.clock ? m.clock->now_us() : 0;
    // Comes before add_observer() because the writer drops changes made before the definitions
    // end.
    w.end_definitions();
    m.ports.add_observer(this);

    timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // Without a timer the trace still works; changes then wait for the writer's own flushes or an
    // explicit one.
    if (timer_fd_ >= 0)
        m.waits.add(WaitSource{timer_fd_, &BusTrace::on_timer, this});
}

PartBusObserver* BusTrace::part(int lpt)
{
    if (lpt < 1 || lpt > 3 || !parts_[static_cast<size_t>(lpt - 1)].trace)
        return nullptr;
    return &parts_[static_cast<size_t>(lpt - 1)];
}

uint64_t BusTrace::now() const
{
    // Without a clock, changes are placed at the last time written, and the writer moves a
    // repeated change of one wire on by 1 us.
    return machine_ && machine_->clock ? since_start(machine_->clock->now_us()) : writer_->last_time();
}

// After a change: make sure a program that now waits for a key still
// writes it out within the flush interval.
void BusTrace::changed()
{
    // A timer already running will write these bytes too, so it is not pushed back by later
    // changes.
    if (timer_armed_ || timer_fd_ < 0 || !writer_->pending())
        return;
    itimerspec interval{};
    // 100,000 us becomes 100,000,000 ns, within the one second tv_nsec may hold. it_interval stays
    // zero, so the timer fires once per arming.
    interval.it_value.tv_nsec = static_cast<long>(VcdWriter::flush_interval_us * 1000);
    if (::timerfd_settime(timer_fd_, 0, &interval, nullptr) == 0)
        timer_armed_ = true;
}

void BusTrace::on_timer(void* context)
{
    auto* self = static_cast<BusTrace*>(context);
    uint64_t expirations;
    // Drains the expiry count; left unread, it would keep the descriptor readable and every poll
    // would return at once. The descriptor is non-blocking, so the loop ends.
    while (::read(self->timer_fd_, &expirations, sizeof expirations) > 0) {
    }
    self->timer_armed_ = false;
    self->flush();
}

void BusTrace::on_port(bool write, uint16_t address, uint8_t value)
{
    if (!open_ || !machine_)
        return;
    VcdWriter& w = *writer_;
    for (int i = 0; i < port_count_; ++i) {
        const PortWires& p = ports_[i];
        // An address below the base wraps to a large number, so one comparison rejects both sides:
        // for base 0x378, 0x37A gives 2 and 0x377 gives 0xFFFF.
        uint16_t reg = static_cast<uint16_t>(address - p.base);
        if (reg >= 3)
            continue;
        // An unknown level differs from both low and high, so the first access to a register is
        // always recorded. Repeated values cost no clock read.
        auto differs = [&](VcdWriter::Wire wire, bool level) { return w.level(wire) != level_of(level); };
        bool d0 = value & 0x01, d1 = value & 0x02, d7 = value & 0x80;
        bool strobe = value & 0x02, init = value & 0x04, select = value & 0x10;
        if (write && reg == 0) {
            if (differs(p.d0, d0) || differs(p.d1, d1) || differs(p.d7, d7)) {
                // One time for the whole byte, so lines changed by the same write share a time
                // stamp where the writer allows it.
                uint64_t t = now();
                w.change(t, p.d0, d0);
                w.change(t, p.d1, d1);
                w.change(t, p.d7, d7);
                changed();
            }
        } else if (write && reg == 2) {
            if (differs(p.strobe, strobe) || differs(p.init, init)) {
                uint64_t t = now();
                w.change(t, p.strobe, strobe);
                w.change(t, p.init, init);
                changed();
            }
        } else if (!write && reg == 1) {
            if (differs(p.select, select)) {
                w.change(now(), p.select, select);
                changed();
            }
        }
        return;
    }
}

void BusTrace::PartWires::on_part_bus(uint64_t t_us, bool reset_line, bool clock_line, bool data_line)
{
    if (!trace->open_)
        return;
    VcdWriter& w = *trace->writer_;
    // Parts report machine time; the file counts from attach, and anything earlier becomes 0.
    uint64_t t = trace->since_start(t_us);
    w.change(t, reset, reset_line);
    w.change(t, clock, clock_line);
    w.change(t, data, data_line);
    trace->changed();
}

void BusTrace::PartWires::on_part_mode(uint64_t t_us, bool thermostat_mode)
{
    if (!trace->open_)
        return;
    trace->writer_->change(trace->since_start(t_us), thermostat, thermostat_mode);
    trace->changed();
}

void BusTrace::flush()
{
    if (open_)
        writer_->flush();
}

void BusTrace::close()
{
    if (!open_)
        return;
    if (machine_) {
        machine_->ports.remove_observer(this);
        if (timer_fd_ >= 0)
            machine_->waits.remove(timer_fd_);
        // The closing stamp must lie beyond the last change or finish() would not write it: last
        // change at 500 and clock at 480 gives 501.
        writer_->finish(std::max(now(), writer_->last_time()) + 1);
    } else {
        writer_->flush();
    }
    open_ = false;
}

Status BusTrace::write_status() const
{
    int e = writer_->error_number();
    if (e == 0)
        return {};
    return Error{std::string(variable) + ": cannot write " + escaped(path_) + ": " + std::strerror(e)};
}

// exit() leaves the machine as it is, perhaps half gone: end the file
// without asking the clock.
void BusTrace::finish_at_exit()
{
    if (BusTrace* t = current.load(); t && t->open_) {
        // The clear of open_ that follows makes a later close() return early, without touching the
        // machine.
        t->writer_->finish(t->writer_->last_time() + 1);
        t->open_ = false;
    }
}

void BusTrace::flush_from_signal() noexcept
{
    // After a close the buffer is empty, so this writes nothing.
    if (BusTrace* t = current.load())
        t->writer_->flush_from_signal();
}

}  // namespace qv
