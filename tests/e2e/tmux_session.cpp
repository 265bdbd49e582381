/*
 * Drives a program inside a private tmux server and reads its screen back as cells with colours.
 * Keys, queries and captures go through TmuxSession::tmux, which builds one shell command line per
 * call and picks the server by socket_, so that name has to be set before the first call. For
 * reading, capture hands tmux's text to parse_capture, which walks it with one running pen that
 * apply_sgr changes; the wait functions repeat this until a condition on the Screen holds. The
 * exit status travels the same way, as a line the wrapping shell prints.
 */
#include "e2e/tmux_session.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/shell_command.h"

namespace qv::e2e {
namespace {

// Applies one SGR sequence's parameters to the current colours.
void apply_sgr(const std::string& params, ScreenCell& pen)
{
    std::vector<int> v;
    std::stringstream ss(params);
    std::string item;
    // An empty parameter counts as 0, so ";1" resets the pen and then turns bold on.
    while (std::getline(ss, item, ';'))
        v.push_back(item.empty() ? 0 : std::stoi(item));
    // ESC [ m has no parameters and means a reset, but getline yields no item for it.
    if (v.empty())
        v.push_back(0);
    for (size_t i = 0; i < v.size(); ++i) {
        int p = v[i];
        if (p == 0) {
            pen.fg = pen.bg = -1;
            pen.bold = pen.dim = pen.reverse = false;
        } else if (p == 1) {
            pen.bold = true;
        } else if (p == 2) {
            pen.dim = true;
        } else if (p == 22) {
            // SGR has one code for normal intensity, so 22 ends bold and dim together.
            pen.bold = pen.dim = false;
        } else if (p == 7) {
            pen.reverse = true;
        } else if (p == 27) {
            pen.reverse = false;
        } else if (p >= 30 && p <= 37) {
            pen.fg = p - 30;
        } else if (p >= 90 && p <= 97) {
            // The bright colours follow the eight normal ones: 91 becomes 9, which is
            // palette::light_red.
            pen.fg = p - 90 + 8;
        } else if (p == 39) {
            pen.fg = -1;
        } else if (p >= 40 && p <= 47) {
            pen.bg = p - 40;
        } else if (p >= 100 && p <= 107) {
            pen.bg = p - 100 + 8;
        } else if (p == 49) {
            pen.bg = -1;
        } else if ((p == 38 || p == 48) && i + 2 < v.size() && v[i + 1] == 5) {
            (p == 38 ? pen.fg : pen.bg) = v[i + 2];
            // Skips the operands so they are not read as attributes: in "38;5;203" the 5 and the
            // 203 belong to the colour.
            i += 2;
        } else if ((p == 38 || p == 48) && i + 4 < v.size() && v[i + 1] == 2) {
            (p == 38 ? pen.fg : pen.bg) = rgb(v[i + 2], v[i + 3], v[i + 4]);
            // rgb() sets bit 24, so "38;2;255;0;0" gives 0x1FF0000, which cannot be mistaken for a
            // palette number.
            i += 4;
        }
    }
}

// The top bits of the first byte give the length: 0xE2 >> 4 is 0xE, so three bytes. A stray
// continuation byte counts as one, so parse_capture moves forward on malformed text too.
size_t utf8_length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

}  // namespace

// Within single quotes only the quote itself is special to the shell, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Calls can be nested,
// once for each shell that will read the text.
std::string shell_quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

testing::AssertionResult shown(const Screen& s, int x, int y, const std::string& text, int fg, int bg)
{
    int cells = 0;
    // Bytes that are not UTF-8 continuations are counted, so E2 82 AC makes one cell, not three.
    for (unsigned char c : text)
        cells += (c & 0xC0) != 0x80;
    // Text that runs off the grid throws std::out_of_range from at() instead of giving a failure
    // result.
    std::string have = s.text(x, y, cells);
    if (have != text)
        return testing::AssertionFailure() << "at " << x << "," << y << ": '" << have << "', not '" << text << "'\n"
                                           << s.dump();
    for (int i = 0; i < cells; ++i) {
        const ScreenCell& c = s.at(x + i, y);
        if (c.fg != fg || c.bg != bg)
            return testing::AssertionFailure() << "at " << x + i << "," << y << ": colours " << c.fg << " on "
                                               << c.bg << ", not " << fg << " on " << bg << "\n"
                                               << s.dump();
    }
    return testing::AssertionSuccess();
}

Screen parse_capture(const std::string& capture, int width, int height)
{
    Screen screen;
    screen.raw = capture;
    // Filled with default blanks first, so a row that tmux sends short, or not at all, still has
    // its full width.
    screen.rows.assign(height, std::vector<ScreenCell>(width));
    // Lives outside the loop because colours carry over from one row to the next until a sequence
    // changes them.
    ScreenCell pen;
    int x = 0, y = 0;
    for (size_t i = 0; i < capture.size() && y < height;) {
        unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            ++y;
            x = 0;
            ++i;
        } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            // Finds the sequence's final letter. Only m touches the pen, the others are stepped
            // over, and a sequence cut off before its letter ends the parsing.
            size_t end = capture.find_first_of("ABCDEFGHJKSTfmnsulh", i + 2);
            if (end == std::string::npos)
                break;
            if (capture[end] == 'm')
                apply_sgr(capture.substr(i + 2, end - i - 2), pen);
            i = end + 1;
        } else {
            size_t n = utf8_length(c);
            if (x < width) {
                ScreenCell cell = pen;
                cell.ch = capture.substr(i, n);
                screen.rows[y][x] = cell;
            }
            ++x;
            i += n;
        }
    }
    return screen;
}

