/*
 * Runs a program in a real xterm on a private Xvfb display and takes pictures of its window. The
 * constructor starts Xvfb, waits for it to name its display, then starts xterm, whose shell stores
 * the window id in the session's directory. screenshot reads that id, runs xwd on the window and
 * decodes the dump into pixels; wait_for repeats this until a condition holds or time runs out.
 * The output of all these programs goes to one log file in the same directory. The colour
 * functions turn pixels into text and contrast figures.
 */
#include "xterm/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>


namespace qv::xterm {
namespace {

using Clock = std::chrono::steady_clock;

// Starts `argv` with exactly `env`, its output appended to `log`; `keep_fd`
// stays open in the child. The child is killed if the test process dies.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
            int keep_fd = -1)
{
    // The pointer lists are built before the fork, so the child need not allocate memory. args[0]
    // has to be a full path, because execve does not search PATH.
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before the prctl call took effect, no signal would ever come; a
        // changed parent id shows this, and the child leaves.
        if (::getppid() != parent)
            ::_exit(127);
        // The descriptors opened here close at exec, but the copies made by dup2 do not, so the
        // program gets just its three standard streams from them.
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0)
            ::_exit(127);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // Clears the close-on-exec flag in the child alone; the parent's descriptor keeps it.
        if (keep_fd >= 0)
            ::fcntl(keep_fd, F_SETFD, 0);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Runs `argv` to its end; its exit status, or -1 after 10 s (it is killed).
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log)
{
    pid_t pid = spawn(argv, env, log);
    auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // With WNOHANG, waitpid gives 0 as long as the child runs, so the loop can watch the deadline
    // between checks.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A program ended by a signal also gives -1, so callers need only compare with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends `pid`: SIGTERM, then SIGKILL if it is still there after a second.
void end(pid_t& pid)
{
    // kill with 0 or -1 would reach a whole group of processes, so a pid that was never set must
    // not get that far.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(1);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Marks the process as gone: a second call does nothing and cannot hit a reused pid.
    pid = -1;
}

std::string path_variable()
{
    const char* p = std::getenv("PATH");
    return std::string("PATH=") + (p ? p : "/usr/bin:/bin");
}

// The first line `fd` gives within the time, without its newline.
std::optional<std::string> read_line(int fd, std::chrono::milliseconds timeout)
{
    std::string line;
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // Waits in slices of at most 50 ms, so the deadline is checked even if nothing arrives.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char c;
        // One byte at a time, so that nothing after the newline is taken from the pipe.
        ssize_t n = ::read(fd, &c, 1);
        // If the writer closes before a newline, the part already read is dropped.
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
    return std::nullopt;
}

uint32_t big_endian(const unsigned char* p)
{
    // Each byte is widened before shifting, since a high byte moved up by 24 would not fit a
    // signed int.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint8_t channel(uint32_t value, uint32_t mask)
{
    // An empty mask would give a shift of 32 below, which is undefined for this type.
    if (mask == 0)
        return 0;
    // Moves the masked bits down and scales them to 0..255. With mask 0xF800 the shift is 11 and
    // top is 31, so a full channel gives 31 * 255 / 31 = 255.
    int shift = std::countr_zero(mask);
    uint32_t top = mask >> shift;
    return static_cast<uint8_t>(((value & mask) >> shift) * 255 / top);
}

}  // namespace

std::string hex(Pixel p)
{
    char s[8];
    std::snprintf(s, sizeof s, "#%02X%02X%02X", p.r, p.g, p.b);
    return s;
}

double relative_luminance(Pixel p)
{
    // Undoes the sRGB curve, as the weights below apply to linear light; they add up to 1, so
    // white gives 1 and black 0.
    auto linear = [](uint8_t c) {
        double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b);
}

double contrast_ratio(Pixel a, Pixel b)
{
    double la = relative_luminance(a), lb = relative_luminance(b);
    // The lighter colour goes on top, so the order of arguments does not matter: equal colours
    // give 1, black and white 1.05 / 0.05 = 21.
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

void Image::save_ppm(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (const Pixel& p : pixels)
        out << p.r << p.g << p.b;
}

std::optional<Image> read_xwd(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fixed part of an XWD header is 25 fields of 4 bytes, so the fields read below are all
    // present.
    if (d.size() < 100)
        return std::nullopt;
    auto field = [&d](int i) { return big_endian(&d[static_cast<size_t>(i) * 4]); };
    uint32_t header_size = field(0), version = field(1), format = field(2);
    uint32_t width = field(4), height = field(5), byte_order = field(7);
    uint32_t bits_per_pixel = field(11), bytes_per_line = field(12), visual_class = field(13);
    uint32_t red_mask = field(14), green_mask = field(15), blue_mask = field(16), colours = field(19);
    constexpr uint32_t z_pixmap = 2, true_colour = 4;
    // Takes only what the pixel loop can decode; the bounds on width and height also limit the
    // memory reserved.
    if (version != 7 || format != z_pixmap || visual_class != true_colour ||
        (bits_per_pixel != 32 && bits_per_pixel != 24) || width == 0 || height == 0 || width > 10000 ||
        height > 10000)
        return std::nullopt;
    // The pixels come after the header and the colour table, which has 12 bytes an entry.
    size_t start = header_size + static_cast<size_t>(colours) * 12;
    size_t bytes = bits_per_pixel / 8;
    // Checked before any pixel is touched: the rows must fit in the file and each row must hold
    // its pixels. A row of 640 pixels at 32 bits needs 2,560 bytes.
    if (start + static_cast<size_t>(bytes_per_line) * height > d.size() || bytes_per_line < width * bytes)
        return std::nullopt;
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.reserve(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = &d[start + static_cast<size_t>(y) * bytes_per_line];
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * bytes;
            uint32_t v = 0;
            // Builds the value from its lowest byte up. With byte order 0 the bytes 56 34 12 00
            // give 0x00123456; otherwise they are taken from the far end.
            for (size_t k = 0; k < bytes; ++k)
                v |= uint32_t{p[byte_order == 0 ? k : bytes - 1 - k]} << (8 * k);
            image.pixels.push_back({channel(v, red_mask), channel(v, green_mask), channel(v, blue_mask)});
        }
    }
    return image;
}

XtermSession::XtermSession(const std::vector<std::string>& xterm_args, const std::vector<std::string>& argv,
                           const Env& env)
    : dir_(temp_.dir())
{
    // Xvfb finds a free display itself and names it on the pipe.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    xvfb_ = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x400x24", "-nolisten",
                   "tcp", "-noreset"},
                  {path_variable()}, dir_ + "/log", fds[1]);
    ::close(fds[1]);
    // The parent's write end is closed by now, so if Xvfb dies the read ends at once instead of
    // after 20 s.
    std::optional<std::string> number = read_line(fds[0], std::chrono::seconds(20));
    ::close(fds[0]);
    if (!number || number->empty()) {
        // The destructor does not run when the constructor throws, so Xvfb has to be ended here.
        end(xvfb_);
        throw std::runtime_error("Xvfb gave no display: " + log());
    }
    display_ = ":" + *number;

    // The program's shell leaves the window's id where the screenshots find it.
    std::vector<std::string> e = {path_variable(), "DISPLAY=" + display_, "HOME=" + dir_};
    for (const auto& [k, v] : env)
        e.push_back(k + "=" + v);
    std::vector<std::string> x = {"/usr/bin/xterm", "-geometry", "80x25+0+0", "-b", "0", "-bw", "0", "+sb"};
    x.insert(x.end(), xterm_args.begin(), xterm_args.end());
    // The first word after the script becomes $0, here the directory, and the program's own words
    // become "$@". exec then puts the program in the shell's place, so xterm waits on the program
    // itself.
    x.insert(x.end(), {"-e", "/bin/sh", "-c", "printf '%s\\n' \"$WINDOWID\" >\"$0/window\" && exec \"$@\"", dir_});
    x.insert(x.end(), argv.begin(), argv.end());
    xterm_ = spawn(x, e, dir_ + "/log");
}

