#pragma once
// The simulated QV7734 on its own three-wire bus: a reset line (high while
// a transaction is open), a clock and an open-drain data line.
//
// A transaction opens when the reset line rises; a part in communication
// mode answers by holding the data line low until the first clock. Then
// comes an opcode, bit 0 first, taken on rising clock edges; a read opcode
// is followed by the register's bits, which the part puts on the data line
// at each falling edge, and a write opcode by the new value. With the
// reset line low, a clock pulse while the data line is held low is a mode
// pulse; 18 in a row switch between communication and thermostat mode.
//
// TH, TL and the stored configuration bits survive removal; everything
// else is lost with power (PartState::reset gives its power-on values).
// Time comes only from the time stamps of the calls.

#include <array>
#include <cstdint>

#include "machine/bus_layout.h"
#include "machine/sim/part_record.h"
#include "machine/sim/settings.h"
#include "machine/sim/thermal.h"

namespace qv {

class PartBusObserver;

struct PartState {
    static constexpr uint64_t conversion_us = qv::conversion_us;
    static constexpr uint64_t store_us = 10'000;   // a register write takes this long to stick
    static constexpr uint8_t stored_config_bits = 0x1F;

    enum class Phase : uint8_t { idle, opcode, read, write, ignore };
    struct PendingStore {
        bool due = false;
        uint64_t at_us = 0;
        uint8_t value = 0;
        friend bool operator==(const PendingStore&, const PendingStore&) = default;
    };

    // Kept without power.
    uint8_t th = 25;
    uint8_t tl = 18;
    uint8_t config = 0x02;   // bits 0 to 4

    // Lost without power.
    bool powered = false;
    bool thermostat = false;
    uint8_t temp = 0;        // result of the last conversion
    bool done = true;
    bool converting = false;
    bool continuous = false;
    uint64_t conversion_at_us = 0;
    bool output_active = false;  // thermostat output: set at TH, cleared at TL
    Phase phase = Phase::idle;
    uint8_t shift = 0;
    uint8_t bits = 0;
    uint8_t out = 0;
    int8_t target = -1;      // register of a write under way
    bool lines_seen = false; // a part just powered knows no edge yet
    bool rst = false;        // the lines as last seen
    bool clk = true;
    bool pulling_dq = false; // the part holds the data line low
    uint8_t mode_pulses = 0;
    std::array<PendingStore, 3> stores{};  // TH, TL, configuration

    void reset();
    uint8_t config_read() const;
    friend bool operator==(const PartState&, const PartState&) = default;
};

class SimPart {
public:
    SimPart(const SimSettings& settings, bool inserted, uint64_t now_us);

    // The lines the adapter drives (levels as on the wire); dq is the
    // adapter's own drive, the wire being low when either side pulls it low.
    void drive(uint64_t t, bool rst, bool clk, bool dq);
    // Whether the part lets the data line go at the time of the last call.
    // Its output is valid only once its setup time has passed since the edge
    // that asked for it: sampled earlier, the line still floats high.
    bool dq_released() const { return !s_.pulling_dq || now_ < timing_.valid_from; }

    // What a real part needs of the lines: RST low this long to take a
    // reset, this long after RST rises before its answer is on the data
    // line, and the clock low this long before a bit is valid, in either
    // direction. A bit written on a shorter clock reads as a 1.
    static constexpr uint64_t reset_low_us = 5;
    static constexpr uint64_t answer_setup_us = 10;
    static constexpr uint64_t bit_setup_us = 2;

    // Conversions, register stores and the thermal model up to time t.
    void advance(uint64_t t);

    void remove(uint64_t t);
    void insert(uint64_t t);

    // The longest time a restored part is run through: by then its sensor
    // has long settled, so a longer gap counts as its last hour.
    static constexpr uint64_t max_catch_up_us = 3'600'000'000;

    // What the part keeps between runs, as it stands at time t, which is
    // `wall_ms` on the wall clock. A register store under way counts as
    // made: a part left powered finishes it.
    PartRecord record(uint64_t t, int64_t wall_ms) const;
    // Takes up `r` at time t as it stands `elapsed_us` after it was made,
    // then puts the part in or out of its socket as `in_socket` says (a
    // part put in wakes in the mode T/RB chooses).
    void restore(const PartRecord& r, uint64_t t, uint64_t elapsed_us, bool in_socket);
    void set_ambient(uint64_t t, double c);
    void set_observer(PartBusObserver* observer) { observer_ = observer; }

    const PartState& state() const { return s_; }
    PartState& state() { return s_; }
    const ThermalModel& thermal() const { return thermal_; }
    // The output line of the thermostat, as POL makes it.
    bool output_high() const { return s_.powered && s_.output_active == ((s_.config & cfg_pol) != 0); }

private:
    void power_up(uint64_t t, bool thermostat);
    void complete_conversion(uint64_t t);
    void start_conversions(uint64_t t, bool continuous);
    void store(uint64_t t, int reg, uint8_t value);
    void decode(uint64_t t, uint8_t opcode);
    void switch_mode(uint64_t t);
    void update_heater(uint64_t t);
    uint64_t next_event() const;
    void rebase(uint64_t from, uint64_t to);

    // When the lines last changed, for the part's setup times; none of it
    // outlives a gap in the part's time.
    struct Timing {
        uint64_t rst_fell = 0;
        uint64_t clk_fell = 0;
        uint64_t valid_from = 0;
    };

    PartState s_;
    Timing timing_;
    ThermalModel thermal_;
    bool heater_ = false;
    uint64_t now_ = 0;
    PartBusObserver* observer_ = nullptr;
};

// A temperature in C as the part converts it: whole degrees, -55 to +125,
// as a temperature byte.
uint8_t convert_temperature(double c);
int signed_temperature(uint8_t byte);

}  // namespace qv
