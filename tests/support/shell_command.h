#pragma once
// Runs a command line through the shell to its end and keeps what it wrote
// to standard output (a command that wants standard error too says 2>&1).

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace qv::test {

struct ShellResult {
    int status = -1;   // exit status, or -1 when it did not exit
    std::string out;
};

inline ShellResult run_shell(const std::string& command)
{
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("popen failed: " + command);
    ShellResult r;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0)
        r.out.append(buffer.data(), n);
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

}  // namespace qv::test
