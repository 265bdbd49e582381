#include "ctl/plot/plot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/stop_signals.h"
#include "ctl/plot/plot_data.h"
#include "ctl/plot/plot_svg.h"

namespace qv::ctl {
namespace {

// The rows of the file at `fd`, line by line, a line never longer than a row.
Result<PlotData> read_log(int fd, const std::string& input, std::optional<int> port)
{
    LogReader reader(port);
    std::string line;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (stop_signal() != 0)
            return Error{""};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error{"cannot read the log: " + input + ": " + std::strerror(errno)};
        if (n == 0)
            break;
        std::string_view chunk(buffer, static_cast<size_t>(n));
        while (!chunk.empty()) {
            const size_t nl = chunk.find('\n');
            line.append(chunk.substr(0, nl));
            if (line.size() > max_log_line + 1) {
                // Said as the reader says it, without waiting for a newline
                // that may never come (/dev/zero).
                if (Status s = reader.add_line(line); !s)
                    return Error{"not a log: " + input + ": " + s.error()};
            }
            if (nl == std::string_view::npos)
                break;
            if (Status s = reader.add_line(line); !s)
                return Error{"not a log: " + input + ": " + s.error()};
            line.clear();
            chunk.remove_prefix(nl + 1);
        }
    }
    if (!line.empty())
        if (Status s = reader.add_line(line); !s)
            return Error{"not a log: " + input + ": " + s.error()};
    Result<PlotData> data = reader.finish();
    if (!data)
        return Error{"not a log: " + input + ": " + data.error()};
    return data;
}

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

int run_plot(const std::string& input, const std::string& output, std::optional<int> port)
{
    const bool to_stdout = output == "-";
    // The place of the chart first: a chart that cannot be written must not
    // cost the reading of a log. It is written beside the target and
    // renamed, so a reader never sees half a chart.
    const std::string temp = to_stdout ? "" : output + "." + std::to_string(::getpid()) + ".tmp";
    const int out = to_stdout ? STDOUT_FILENO : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return fail(exit_usage, "cannot write the chart: " + output + ": " + std::strerror(errno));
    const auto give_up = [&](int status, const std::string& said) {
        if (!to_stdout) {
            ::close(out);
            ::unlink(temp.c_str());
        }
        // Ctrl-C while a long log is read: nothing is left behind, and the
        // shell sees the signal.
        if (stop_signal() != 0)
            end_by_signal(stop_signal());
        return fail(status, said);
    };
    install_stop_signals();

    const int in = input == "-" ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return give_up(exit_usage, "cannot read the log: " + input + ": " + std::strerror(errno));
    Result<PlotData> data = read_log(in, input, port);
    if (in != STDIN_FILENO)
        ::close(in);
    if (!data)
        return give_up(exit_usage, data.error());
    bool any = false;
    for (const PlotPoint& p : data->points)
        any = any || p.ok;
    if (!any)
        return give_up(exit_usage, "no readings to plot: " + input);

    if (!write_all(out, plot_svg(*data)))
        return give_up(exit_usage, "cannot write the chart: " + output + ": " + std::strerror(errno));
    if (to_stdout)
        return exit_done;
    if (::close(out) != 0 || std::rename(temp.c_str(), output.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(exit_usage, "cannot write the chart: " + output + ": " + std::strerror(err));
    }
    return exit_done;
}

}  // namespace qv::ctl