XtermSession::~XtermSession()
{
    // xterm goes first, while its display still exists.
    end(xterm_);
    end(xvfb_);
}

const std::string& XtermSession::dir() const
{
    return dir_;
}

std::string XtermSession::log() const
{
    std::ifstream in(dir_ + "/log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<Image> XtermSession::screenshot()
{
    if (window_.empty()) {
        // The file may be absent or empty while xterm is starting; that means no picture yet, and
        // the caller may try again. Once read, the id is kept.
        std::ifstream in(dir_ + "/window");
        std::string id;
        if (!std::getline(in, id) || id.empty())
            return std::nullopt;
        window_ = id;
    }
    std::string shot = dir_ + "/shot.xwd";
    // Removes the previous dump, so an old picture cannot pass for a new one.
    std::remove(shot.c_str());
    if (run({"/usr/bin/xwd", "-display", display_, "-silent", "-id", window_, "-out", shot}, {path_variable()},
            dir_ + "/log") != 0)
        return std::nullopt;
    return read_xwd(shot);
}

XtermSession::Wait XtermSession::wait_for(const std::function<bool(const Image&)>& ready,
                                          std::chrono::milliseconds timeout)
{
    Wait w;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (std::optional<Image> image = screenshot()) {
            // The latest picture is kept even if it is not ready, so after a timeout the caller
            // can still see what was shown.
            w.image = std::move(image);
            if (ready(*w.image)) {
                w.ok = true;
                return w;
            }
        }
        // Tested after the attempt, so at least one picture is tried even with a timeout of zero.
        if (Clock::now() > deadline)
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace qv::xterm
