#pragma once
// The trace of the bus that QV7734_TRACE asks for: a VCD file of the
// parallel-port lines the program drives and reads, and of a simulated
// part's own bus and mode.
//
// Wires are named per port, for every port the machine has when the trace
// is attached ("lpt1_D0"): the data lines D0, D1, D7, the strobe (control
// bit 1), the initialise line (control bit 2) and the select line (status
// bit 4) as the program reads it. Levels are register bits, as the program
// writes and reads them, not pin levels. A line that has not been written
// or read yet is unknown (x). A port with a simulated part, or with the part
// on GPIO lines, also has "lpt1_part_reset", "lpt1_part_clock",
// "lpt1_part_data" (the part's own bus, as on the wire; on GPIO lines as
// the adapter drives them and reads DQ back) and "lpt1_part_thermostat" (1
// in thermostat mode; unknown on GPIO lines, where nothing tells the mode).
//
// Times are microseconds of the machine's clock since the trace was attached.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/backend.h"
#include "machine/machine.h"
#include "machine/part_bus.h"
#include "machine/result.h"
#include "machine/trace/vcd_writer.h"

namespace qv {

class BusTrace final : public PortObserver {
public:
    static constexpr const char* variable = "QV7734_TRACE";

    // Opens `path` for the trace. An error reads
    // "QV7734_TRACE: cannot write PATH: REASON".
    static Result<std::unique_ptr<BusTrace>> open(const char* path);
    // The trace QV7734_TRACE names; null when the variable is unset or empty.
    static Result<std::unique_ptr<BusTrace>> from_environment();

    explicit BusTrace(std::unique_ptr<VcdWriter> writer, std::string path);
    ~BusTrace() override;  // closes
    BusTrace(const BusTrace&) = delete;
    BusTrace& operator=(const BusTrace&) = delete;

    // Declares the wires of the ports `m` has now, and those of a simulated
    // part on each port marked in `simulated_parts` (LPT1..LPT3), writes the
    // header and the initial values, and starts watching the ports. Adds a
    // wait source that flushes while the program waits. A second call does
    // nothing.
    void attach(Machine& m, std::array<bool, 3> simulated_parts = {});

    // What the simulated part on port `lpt` reports its bus to; null for a
    // port that was not marked at attach.
    PartBusObserver* part(int lpt);

    // Writes what is buffered.
    void flush();
    // Ends the trace at the present time, flushes and stops watching; the
    // callbacks do nothing afterwards. The object must outlive any part
    // that was given one of its observers, or be taken from that part first.
    void close();
    // An error naming the path once a write has failed.
    Status write_status() const;

    // For a crash handler: writes what the open trace has buffered, with
    // async-signal-safe calls only.
    static void flush_from_signal() noexcept;
    // Ends the open trace where it stands; run at exit().
    static void finish_at_exit();

    void on_port(bool write, uint16_t address, uint8_t value) override;

private:
    struct PortWires {
        uint16_t base = 0;
        VcdWriter::Wire d0, d1, d7, strobe, init, select;
    };
    class PartWires final : public PartBusObserver {
    public:
        BusTrace* trace = nullptr;
        VcdWriter::Wire reset = -1, clock = -1, data = -1, thermostat = -1;
        void on_part_bus(uint64_t t_us, bool reset_line, bool clock_line, bool data_line) override;
        void on_part_mode(uint64_t t_us, bool thermostat_mode) override;
    };

    uint64_t since_start(uint64_t t_us) const { return t_us > t0_ ? t_us - t0_ : 0; }
    uint64_t now() const;
    void changed();
    static void on_timer(void* context);

    std::unique_ptr<VcdWriter> writer_;
    std::string path_;
    Machine* machine_ = nullptr;
    uint64_t t0_ = 0;
    int port_count_ = 0;
    PortWires ports_[3]{};
    std::array<PartWires, 3> parts_{};
    int timer_fd_ = -1;
    bool timer_armed_ = false;
    bool open_ = true;
};

}  // namespace qv
