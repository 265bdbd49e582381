#pragma once
// Commands to the simulated bench's control pipe, written as a script
// writes them: the pipe opened without waiting, the text in one write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace qv::test {

// Fails the test when nothing holds the pipe open to read it.
inline void write_to_pipe(const std::string& pipe, const std::string& text)
{
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "the program does not hold " << pipe << " open";
    const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
    ASSERT_EQ(written, static_cast<ssize_t>(text.size()));
}

inline void send_command(const std::string& pipe, const std::string& line)
{
    write_to_pipe(pipe, line + "\n");
}

// Sends a command and waits until the program has read it: a command is
// carried out as soon as it is read, so what the test does next (a key
// typed) comes after it, however late the program got round to the pipe.
inline void send_command_taken(const std::string& pipe, const std::string& line,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "the program does not hold " << pipe << " open";
    const std::string text = line + "\n";
    const ssize_t written = ::write(fd, text.data(), text.size());
    int unread = 0;
    for (const auto give_up = std::chrono::steady_clock::now() + timeout;
         ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < give_up;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::close(fd);
    ASSERT_EQ(written, static_cast<ssize_t>(text.size()));
    ASSERT_EQ(unread, 0) << "the program did not read '" << line << "' from " << pipe;
}

}  // namespace qv::test
