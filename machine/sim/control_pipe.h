#pragma once
// Line commands for the simulated bench from a named pipe, read while the
// program runs and never waited for: `remove`, `insert`, `temp C`,
// `noise P`, `stuck high`, `stuck low`, `stuck off`. Anything else is
// ignored.
//
// The pipe is looked at whenever the program waits (its descriptor is one
// of the machine's wait sources) and, at most every 10 ms of clock time,
// on any port access, so a command takes effect within 100 ms even in the
// middle of a long bus wait.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "machine/backend.h"
#include "machine/machine.h"
#include "machine/result.h"

namespace qv {

class SimAdapter;

class ControlPipe final : public PortObserver {
public:
    static constexpr const char* variable = "QV7734_SIM_CONTROL";
    static constexpr uint64_t port_service_interval_us = 10'000;
    static constexpr size_t max_line = 200;

    // Looks at `path` and creates nothing: a missing pipe is fine (open
    // creates it); what is there must be a named pipe that is this user's
    // and that no one else may write to, as a pipe open creates (0600) is.
    static Status check(const char* path);
    // Opens the named pipe at `path` under the same rule, creating it when
    // missing; a pipe it created is removed again when this is destroyed.
    static Result<std::unique_ptr<ControlPipe>> open(const char* path, Clock& clock);
    ~ControlPipe() override;
    // Removes a pipe an open created and no destructor removed yet; for the
    // ways out that run no destructor (a crash, a signal's default action).
    // Async-signal-safe.
    static void remove_from_signal() noexcept;
    ControlPipe(const ControlPipe&) = delete;
    ControlPipe& operator=(const ControlPipe&) = delete;

    // The adapters the commands act on (every one that was added).
    void add_target(SimAdapter* adapter);

    // Becomes one of `m`'s wait sources and port observers, until
    // uninstalled or destroyed (whichever comes first; `m` must outlive it).
    void install(Machine& m);
    void uninstall();

    // Reads what has arrived, without blocking, and carries out whole lines.
    void service();
    int fd() const { return read_fd_; }

    void on_port(bool write, uint16_t address, uint8_t value) override;

private:
    ControlPipe(int read_fd, int write_fd, Clock& clock, std::string created);
    void run(std::string_view line);

    int read_fd_;
    int write_fd_;   // our own writer: without one, a closed writer would make the pipe look readable for ever
    Clock& clock_;
    std::string created_;  // the path of a pipe this created, else empty
    uint64_t last_service_us_ = 0;
    std::string pending_;
    bool discarding_ = false;   // inside a line that was too long
    std::array<SimAdapter*, 3> targets_{};
    Machine* installed_ = nullptr;
};

// Carries out one command on an adapter; false for one it does not know.
bool run_control_command(std::string_view line, SimAdapter& adapter);

}  // namespace qv
