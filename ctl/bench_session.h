#pragma once
// The bench the companion works on, from the same environment as the
// full-screen program (QV7734_PORTS, QV7734_SIM, QV7734_SIM_CONTROL,
// QV7734_TRACE), installed on the current machine with the companion's clock.

#include <optional>
#include <string>

#include "ctl/ctl_clock.h"
#include "machine/setup.h"

namespace qv::ctl {

class BenchSession {
public:
    BenchSession() = default;
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // Builds the bench and makes it the machine's; a one-line message
    // (without the program's name) when the configuration is wrong.
    std::optional<std::string> open(const Bench::Getenv& getenv);

    // Gives back what the bench holds; a message when the trace could not
    // be written out.
    std::optional<std::string> close();

    CtlClock& clock() { return clock_; }

private:
    CtlClock clock_;
    Bench bench_;
    bool open_ = false;
};

// A configuration message as the companion shows it, without the name of
// whichever program the lower layers wrote it for.
std::string bare_message(const std::string& message);

}  // namespace qv::ctl
