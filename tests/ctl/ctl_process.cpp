#include "ctl/ctl_process.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace qv::test {
namespace {

std::vector<std::string> environment(const Env& env)
{
    Env all{{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
    for (const auto& [k, v] : env)
        all[k] = v;
    std::vector<std::string> list;
    for (const auto& [k, v] : all)
        list.push_back(k + "=" + v);
    return list;
}

std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            return text;
    }
}

int exit_status(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

CtlProcess::CtlProcess(const std::vector<std::string>& args, const Env& env, const Launch& launch)
{
    gid_t group = 0;
    if (launch.user) {
        const passwd* pw = ::getpwuid(*launch.user);
        group = pw ? pw->pw_gid : static_cast<gid_t>(*launch.user);
    }
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (launch.closed_stdout) {
        ::close(out[0]);
        out[0] = -1;
        done_ = true;
    }
    std::vector<std::string> argv_s{QV7734CTL_BINARY};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    const std::vector<std::string> env_s = environment(env);
    std::vector<char*> argv, envp;
    for (const std::string& a : argv_s)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env_s)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (launch.user && (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
                            ::setresuid(*launch.user, *launch.user, *launch.user) != 0))
            ::_exit(126);
        if (launch.file_size_limit) {
            const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
}

CtlProcess::~CtlProcess()
{
    if (!result_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
    }
    if (out_fd_ >= 0)
        ::close(out_fd_);
    if (err_fd_ >= 0)
        ::close(err_fd_);
}

std::optional<std::string> CtlProcess::read_line(std::chrono::milliseconds timeout)
{
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t nl = out_buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = out_buffer_.substr(0, nl);
            out_buffer_.erase(0, nl + 1);
            return line;
        }
        if (done_)
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{out_fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
        if (n > 0) {
            out_buffer_.append(buffer, static_cast<size_t>(n));
            out_all_.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            done_ = true;
        }
    }
}

Ran CtlProcess::wait()
{
    if (result_)
        return *result_;
    Ran ran;
    if (out_fd_ >= 0)
        out_all_ += read_all(out_fd_);
    ran.out = out_all_;
    ran.err = read_all(err_fd_);
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    ran.status = exit_status(raw);
    ran.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    result_ = ran;
    return ran;
}

void CtlProcess::close_output()
{
    if (out_fd_ >= 0)
        ::close(out_fd_);
    out_fd_ = -1;
    done_ = true;
}

void CtlProcess::signal(int sig)
{
    if (!result_)
        ::kill(pid_, sig);
}

char CtlProcess::state() const
{
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // pid (comm) S ...: the state follows the last ')'.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

bool CtlProcess::wait_for_sleep(std::chrono::milliseconds timeout) const
{
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < give_up) {
        if (state() == 'S')
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

bool CtlProcess::wait_for_handler(int sig, std::chrono::milliseconds timeout) const
{
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < give_up) {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("SigCgt:") && (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1) != 0)
                return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

Ran run_ctl(const std::vector<std::string>& args, const Env& env, const Launch& launch)
{
    CtlProcess p(args, env, launch);
    return p.wait();
}


}  // namespace qv::test
