#pragma once
// The simulated bench kept in the file QV7734_SIM_STATE names, so that a
// part stays as the last run left it, as a real one stays powered on its
// bench: each run takes the parts up where the file left them, run on by
// the wall-clock time that passed, and writes them back when they change
// and at the end.
//
// While a program has the bench it holds a lock on FILE.lock beside the
// file, as a real port is opened exclusively; a second program is refused.
// The file is replaced whole (FILE.tmp written, synced and renamed over
// it), so a kill leaves either the old state or the new one.
//
// What is saved: see PartRecord. A save follows every change of a part's
// registers, mode, conversions, socket or ambient, seen at the next port
// access; the sensor's temperature between changes follows from the
// model, so it is written only with them and at the end.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/backend.h"
#include "machine/machine.h"
#include "machine/result.h"
#include "machine/sim/part_record.h"
#include "machine/sim/state_file.h"

namespace qv {

class SimAdapter;

class BenchState final : public PortObserver {
public:
    static constexpr const char* variable = "QV7734_SIM_STATE";
    // Milliseconds since 1970 UTC.
    using WallClock = std::function<int64_t()>;
    static int64_t real_wall_ms();

    // Locks the bench at `path` and takes up its parts on `adapters`
    // (LPT1..LPT3, null where a port has none): a port the file has no part
    // for keeps its power-up state, and a missing file is written at
    // install, once the program is sure to run.
    // An error when the bench is busy, the file is not one (it is then left
    // as it is) or it cannot be read or written.
    static Result<std::unique_ptr<BenchState>> open(const char* path, std::array<SimAdapter*, 3> adapters,
                                                    Clock& clock, WallClock wall);
    ~BenchState() override;   // closes
    BenchState(const BenchState&) = delete;
    BenchState& operator=(const BenchState&) = delete;

    // Watches the port accesses of `m`, to save after a change; writes a
    // new file, or one that lacked a part, at once.
    void install(Machine& m);
    void uninstall();

    // Writes the file now, whatever changed.
    void save();
    // Saves when something changed since the last save.
    void save_if_changed();
    // The last save, uninstalls and gives up the lock; a second call does
    // nothing. An error is the first save that failed.
    Status close();

    // Ends the open bench at exit().
    static void finish_at_exit();

    void on_port(bool write, uint16_t address, uint8_t value) override;

private:
    // What a save follows: everything kept but the sensor, which moves by
    // itself.
    struct Watched {
        bool powered, thermostat, converting, continuous, done, output_active;
        uint8_t th, tl, config;
        double ambient_c;
        friend bool operator==(const Watched&, const Watched&) = default;
    };
    BenchState(std::string path, int lock_fd, std::array<SimAdapter*, 3> adapters, Clock& clock, WallClock wall,
               BenchRecords loaded);
    static Watched watched(const PartRecord& r);
    Watched watched_now(int lpt) const;
    std::string write_file(const std::string& text);

    std::string path_;
    int lock_fd_;
    std::array<SimAdapter*, 3> adapters_;
    Clock& clock_;
    WallClock wall_;
    BenchRecords records_;   // what the file holds; ports without an adapter are kept as read
    std::array<Watched, 3> saved_{};
    std::string error_;
    Machine* installed_ = nullptr;
    bool open_ = true;
    bool unsaved_ = false;   // the file lacks a part: written at install
};

}  // namespace qv
