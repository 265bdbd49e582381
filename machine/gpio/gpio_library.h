#pragma once
// What the GPIO lines and the chip list need of libgpiod, given once for
// each major version of the library (libgpiod1.cpp: the kernel's first
// character-device interface; libgpiod2.cpp: its second), and once for a
// program built without it (no_libgpiod.cpp). The build takes the one that
// matches the libgpiod it finds.
//
// The three lines are always DQ, CLK, RST in that order: CLK and RST
// driven outputs, DQ an open-drain output.

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace qv::gpio_library {

// False where the program was built without libgpiod.
extern const bool built_in;

enum Wire : unsigned { dq_wire = 0, clk_wire = 1, rst_wire = 2 };

struct Chip;
struct ChipCloser {
    // The lines held become inputs and are given back; the chip is closed.
    void operator()(Chip* chip) const;
};
using ChipHandle = std::unique_ptr<Chip, ChipCloser>;

// /dev/NAME opened as a GPIO chip; null with `err` set when it is not.
ChipHandle open_chip(const std::string& name, int& err);
std::string chip_label(Chip& chip);
unsigned chip_lines(Chip& chip);
// Empty when the line is free, else who holds it (its consumer, which may
// be empty).
std::optional<std::string> line_user(Chip& chip, unsigned offset);

struct Request {
    std::array<unsigned, 3> offsets;   // by Wire
    std::array<bool, 3> values;        // at the start
    const char* consumer;
};
struct Refusal {
    int err = 0;
    int wire = -1;   // the wire whose request failed; -1 for all three at once
};
// Requests the three lines on `chip`; on a refusal nothing stays requested.
std::optional<Refusal> request_lines(Chip& chip, const Request& request);

// False, or -1, when the call failed (the chip was pulled out).
bool set_line(Chip& chip, Wire wire, bool value);
int get_line(Chip& chip, Wire wire);

// For a crash handler: the requested lines become inputs, through nothing
// but the library's calls on what is already open (no allocation, no lock).
void make_inputs(Chip& chip) noexcept;

}  // namespace qv::gpio_library
