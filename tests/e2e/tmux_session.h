#pragma once
// Runs the built program in a real terminal: a private tmux server with a
// window of a fixed size (80 x 25 unless asked), keys sent with send-keys
// and the screen read back with capture-pane, colours included.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::e2e {

// One cell of the captured screen: its character (UTF-8) and the colours
// tmux reports for it, as ANSI numbers (-1 = the terminal's default) or,
// for 24-bit colours, as rgb() gives them.
struct ScreenCell {
    std::string ch = " ";
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool dim = false;
    bool reverse = false;
};

struct Screen {
    std::vector<std::vector<ScreenCell>> rows;  // 25 rows of 80 cells
    std::string raw;                            // capture-pane -p -e output

    std::string row_text(int y) const;           // 1-based row, trailing blanks kept
    std::string text(int x, int y, int len) const;  // 1-based column and row
    const ScreenCell& at(int x, int y) const;
    bool contains(const std::string& needle) const;
    std::string dump() const;  // plain text with row numbers, for failure messages
};

constexpr int rgb(int r, int g, int b)
{
    return 0x1000000 | r << 16 | g << 8 | b;
}

// The colour numbers for the PC colours the program uses in the sessions'
// 256-colour terminal: the fixed colours nearest the VGA palette.
inline constexpr int black = 16, red = 124, light_gray = 248, light_red = 203, light_green = 83, yellow = 227,
                     light_cyan = 87, white = 231;

// The same on a terminal with only the palette's colours, in the
// terminal's order.
namespace palette {
inline constexpr int black = 0, red = 1, light_gray = 7, light_red = 9, light_green = 10, yellow = 11,
                     light_cyan = 14, white = 15;
}

// Every cell of `text` (one per code point) at x, y, in one pair of colours.
testing::AssertionResult shown(const Screen& s, int x, int y, const std::string& text, int fg, int bg = black);

Screen parse_capture(const std::string& capture, int width = 80, int height = 25);

class TmuxSession {
public:
    using Env = std::map<std::string, std::string>;

    // Starts `argv` (the program and its arguments) in a new window of
    // `width` x `height`.
    TmuxSession(const std::vector<std::string>& argv, const Env& env, int width = 80, int height = 25);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    void send_keys(const std::vector<std::string>& keys);  // tmux key names, e.g. "Up", "Enter"
    void send_literal(const std::string& text);            // characters as typed
    // All at once, as a terminal pastes; `marked`: in the brackets of a
    // bracketed paste when the program has asked for them.
    void paste(const std::string& text, bool marked = false);
    void send_bytes(const std::string& bytes);             // raw bytes, escape sequences and all
    Screen capture();  // 25 rows, whatever the window's size

    // Polls the screen until `ready` holds or the time runs out; returns the
    // last capture either way (check `ok`).
    struct Wait {
        bool ok;
        Screen screen;
    };
    Wait wait_for(const std::function<bool(const Screen&)>& ready,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    Wait wait_for_text(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Waits for the program to end; its exit status, or nothing on time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool cursor_visible();
    bool alternate_screen();  // the pane shows the alternate screen
    int pane_pid();
    std::string current_command();  // the name of the pane's foreground program
    std::string pane_tty();  // the terminal device the program runs on
    // The program's pid (the child of the shell that reports its status), or -1.
    int program_pid();
    // Sends `sig` to the program alone; false when it is not running.
    bool signal_program(int sig);
    void resize(int width, int height);
    // From now on, appends everything the program sends to the terminal to `path`.
    void log_output(const std::string& path);

private:
    std::string tmux(const std::string& args);
    std::string display(const std::string& format);  // one of tmux's formats, trimmed
    std::string socket_;
    std::string socket_path_;
};

std::string shell_quote(const std::string& s);

}  // namespace qv::e2e
