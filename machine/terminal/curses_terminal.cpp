#include "machine/terminal/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "machine/terminal/cp437.h"
#include "machine/terminal/keymap.h"
#include "machine/terminal/signals.h"
#include "machine/terminal/waiting.h"

namespace qv {
namespace {

constexpr int escape_delay_ms = 25;

// A terminfo string with its padding ($<5>) taken out, or nothing.
std::string terminfo_string(const char* capability)
{
    const char* s = tigetstr(capability);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1))
        return {};
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// What a crash writes to put the terminal back: attributes and colours
// off, a blank screen (as on a normal way out), cursor on, keypad off,
// the main screen back.
std::string crash_restore_output()
{
    std::string out;
    for (const char* cap : {"sgr0", "op", "clear", "cnorm", "rmkx", "rmcup"})
        out += terminfo_string(cap);
    return out;
}

// Set once the terminal is given back: a refresh after that would take
// the terminal over again, with nothing left to give it back.
bool given_back = false;

void restore_curses()
{
    given_back = true;
    if (!isendwin()) {
        // Leave a blank screen behind: a terminal that resizes its saved
        // screen when switching back may otherwise pull some of ours into it.
        erase();
        refresh();
        endwin();
    }
    std::fflush(stdout);
}

bool input_at_end()
{
    int available = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &available) != 0 || available > 0)
        return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace

CursesTerminal::~CursesTerminal()
{
    if (started_)
        shutdown_terminal();
}

Status CursesTerminal::init()
{
    if (started_)
        return {};
    // Only the character type: numbers are formatted the C way whatever the locale.
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0)
        return Error{"standard input is not a terminal"};
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        return Error{"TERM is not set"};
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr)
        return Error{std::string("cannot use terminal type '") + term + "'"};
    if (terminfo_string("cup").empty()) {
        endwin();
        delscreen(screen);
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        return Error{std::string("terminal type '") + term + "' cannot place the cursor"};
    }
    started_ = true;
    set_terminal_restore(restore_curses, crash_restore_output(), modes);

    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(escape_delay_ms);
    const auto& extras = extra_key_sequences();
    for (size_t i = 0; i < extras.size(); ++i)
        if (key_defined(extras[i].sequence.c_str()) == 0)
            define_key(extras[i].sequence.c_str(), extra_key_code(i));

    if (has_colors()) {
        start_color();
        depth_ = colour_depth(true, COLORS, COLOR_PAIRS);
        for (int p = 1; p <= pair_count(depth_); ++p) {
            PairColours c = pair_colours(static_cast<short>(p), depth_);
            init_pair(static_cast<short>(p), c.fg, c.bg);
        }
    }

    set_resize_handler(on_resize, this);
    resize();
    return {};
}

void CursesTerminal::on_resize(void* self)
{
    static_cast<CursesTerminal*>(self)->resize();
}

void CursesTerminal::resize()
{
    if (!started_ || given_back)
        return;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    too_small_ = LINES < Console::height || COLS < Console::width;
    shown_valid_ = false;
    clear();
    if (too_small_)
        show_too_small();
    else if (last_console_)
        present(*last_console_);
    else
        refresh();
}

void CursesTerminal::show_too_small()
{
    char now[64];
    std::snprintf(now, sizeof now, "This terminal is %d x %d.", COLS, LINES);
    const char* need = "qv7734 needs at least 80 x 25.";
    int row = LINES / 2 - 1;
    if (row < 0)
        row = 0;
    attrset(A_NORMAL);
    mvaddnstr(row, 0, now, COLS);
    if (row + 1 < LINES)
        mvaddnstr(row + 1, 0, need, COLS);
    curs_set(0);
    cursor_state_ = 0;
    refresh();
}

