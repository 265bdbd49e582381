#include "machine/terminal/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "machine/host/signals.h"
#include "machine/host/waiting.h"
#include "machine/stop.h"
#include "machine/terminal/cp437.h"
#include "machine/terminal/key_decoder.h"
#include "machine/terminal/keymap.h"
#include "machine/terminal/rgb_frame.h"
#include "machine/text.h"
#include "machine/tones.h"

namespace qv {
namespace {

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

// While the program runs a paste comes marked (bracketed paste), and is
// one key however long; and the mouse wheel stays the mouse's: terminals
// that turn it into arrow keys on this screen (alternate scroll) would move
// the highlight under a following Enter. The terminal's own alternate-scroll
// setting is saved and given back. Terminals that lack a mode ignore it.
constexpr std::string_view modes_taken = "\x1b[?2004h\x1b[?1007s\x1b[?1007l";
constexpr std::string_view modes_given_back = "\x1b[?2004l\x1b[?1007r";

// What a crash writes to put the terminal back: attributes and colours
// off, a blank screen (as on a normal way out), cursor on, keypad off,
// the terminal's modes given back, the main screen back.
std::string crash_restore_output()
{
    std::string out;
    for (const char* cap : {"sgr0", "op", "clear", "cnorm", "rmkx"})
        out += terminfo_string(cap);
    out += modes_given_back;
    return out + terminfo_string("rmcup");
}

// Set once the terminal is given back: a refresh after that would take
// the terminal over again, with nothing left to give it back.
bool given_back = false;

void write_out(std::string_view text);

void restore_curses()
{
    given_back = true;
    if (!isendwin()) {
        // Leave a blank screen behind: a terminal that resizes its saved
        // screen when switching back may otherwise pull some of ours into it.
        bkgdset(' ');
        clear();
        refresh();
        endwin();
    }
    std::fflush(stdout);
    write_out(modes_given_back);
}

// Ctrl-S, Ctrl-Q and Ctrl-\ reach the program as keys: no flow control
// and no quit character while it runs. Ctrl-C and Ctrl-Z keep their
// signals. Curses gives the modes of before back on the way out.
void keys_not_controls()
{
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) != 0)
        return;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON);
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0)
        def_prog_mode();
}

// Writes all of `text` to the terminal.
void write_out(std::string_view text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // a terminal that has gone: the keyboard notices
        done += static_cast<size_t>(n);
    }
}

// The escape sequences this terminal sends for its keys: those its
// terminfo entry names, then the common ones it may not list.
KeyDecoder::Table known_key_sequences()
{
    static constexpr const char* standard[] = {
        "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend", "kpp",  "knp",  "kich1", "kdch1",
        "kcbt",  "kent",  "kb2",   "ka1",   "ka3",   "kc1",  "kc3",  "kbeg", "kri",   "kind",
        "kLFT",  "kRIT",  "kHOM",  "kEND",  "kNXT",  "kPRV", "kIC",  "kDC",
    };
    static constexpr const char* modified[] = {"kUP", "kDN", "kLFT", "kRIT", "kHOM", "kEND",
                                               "kPRV", "kNXT", "kIC", "kDC"};
    static constexpr const char* keypad_keys[] = {"kpADD", "kpSUB", "kpMUL", "kpDIV",
                                                  "kpDOT", "kpCMA", "kpZRO"};
    std::vector<std::string> names(std::begin(standard), std::end(standard));
    for (int f = 0; f <= 63; ++f)
        names.push_back("kf" + std::to_string(f));
    for (const char* m : modified)
        for (char suffix = '2'; suffix <= '8'; ++suffix)
            names.push_back(std::string(m) + suffix);
    names.insert(names.end(), std::begin(keypad_keys), std::end(keypad_keys));

    KeyDecoder::Table table;
    for (const std::string& name : names) {
        std::string s = terminfo_string(name.c_str());
        if (s.size() < 2 || s[0] != '\x1b')
            continue;
        int code = key_defined(s.c_str());
        if (code <= 0)
            continue;
        const char* kname = keyname(code);
        PcKey key = pc_key_from_function(code, kname ? kname : "");
        if (key.size > 0)  // a mouse report is no key, and has its own shape
            table.emplace(s, key);
    }
    for (const KeySequence& k : extra_key_sequences())
        table.emplace(k.sequence, k.key);
    return table;
}

