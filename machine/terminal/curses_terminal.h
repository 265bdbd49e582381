#pragma once
// The real terminal, through ncursesw: renders the console model (only the
// cells that changed since the last frame), and reads the keyboard as the
// PC delivers it. A terminal of 24 rows shows the console with one blank
// row left out (screen_fit.h); one that cannot show it shows a notice
// instead while the program runs on underneath, and refuses every key
// that comes meanwhile with the low tone, so that nothing is done that
// the user cannot see. A resize redraws everything. There is one terminal
// per process.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/backend.h"
#include "machine/console.h"
#include "machine/key_buffer.h"
#include "machine/result.h"
#include "machine/wait_sources.h"
#include "machine/terminal/colours.h"
#include "machine/terminal/key_decoder.h"
#include "machine/terminal/screen_fit.h"

namespace qv {

class CursesTerminal final : public Terminal {
public:
    // `waits` are served while the terminal waits for a key.
    explicit CursesTerminal(const WaitSources& waits) : waits_(waits) {}
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    // Takes over the terminal; on failure says why and leaves it untouched.
    Status init();

    void present(const Console& console) override;
    bool key_waiting() override;
    int read_key() override;

    // To be served while the program waits: takes in what the terminal
    // sends (so a paste is dropped as it comes, not held behind the
    // program) and ends the program when the terminal hangs up.
    WaitSource input_source();

private:
    static void on_resize(void* self);
    void resize();
    void show(const Console* console);
    void show_notice(const ScreenFit& fit);
    void draw_cell(int index, Cell cell);
    void present_curses(const Console& console);
    void present_rgb(const Console& console);
    void take_key(const PcKey& key);
    void refuse_keys(size_t count);
    void sound_refusals();
    void pump_input();
    void settle_input();
    void take_input();
    uint64_t escape_deadline_us() const;
    static void on_input(void* self);

    const WaitSources& waits_;
    bool started_ = false;
    bool utf8_ = false;
    ColourDepth depth_ = ColourDepth::none;
    ScreenFit fit_;             // how the console was last put on the terminal
    void clear_window(bool for_console);
    bool notice_up_ = false;    // the terminal shows the notice, not the console
    size_t refusals_ = 0;       // keys refused while it did, their tones still to sound
    bool sounding_ = false;

    const Console* last_console_ = nullptr;
    std::array<Cell, Console::width * Console::height> shown_{};
    bool shown_valid_ = false;
    uint64_t shown_generation_ = 0;
    int cursor_state_ = -1;  // as last given to curs_set
    std::string cursor_move_;  // terminfo's cup
    int rgb_cursor_at_ = -1;   // the cell a 24-bit frame left the cursor on, -1 none

    // What the terminal sent and the decoder has not yet taken.
    std::array<uint8_t, 4096> input_{};
    size_t input_at_ = 0;
    size_t input_size_ = 0;
    bool input_ended_ = false;
    uint64_t last_input_us_ = 0;
    int escape_delay_ms_ = default_escape_delay_ms;
    std::optional<KeyDecoder> decoder_;

    // Keys decoded and not yet taken.
    KeyBuffer keys_;
};

}  // namespace qv
