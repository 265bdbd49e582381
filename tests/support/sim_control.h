#pragma once
// Commands to the simulated bench's control pipe, written as a script
// writes them: the pipe opened without waiting, the text in one write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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

}  // namespace qv::test