std::string Screen::row_text(int y) const
{
    std::string s;
    for (const ScreenCell& c : rows.at(y - 1))
        s += c.ch;
    return s;
}

std::string Screen::text(int x, int y, int len) const
{
    std::string s;
    for (int i = 0; i < len; ++i)
        s += at(x + i, y).ch;
    return s;
}

// Zero wraps round to a huge index, so it throws std::out_of_range just like a position past the
// end.
const ScreenCell& Screen::at(int x, int y) const
{
    return rows.at(y - 1).at(x - 1);
}

// Searches row by row, so text that wraps onto the next row is not found.
bool Screen::contains(const std::string& needle) const
{
    for (int y = 1; y <= static_cast<int>(rows.size()); ++y)
        if (row_text(y).find(needle) != std::string::npos)
            return true;
    return false;
}

std::string Screen::dump() const
{
    std::ostringstream out;
    for (int y = 1; y <= static_cast<int>(rows.size()); ++y) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d", y);
        out << num << " |" << row_text(y) << "|\n";
    }
    return out.str();
}

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const Env& env, int width, int height)
{
    // The pid keeps test processes running side by side apart, the serial number the sessions
    // within one process.
    static std::atomic<int> serial{0};
    socket_ = "qv7734-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serial++);

    // The program runs under a shell that reports its exit status on the
    // terminal it leaves behind, and then keeps the window open. tmux starts
    // that shell itself (a command in several arguments is not handed to the
    // login shell), so the pane's process is this shell and the program its
    // only child, whatever $SHELL is.
    std::string program;
    for (const std::string& a : argv)
        program += shell_quote(a) + " ";
    // The shell outlives a Ctrl-C typed into the window (a trap, not an
    // ignored signal, so the program starts with the default action).
    std::string script = "trap : INT; " + program + "; echo \"[exit $?]\"; exec sleep 600";

    std::string envs;
    for (const auto& [k, v] : env)
        envs += " -e " + shell_quote(k + "=" + v);
    // The escaped semicolons reach tmux as command separators, so one call does it all. The
    // terminal type has to be set before new-session, as it becomes TERM in the new pane. The
    // script is quoted as a whole here, on top of the quotes around each argument.
    tmux("start-server \\; set-option -g default-terminal tmux-256color \\; "
         "new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " -s qv" + envs +
         " /bin/sh -c " + shell_quote(script));
    // Asked for now because the destructor needs the path once the server is gone and can no
    // longer answer.
    socket_path_ = tmux("display -p -t qv '#{socket_path}'");
    while (!socket_path_.empty() && socket_path_.back() == '\n')
        socket_path_.pop_back();
}

TmuxSession::~TmuxSession()
{
    tmux("kill-server");
    // The server leaves its socket behind.
    if (!socket_path_.empty())
        ::unlink(socket_path_.c_str());
}

// Arguments are pasted in as they are, so callers quote them. Error messages are merged into the
// returned text, and /dev/null as configuration keeps the user's own settings out.
std::string TmuxSession::tmux(const std::string& args)
{
    return test::run_shell("tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1").out;
}

void TmuxSession::send_keys(const std::vector<std::string>& keys)
{
    std::string args;
    for (const std::string& k : keys)
        args += " " + shell_quote(k);
    tmux("send-keys -t qv" + args);
}

// With -l tmux looks up no key names: "Enter" types five letters.
void TmuxSession::send_literal(const std::string& text)
{
    // "--" so that text starting with a minus is not taken for a flag.
    tmux("send-keys -t qv -l -- " + shell_quote(text));
}

