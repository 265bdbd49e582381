#pragma once
// Runs the built program in a real xterm on a private X server (Xvfb, on a
// display it picks itself) and takes the xterm window's pixels as the user
// would see them. Both processes die with the session, and with the test
// process if it dies first.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_path.h"

namespace qv::xterm {

struct Pixel {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

std::string hex(Pixel p);  // "#RRGGBB"

// WCAG 2 relative luminance and contrast ratio (1 to 21).
double relative_luminance(Pixel p);
double contrast_ratio(Pixel a, Pixel b);

// A picture of the window, cut into the 80 x 25 character cells.
struct Image {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;  // row by row

    Pixel at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int cell_width() const { return width / 80; }
    int cell_height() const { return height / 25; }
    // Pixel (px, py) of the cell at 1-based column and row.
    Pixel cell(int column, int row, int px, int py) const
    {
        return at((column - 1) * cell_width() + px, (row - 1) * cell_height() + py);
    }
    // Writes a PPM picture, for looking at after a failure.
    void save_ppm(const std::string& path) const;
};

// Reads an xwd dump in the TrueColor layout Xvfb gives (24 or 32 bits a
// pixel); nothing where the file is not one.
std::optional<Image> read_xwd(const std::string& path);

class XtermSession {
public:
    using Env = std::map<std::string, std::string>;

    // Starts Xvfb, then xterm at 80 x 25 running `argv` with `env` (and
    // nothing else of the test's environment); `xterm_args` go before -e.
    XtermSession(const std::vector<std::string>& xterm_args, const std::vector<std::string>& argv, const Env& env);
    ~XtermSession();
    XtermSession(const XtermSession&) = delete;
    XtermSession& operator=(const XtermSession&) = delete;

    // The window's pixels now, or nothing while it is not yet shown.
    std::optional<Image> screenshot();

    // Takes screenshots until `ready` holds for one or the time runs out;
    // the last one either way (nothing if none could be taken).
    struct Wait {
        bool ok = false;
        std::optional<Image> image;
    };
    Wait wait_for(const std::function<bool(const Image&)>& ready,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

    const std::string& dir() const;  // the session's own temporary folder
    std::string log() const;          // what Xvfb and xterm said

private:
    test::TempPath temp_{"session"};
    std::string display_;
    std::string window_;
    pid_t xvfb_ = -1;
    pid_t xterm_ = -1;
    std::string dir_;
};

}  // namespace qv::xterm