void CursesTerminal::draw_cell(int index, Cell cell)
{
    int y = index / Console::width;
    int x = index % Console::width;
    CellStyle style = cell_style(cell.attr, depth_);
    attr_t a = A_NORMAL;
    if (style.bold)
        a |= A_BOLD;
    if (style.blink)
        a |= A_BLINK;
    if (style.reverse)
        a |= A_REVERSE;
    if (style.hidden)
        cell.ch = ' ';
    if (utf8_) {
        wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
        cchar_t cc{};
        setcchar(&cc, text, a, style.pair, nullptr);
        mvadd_wch(y, x, &cc);
    } else {
        Cp437Fallback f = cp437_fallback(cell.ch);
        chtype c = f.acs ? NCURSES_ACS(f.acs) : static_cast<chtype>(static_cast<unsigned char>(f.ascii));
        mvaddch(y, x, c | a | static_cast<chtype>(COLOR_PAIR(style.pair)));
    }
}

void CursesTerminal::present(const Console& console)
{
    last_console_ = &console;
    if (!started_ || given_back || too_small_)
        return;
    int want_cursor = console.cursor_visible() ? 1 : 0;
    if (shown_valid_ && console.generation() == shown_generation_ && want_cursor == cursor_state_)
        return;

    bool changed = !shown_valid_;
    const auto& cells = console.cells();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (shown_valid_ && shown_[i] == cells[i])
            continue;
        draw_cell(static_cast<int>(i), cells[i]);
        shown_[i] = cells[i];
        changed = true;
    }
    if (want_cursor != cursor_state_) {
        curs_set(want_cursor);
        cursor_state_ = want_cursor;
        changed = true;
    }
    if (want_cursor) {
        int cy = 0, cx = 0;
        getyx(stdscr, cy, cx);
        if (changed || cy != console.y() - 1 || cx != console.x() - 1) {
            move(console.y() - 1, console.x() - 1);
            changed = true;
        }
    }
    shown_generation_ = console.generation();
    shown_valid_ = true;
    if (changed)
        refresh();
}

void CursesTerminal::push(uint8_t byte)
{
    queue_[(queue_head_ + queue_size_) % queue_.size()] = byte;
    ++queue_size_;
}

// Moves what the terminal has typed into the queue, whole keys only, as
// far as the queue has room; the rest waits in the terminal. Without a
// UTF-8 locale the input is taken byte by byte, so bytes beyond ASCII
// arrive as they are instead of being dropped as unreadable characters.
void CursesTerminal::pump_input()
{
    while (queue_.size() - queue_size_ >= 4) {
        wint_t wc = 0;
        int r;
        if (utf8_) {
            r = wget_wch(stdscr, &wc);
        } else {
            int c = wgetch(stdscr);
            r = c == ERR ? ERR : c >= KEY_MIN ? KEY_CODE_YES : OK;
            wc = static_cast<wint_t>(c);
        }
        if (r == ERR)
            return;
        PcKey key;
        if (r == KEY_CODE_YES) {
            int code = static_cast<int>(wc);
            if (code == KEY_RESIZE) {
                resize();
                continue;
            }
            const char* name = keyname(code);
            key = pc_key_from_function(code, name ? name : "");
        } else if (!utf8_ && wc >= 0x80) {
            key.bytes[key.size++] = static_cast<uint8_t>(wc);
        } else {
            key = pc_key_from_char(static_cast<char32_t>(wc));
        }
        for (uint8_t i = 0; i < key.size; ++i)
            push(key.bytes[i]);
    }
}

bool CursesTerminal::key_waiting()
{
    check_signals();
    if (resize_pending())
        service_signals();
    if (queue_size_ == 0 && started_ && !given_back)
        pump_input();
    return queue_size_ > 0;
}

int CursesTerminal::read_key()
{
    for (;;) {
        check_signals();
        if (resize_pending())
            service_signals();
        if (queue_size_ == 0 && started_ && !given_back)
            pump_input();
        if (queue_size_ > 0) {
            uint8_t b = queue_[queue_head_];
            queue_head_ = (queue_head_ + 1) % queue_.size();
            --queue_size_;
            return b;
        }
        WaitResult r = wait_for(STDIN_FILENO, std::nullopt, waits_);
        if (r == WaitResult::hangup || (r == WaitResult::readable && input_at_end())) {
            // Readable with nothing to read: the terminal has gone.
            pump_input();
            if (queue_size_ == 0)
                leave_program(128 + SIGHUP);
        }
    }
}

}  // namespace qv
