#pragma once
// Runs the built qv7734ctl as a process, the way a script does: a clean
// environment, standard output and standard error as pipes, the exit status.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

using Env = std::map<std::string, std::string>;

struct Ran {
    int status = -1;          // exit status, or 128 + signal
    int signal = 0;           // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// How the program is started, besides its arguments and environment.
struct Launch {
    std::optional<uid_t> user;                       // as this user and its group (the test runs as root)
    std::optional<unsigned long> file_size_limit;    // in bytes, as `ulimit -f` sets it
    // Standard output a pipe whose reader was gone before the program
    // started (`head` that has had enough).
    bool closed_stdout = false;
};

// Runs qv7734ctl with `args` and `env` (PATH and LANG are added) to its end.
Ran run_ctl(const std::vector<std::string>& args, const Env& env = {}, const Launch& launch = {});


// A qv7734ctl that runs while the test reads its output line by line.
class CtlProcess {
public:
    CtlProcess(const std::vector<std::string>& args, const Env& env, const Launch& launch = {});
    ~CtlProcess();
    CtlProcess(const CtlProcess&) = delete;
    CtlProcess& operator=(const CtlProcess&) = delete;

    // The next line of standard output, without its newline; nothing when
    // the output ended or `timeout` passed.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything the program wrote, once it has ended.
    Ran wait();
    // Stops reading standard output, as a reader that has had enough does.
    void close_output();
    void signal(int sig);
    pid_t pid() const { return pid_; }
    // The process state letter of /proc/PID/stat ('R', 'S', ...).
    char state() const;
    // Waits until the program sleeps: for every command the first sleep is
    // the pause after its register write (or, for convert, its wait for
    // DONE), so a test can act inside it.
    bool wait_for_sleep(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the program catches `sig` (its handler is installed), so
    // that a signal sent next reaches the program's own handling.
    bool wait_for_handler(int sig, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_buffer_;
    std::string out_all_;
    bool done_ = false;
    std::optional<Ran> result_;
};

}  // namespace qv::test
