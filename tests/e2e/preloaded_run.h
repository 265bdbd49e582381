#pragma once
// The program in tmux with a fixture preloaded into it alone, the part it
// simulates set up as `part`, the control pipe handed to the fixture, and
// what the fixture reports on standard error kept apart; and the programs
// run once from a shell the same way.

#include <memory>
#include <string>

#include "e2e/tmux_session.h"
#include "support/shell_command.h"
#include "support/temp_path.h"

namespace qv::e2e {

// The part both fixtures' runs simulate.
inline constexpr const char* preloaded_part = "temp=23.5,th=30,tl=-5,config=0x03";

// What env(1) needs to preload `fixture` into the program it runs.
std::string preload_items(const char* fixture);

// `binary` with `env` and `args` from a shell, `fixture` preloaded unless
// null; standard output and standard error together, and after them a
// line for each of the part's GPIO lines the process left an output,
// however it ended.
test::ShellResult run_with_fixture(const char* fixture, const std::string& binary, const std::string& env,
                                   const std::string& args);

class PreloadedRun {
public:
    // With `unplug_variable`, the fixture's variable that pulls its device
    // out while the file it names exists: `pull_out` and `plug_back_in`.
    PreloadedRun(const char* fixture, const std::string& ports, TmuxSession::Env extra = {}, int height = 25,
                 const char* unplug_variable = nullptr);

    TmuxSession& t() { return *session_; }

    // A line to the part, through the control pipe the fixture took over.
    void command(const std::string& line);

    // The four displays of the part's registers, as `preloaded_part` set them.
    Screen ready();
    void wait_text(int x, int y, const std::string& text);
    void wait_highlight(int x, int y, const std::string& text);

    // Escape, a clean exit, and nothing the fixture had to report.
    void quit();

    void pull_out();
    void plug_back_in();

    // What the fixture reported, and each of the part's GPIO lines the
    // program left an output (once it has ended, however it ended).
    std::string complaints() const;

private:
    test::TempPath dir_;
    std::string log_;
    std::string directions_;
    std::string unplug_;
    std::unique_ptr<TmuxSession> session_;
};

// What both fixtures' programs must do as on the built-in bench.

// The part's values as `preloaded_part` set them on LPT1, a TH step up,
// and POL toggled.
void step_a_set_point_and_toggle_pol(PreloadedRun& run);

// SWITCH MODE, the thermostat-mode prompt, 'm', and the main screen again
// with the part answering.
void switch_to_thermostat_mode_and_back(PreloadedRun& run);

// The part taken out of its socket: the link-loss prompt; put back, 'c'
// carries on.
void survive_the_part_pulled_and_put_back(PreloadedRun& run);

}  // namespace qv::e2e