void TmuxSession::paste(const std::string& text, bool marked)
{
    char path[] = "/tmp/qv7734-paste-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    // A short write counts as a failure too; it is reported only after the file has been removed.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (written)
        tmux(std::string("load-buffer -b paste ") + path + " \\; paste-buffer -d " + (marked ? "-p " : "") +
             "-b paste -t qv");
    unlink(path);
    if (!written)
        throw std::runtime_error("cannot write the paste");
}

void TmuxSession::send_bytes(const std::string& bytes)
{
    if (bytes.empty())
        return;
    std::string args;
    for (unsigned char c : bytes) {
        // Room for a blank, two hex digits and the terminating zero: ESC becomes " 1b".
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", c);
        args += hex;
    }
    tmux("send-keys -t qv -H" + args);
}

Screen TmuxSession::capture()
{
    return parse_capture(tmux("capture-pane -p -e -t qv"));
}

// A frame reaches the pane in pieces (the terminal driver hands it on a
// line at a time), so one capture can catch half of it. A screen counts
// once two captures in a row agree; one the program leaves before that
// still counts, as it was shown.
TmuxSession::Wait TmuxSession::wait_for(const std::function<bool(const Screen&)>& ready,
                                        std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The latest capture for which ready held.
    std::optional<Screen> held;
    for (;;) {
        Screen s = capture();
        bool holds = ready(s);
        if (held && (!holds || s.raw == held->raw))
            return {true, holds ? s : *held};
        if (holds)
            held = s;
        // Checked after the capture, so even a zero timeout looks once. A screen that held but
        // never settled still counts as success here.
        if (std::chrono::steady_clock::now() > deadline)
            return {held.has_value(), held ? *held : s};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TmuxSession::Wait TmuxSession::wait_for_text(const std::string& text, std::chrono::milliseconds timeout)
{
    return wait_for([&](const Screen& s) { return s.contains(text); }, timeout);
}

// Looks for the line the constructor's script echoes, such as [exit 130] after SIGINT (128 + 2).
// The condition stores the number as a side effect, so the result of wait_for itself is not
// needed.
std::optional<int> TmuxSession::wait_exit(std::chrono::milliseconds timeout)
{
    static const std::regex exit_line(R"(\[exit (\d+)\])");
    std::optional<int> status;
    wait_for(
        [&](const Screen& s) {
            std::smatch m;
            for (int y = 1; y <= 25; ++y) {
                std::string row = s.row_text(y);
                if (std::regex_search(row, m, exit_line)) {
                    status = std::stoi(m[1]);
                    return true;
                }
            }
            return false;
        },
        timeout);
    return status;
}

bool TmuxSession::cursor_visible()
{
    return tmux("display -p -t qv '#{cursor_flag}'").starts_with("1");
}

bool TmuxSession::alternate_screen()
{
    return tmux("display -p -t qv '#{alternate_on}'").starts_with("1");
}

// The format goes between single quotes, so it must not contain one.
std::string TmuxSession::display(const std::string& format)
{
    std::string out = tmux("display -p -t qv '" + format + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string TmuxSession::pane_tty()
{
    return display("#{pane_tty}");
}

std::string TmuxSession::current_command()
{
    return display("#{pane_current_command}");
}

int TmuxSession::pane_pid()
{
    std::string out = tmux("display -p -t qv '#{pane_pid}'");
    return out.empty() ? -1 : std::stoi(out);
}

// Scans /proc for a process whose parent is the pane's shell. Once the program has ended, that
// shell turns into sleep under the same pid and has no child, which gives -1.
int TmuxSession::program_pid()
{
    const std::string shell = std::to_string(pane_pid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // /proc/PID/stat: pid (comm) state ppid ...; comm may hold blanks.
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The last parenthesis ends the name even if the name holds some: "812 (a) b) S 800"
        // leaves "S 800". A process that vanished meanwhile gives an empty line and is skipped.
        const size_t end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(end + 1));
        std::string state, ppid;
        if (rest >> state >> ppid && ppid == shell)
            return std::stoi(name);
    }
    return -1;
}

bool TmuxSession::signal_program(int sig)
{
    const int pid = program_pid();
    // The test for a positive pid matters: kill with -1 would signal every process the user may
    // reach.
    return pid > 0 && ::kill(pid, sig) == 0;
}

void TmuxSession::resize(int width, int height)
{
    tmux("resize-window -t qv -x " + std::to_string(width) + " -y " + std::to_string(height));
}

// Quoted twice, the path for the shell that runs cat and the whole command for the one that runs
// tmux. With -o a second call closes the open pipe instead of starting another.
void TmuxSession::log_output(const std::string& path)
{
    tmux("pipe-pane -o -t qv " + shell_quote("cat >> " + shell_quote(path)));
}

}  // namespace qv::e2e