// A terminfo capability that may be a flag, a number or a string (RGB).
bool has_capability(const char* name)
{
    if (tigetflag(name) > 0 || tigetnum(name) > 0)
        return true;
    const char* s = tigetstr(name);
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

// What terminfo and the environment say about colour.
TerminalColours terminal_colours(bool utf8)
{
    TerminalColours t;
    t.term = std::getenv("TERM");
    t.colorterm = std::getenv("COLORTERM");
    t.no_color = std::getenv("NO_COLOR");
    t.utf8 = utf8;
    t.has_colours = has_colors();
    t.colours = std::max(tigetnum("colors"), 0);
    t.pairs = std::max(tigetnum("pairs"), 0);
    t.rgb = has_capability("RGB") || has_capability("Tc");
    return t;
}

// `text` in lines of at most `width` characters, broken at blanks.
std::vector<std::string> wrapped(const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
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
        return Error{"cannot use terminal type '" + escaped(term) + "'"};
    if (terminfo_string("cup").empty()) {
        endwin();
        delscreen(screen);
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        return Error{"terminal type '" + escaped(term) + "' cannot place the cursor"};
    }
    started_ = true;
    set_terminal_restore(restore_curses, crash_restore_output(), modes);

    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    keys_not_controls();
    silence_speaker_on_suspend();
    set_suspend_output(modes_given_back, modes_taken);
    redraw_on_resume();
    escape_delay_ms_ = escape_delay_ms(std::getenv("ESCDELAY"));
    decoder_.emplace(known_key_sequences(), utf8_,
                     [this](const PcKey& key) { take_key(key); });

    cursor_move_ = terminfo_string("cup");
    depth_ = colour_depth(terminal_colours(utf8_));
    if (depth_ != ColourDepth::none && depth_ != ColourDepth::direct && start_color() != OK)
        depth_ = ColourDepth::none;
    if (depth_ != ColourDepth::none && depth_ != ColourDepth::direct) {
        for (int p = 1; p <= pair_count(depth_); ++p) {
            PairColours c = pair_colours(static_cast<short>(p), depth_);
            init_pair(static_cast<short>(p), c.fg, c.bg);
        }
    }

    set_resize_handler(on_resize, this);
    resize();
    write_out(modes_taken);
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
    notice_up_ = false;
    shown_valid_ = false;
    static const Console blank;
    clear_window(fit_screen(last_console_ ? *last_console_ : blank, COLS, LINES).shown());
    show(last_console_);
}

// Beyond the console the window is black, as a PC's screen is all over,
// at every depth: painted by curses where it has the colours, by the
// 24-bit frame otherwise. A notice has the terminal's own colours.
void CursesTerminal::clear_window(bool for_console)
{
    cchar_t background{};
    const wchar_t blank[2] = {L' ', 0};
    const bool paint = for_console && depth_ != ColourDepth::none && depth_ != ColourDepth::direct;
    setcchar(&background, blank, A_NORMAL, paint ? cell_style(0x07, depth_).pair : 0, nullptr);
    bkgrndset(&background);
    clear();
}

// The console as it fits the terminal now, or the notice; in full when
// the terminal showed something else before.
void CursesTerminal::show(const Console* console)
{
    static const Console blank;
    ScreenFit fit = fit_screen(console ? *console : blank, COLS, LINES);
    if (!fit.shown()) {
        if (!notice_up_ || fit.verdict != fit_.verdict) {
            clear_window(false);
            show_notice(fit);
            notice_up_ = true;
            shown_valid_ = false;
            // What waits was typed at a screen that is gone.
            refuse_keys(keys_.drop_keys());
        }
        fit_ = fit;
        return;
    }
    if (notice_up_) {
        notice_up_ = false;
        shown_valid_ = false;
        clear_window(true);
    }
    if (fit.left_out != fit_.left_out)
        shown_valid_ = false;
    fit_ = fit;
    if (console == nullptr)
        refresh();
    else if (depth_ == ColourDepth::direct)
        present_rgb(*console);
    else
        present_curses(*console);
}

void CursesTerminal::show_notice(const ScreenFit& fit)
{
    const bool whole = fit.verdict == ScreenFit::Verdict::no_blank_row;
    const int rows_needed = whole ? Console::height : fewest_rows;
    char now[64];
    std::snprintf(now, sizeof now, "This terminal is %d x %d.", COLS, LINES);
    std::vector<std::string> text = {now, whole ? "qv7734 needs 80 x 25 for this screen."
                                                : "qv7734 needs at least 80 x 24."};
    // Inside tmux its status line may take the one row missing.
    const char* tmux = std::getenv("TMUX");
    if (tmux && *tmux && COLS >= fewest_columns && LINES + 1 == rows_needed)
        text.push_back("Make the window larger, or turn tmux's status line off: tmux set status off");
    else
        text.push_back("Make the window larger.");

    std::vector<std::string> lines;
    for (const std::string& t : text)
        for (const std::string& l : wrapped(t, COLS))
            lines.push_back(l);
    int row = std::max(0, LINES / 2 - static_cast<int>(lines.size()) / 2);
    attrset(A_NORMAL);
    for (const std::string& l : lines)
        if (row < LINES)
            mvaddnstr(row++, 0, l.c_str(), COLS);
    curs_set(0);
    cursor_state_ = 0;
    refresh();
}

void CursesTerminal::draw_cell(int index, Cell cell)
{
    int y = fit_.terminal_row(index / Console::width);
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
    if (!started_ || given_back)
        return;
    show(&console);
}

void CursesTerminal::present_curses(const Console& console)
{
    int want_cursor = console.cursor_visible() ? 1 : 0;
    if (shown_valid_ && console.generation() == shown_generation_ && want_cursor == cursor_state_)
        return;

    bool changed = !shown_valid_;
    const auto& cells = console.cells();
    for (size_t i = 0; i < cells.size(); ++i) {
        if ((shown_valid_ && shown_[i] == cells[i]) || static_cast<int>(i) / Console::width == fit_.left_out)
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
        int row = fit_.terminal_row(console.y() - 1);
        if (changed || cy != row || cx != console.x() - 1) {
            move(row, console.x() - 1);
            changed = true;
        }
    }
    shown_generation_ = console.generation();
    shown_valid_ = true;
    if (changed)
        refresh();
}

// The same in 24-bit colour, written to the terminal past curses, which
// knows only that the screen was cleared.
void CursesTerminal::present_rgb(const Console& console)
{
    int want_cursor = console.cursor_visible() ? 1 : 0;
    int cursor_at = (console.y() - 1) * Console::width + (console.x() - 1);
    if (shown_valid_ && console.generation() == shown_generation_ && want_cursor == cursor_state_ &&
        (!want_cursor || cursor_at == rgb_cursor_at_))
        return;
    if (!shown_valid_) {
        refresh();  // the clear that curses has pending
        auto window_move = [this](int row, int column) {
            const char* s = tiparm(cursor_move_.c_str(), row, column);
            return std::string(s ? s : "");
        };
        write_out(rgb_outside(COLS, LINES, fit_.left_out >= 0 ? Console::height - 1 : Console::height, window_move));
    }
    auto move_to = [this](int row, int column) {
        const char* s = tiparm(cursor_move_.c_str(), fit_.terminal_row(row), column);
        return std::string(s ? s : "");
    };
    std::span<const Cell> before;
    if (shown_valid_)
        before = shown_;
    std::string frame = rgb_frame(console.cells(), before, move_to, fit_.left_out);
    if (want_cursor && (!frame.empty() || cursor_at != rgb_cursor_at_))
        frame += move_to(console.y() - 1, console.x() - 1);
    rgb_cursor_at_ = want_cursor ? cursor_at : -1;
    if (want_cursor != cursor_state_ && !want_cursor) {
        curs_set(0);
        cursor_state_ = 0;
    }
    write_out(frame);
    if (want_cursor != cursor_state_) {
        curs_set(1);
        cursor_state_ = 1;
    }
    shown_ = console.cells();
    shown_generation_ = console.generation();
    shown_valid_ = true;
}

// Moves everything the terminal has sent through the decoder into the
// keyboard buffer, where a key that finds it full is dropped: typed-ahead
// input never piles up in the terminal behind the program, and the
// interrupt key that follows a paste reaches the program at once.
void CursesTerminal::pump_input()
{
    // A bound on one call, so that endless input cannot hold the program here.
    constexpr size_t most_per_call = 1 << 16;
    size_t taken = 0;
    for (;;) {
        if (input_at_ < input_size_) {
            while (input_at_ < input_size_)
                decoder_->feed(input_[input_at_++]);
            last_input_us_ = monotonic_us();
        }
        if (input_ended_ || taken >= most_per_call || stopping())
            return;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        ssize_t n = read(STDIN_FILENO, input_.data(), input_.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            // Readable with nothing to read, or EIO: the terminal has gone.
            input_ended_ = true;
            return;
        }
        input_at_ = 0;
        input_size_ = static_cast<size_t>(n);
        taken += input_size_;
    }
}

// A key that comes while the console is not shown is refused unseen.
void CursesTerminal::take_key(const PcKey& key)
{
    if (notice_up_)
        refuse_keys(1);
    else
        keys_.put(std::span(key.bytes.data(), key.size));
}

// No more refusals wait than the keyboard holds keys, as a paste is bounded.
void CursesTerminal::refuse_keys(size_t count)
{
    refusals_ = std::min(refusals_ + count, KeyBuffer::capacity);
}

// The low tone for each key refused, where the program looks at the
// keyboard (not inside a wait, which the tone's own pause would nest in).
void CursesTerminal::sound_refusals()
{
    if (sounding_)
        return;
    sounding_ = true;
    while (refusals_ > 0 && !stopping()) {
        --refusals_;
        beep_bad();
    }
    if (stopping())
        refusals_ = 0;
    sounding_ = false;
}

void CursesTerminal::on_input(void* self)
{
    static_cast<CursesTerminal*>(self)->take_input();
}

// A terminal that has gone ends the program as SIGHUP does.
void CursesTerminal::take_input()
{
    if (!started_ || given_back)
        return;
    pump_input();
    settle_input();
    if (input_ended_)
        request_stop(SIGHUP);
}

WaitSource CursesTerminal::input_source()
{
    return WaitSource{STDIN_FILENO, &CursesTerminal::on_input, this};
}

// A sequence begun and left alone for the escape delay is all there is.
void CursesTerminal::settle_input()
{
    if (decoder_->waiting() && !keys_.waiting() && input_at_ == input_size_ &&
        (input_ended_ || monotonic_us() >= escape_deadline_us()))
        decoder_->expire();
}

uint64_t CursesTerminal::escape_deadline_us() const
{
    return last_input_us_ + static_cast<uint64_t>(escape_delay_ms_) * 1000;
}

bool CursesTerminal::key_waiting()
{
    if (resize_pending())
        service_signals();
    take_input();
    sound_refusals();
    return keys_.waiting();
}

int CursesTerminal::read_key()
{
    for (;;) {
        if (stopping())
            return 0;
        if (resize_pending())
            service_signals();
        if (started_ && !given_back) {
            pump_input();
            settle_input();
            sound_refusals();
        }
        if (keys_.waiting())
            return keys_.take();
        if (input_ended_) {
            request_stop(SIGHUP);
            return 0;
        }
        std::optional<uint64_t> deadline;
        if (decoder_ && decoder_->waiting())
            deadline = escape_deadline_us();
        if (wait_for(STDIN_FILENO, deadline, waits_) == WaitResult::hangup)
            input_ended_ = true;
    }
}

}  // namespace qv
