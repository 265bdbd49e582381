// The program as a terminal sees it: it runs in a pseudo-terminal on the
// simulated bench, and these measure what it writes to the terminal, the
// CPU it takes while polling, and how soon a key shows on the screen.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

class PtyProgram {
public:
    explicit PtyProgram(const std::vector<std::string>& env)
    {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(QV7734_BINARY, "qv7734", "1", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PtyProgram()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            drain(std::chrono::milliseconds(200));
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }

    // Reads what the program writes for `span`; returns the byte count.
    size_t drain(std::chrono::milliseconds span, std::string* into = nullptr)
    {
        size_t total = 0;
        auto end = clock_type::now() + span;
        char buf[65536];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
            if (left <= 0)
                return total;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                return total;
            total += static_cast<size_t>(n);
            if (into)
                into->append(buf, static_cast<size_t>(n));
        }
    }

    // Time until the program writes anything after `keys`.
    double key_to_output_ms(const std::string& keys)
    {
        auto t0 = clock_type::now();
        if (write(master_, keys.data(), keys.size()) < 0)
            return -1;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return -1;
        auto dt = clock_type::now() - t0;
        drain(std::chrono::milliseconds(30));
        return std::chrono::duration<double, std::milli>(dt).count();
    }

    double cpu_seconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream in(line.substr(line.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && in >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
                stime = std::stol(field);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    void send(const std::string& keys)
    {
        if (write(master_, keys.data(), keys.size()) < 0)
            std::perror("write");
    }

    void signal(int sig) const { kill(pid_, sig); }

    // Reads what the program writes until it ends; its exit status, or -1
    // when it is still running after `limit`.
    int wait_exit(std::chrono::milliseconds limit)
    {
        auto end = clock_type::now() + limit;
        while (clock_type::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            drain(std::chrono::milliseconds(1));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
};

const std::vector<std::string> steady_bench = {"QV7734_PORTS=sim", "QV7734_TONE=off"};

// Bytes a steady part costs on the terminal per second, and the CPU of one
// core the polling takes, after the first screen is drawn.
void BM_IdleTerminal(benchmark::State& state)
{
    for (auto _ : state) {
        PtyProgram p(steady_bench);
        p.drain(std::chrono::milliseconds(1500));
        double cpu0 = p.cpu_seconds();
        auto t0 = clock_type::now();
        size_t bytes = p.drain(std::chrono::seconds(8));
        double wall = std::chrono::duration<double>(clock_type::now() - t0).count();
        double cpu = p.cpu_seconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["bytes_per_s"] = static_cast<double>(bytes) / wall;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_IdleTerminal)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Bytes the terminal gets for one change of the temperature display, while
// the part converts and its ambient climbs. The program runs in tmux, which
// copies every byte it writes to a file and shows the screen, so the
// changes can be counted as they happen.
void BM_TerminalBytesPerTemperatureChange(benchmark::State& state)
{
    char dir[] = "/tmp/qv7734-bench-XXXXXX";
    const std::string base = mkdtemp(dir);
    const std::string pipe = base + "/control", out = base + "/output";
    const std::string tmux = "tmux -L qv7734-bench-" + std::to_string(getpid()) + " -f /dev/null ";
    for (auto _ : state) {
        run(tmux + "new-session -d -x 80 -y 25 -s qv -e QV7734_PORTS=sim -e QV7734_TONE=off -e QV7734_SIM=temp=20"
                   " -e QV7734_SIM_CONTROL=" + pipe + " -e LANG=C.UTF-8 '" QV7734_BINARY " 1'");
        auto celsius = [&] { return run(tmux + "capture-pane -p -t qv | sed -n 17p | cut -c36-44"); };
        auto t_ready = clock_type::now() + std::chrono::seconds(10);
        while (celsius().find("C") == std::string::npos && clock_type::now() < t_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        run(tmux + "pipe-pane -t qv -o 'cat >> " + out + "'");
        run("printf 'temp 60\\n' > " + pipe);
        run(tmux + "send-keys -t qv Enter");  // START

        int changes = 0;
        std::string last = celsius();
        auto end = clock_type::now() + std::chrono::seconds(8);
        while (clock_type::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            std::string now = celsius();
            if (now != last) {
                ++changes;
                last = now;
            }
        }
        struct stat st {};
        stat(out.c_str(), &st);
        run(tmux + "kill-server");
        state.SetIterationTime(8.0);
        state.counters["changes"] = changes;
        state.counters["bytes_per_change"] = changes ? static_cast<double>(st.st_size) / changes : 0;
    }
    unlink(pipe.c_str());
    unlink(out.c_str());
    rmdir(base.c_str());
}
BENCHMARK(BM_TerminalBytesPerTemperatureChange)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// From a key to the first byte of the screen showing it; the bound is one
// link check and one register read (a pass of the polling loop).
void BM_KeyToScreen(benchmark::State& state)
{
    for (auto _ : state) {
        PtyProgram p(steady_bench);
        p.drain(std::chrono::milliseconds(1500));
        double sum = 0, worst = 0;
        const int keys = 20;
        for (int i = 0; i < keys; ++i) {
            // Right and Left alternate between START and ONESHOT.
            double ms = p.key_to_output_ms(i % 2 ? "\x1b[D" : "\x1b[C");
            sum += ms;
            worst = std::max(worst, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(37 * (i % 5)));
        }
        state.SetIterationTime(sum / 1000.0);
        state.counters["mean_ms"] = sum / keys;
        state.counters["worst_ms"] = worst;
    }
}
BENCHMARK(BM_KeyToScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ctrl-C typed right after a paste of 100,000 characters (each one a key
// that the main screen refuses with its 100 ms tone). ctrl_c_ms runs from
// the moment the terminal has taken the Ctrl-C to the program's exit (the
// goal is 100 ms); paste_to_exit_ms from the start of the paste.
void BM_InterruptDuringPaste(benchmark::State& state)
{
    for (auto _ : state) {
        PtyProgram p(steady_bench);
        p.drain(std::chrono::milliseconds(1500));
        std::string paste(100'000, 'x');
        paste += '\x03';
        std::atomic<clock_type::time_point> sent{};
        auto t0 = clock_type::now();
        std::thread writer([&] {
            p.send(paste);
            sent = clock_type::now();
        });
        int status = p.wait_exit(std::chrono::seconds(60));
        auto t_exit = clock_type::now();
        writer.join();
        double ctrl_c = std::chrono::duration<double, std::milli>(t_exit - sent.load()).count();
        state.SetIterationTime(ctrl_c / 1000.0);
        state.counters["ctrl_c_ms"] = ctrl_c;
        state.counters["paste_to_exit_ms"] = std::chrono::duration<double, std::milli>(t_exit - t0).count();
        state.counters["exit_status"] = status;
    }
}
BENCHMARK(BM_InterruptDuringPaste)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A signal at an arbitrary moment of the polling (a bus wait, the pause of
// a read, the keyboard look), to the program's exit: the bound is 100 ms
// wherever it waits. Twelve moments spread over a few passes.
void BM_SignalToExit(benchmark::State& state)
{
    const int sig = static_cast<int>(state.range(0));
    for (auto _ : state) {
        double sum = 0, worst = 0;
        const int trials = 12;
        for (int i = 0; i < trials; ++i) {
            PtyProgram p(steady_bench);
            p.drain(std::chrono::milliseconds(700 + 37 * i));
            auto t0 = clock_type::now();
            p.signal(sig);
            int status = p.wait_exit(std::chrono::seconds(10));
            double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
            if (status != 128 + sig)
                state.SkipWithError("the program did not end with 128 + the signal");
            sum += ms;
            worst = std::max(worst, ms);
        }
        state.SetIterationTime(sum / 1000.0);
        state.counters["mean_ms"] = sum / trials;
        state.counters["worst_ms"] = worst;
    }
}
BENCHMARK(BM_SignalToExit)->Arg(SIGINT)->Arg(SIGTERM)->Arg(SIGHUP)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
