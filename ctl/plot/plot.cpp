#include "ctl/plot/plot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ctl/base/exit_status.h"
#include "ctl/base/messages.h"
#include "ctl/base/output_file.h"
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

// "1 line that is not a row", "3 lines that are not rows".
std::string lines_skipped(long long n)
{
    return std::to_string(n) + (n == 1 ? " line that is not a row" : " lines that are not rows");
}

}  // namespace

int run_plot(const std::string& input, const std::string& output, std::optional<int> port)
{
    // The place of the chart first: a chart that cannot be written must not
    // cost the reading of a log. Never the log itself, by any name.
    const std::vector<NamedFile> log{{input == "-" ? "/dev/stdin" : input, "the log"}};
    const auto cannot_write = [&](const std::string& why) { return "cannot write the chart: " + output + ": " + why; };
    Result<OutputTarget> target = output_target(output, log);
    if (!target)
        return fail(exit_usage, cannot_write(target.error()));
    Result<WholeOutput> out = WholeOutput::open(*target);
    if (!out)
        return fail(exit_usage, cannot_write(out.error()));
    const auto give_up = [&](int status, const std::string& said) {
        out->discard();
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
    if (data->rows == 0)
        return give_up(exit_usage, "no rows to plot: " + input +
                                       (data->skipped == 0 ? "" : " (skipped " + lines_skipped(data->skipped) + ": " +
                                                                      data->first_skipped + ")"));
    if (data->skipped != 0)
        message("plot: skipped " + lines_skipped(data->skipped) + " (" + data->first_skipped + ")");

    if (!out->write(plot_svg(*data)))
        return give_up(exit_usage, cannot_write(std::strerror(errno)));
    if (Status done = out->finish(); !done)
        return fail(exit_usage, cannot_write(done.error()));
    return exit_done;
}

}  // namespace qv::ctl
