#pragma once
// Names that lead to no regular file of the user's, for a program that
// must refuse to write through them: a symbolic link to a file worth
// keeping, and a named pipe nobody reads, in a fresh directory.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "support/temp_path.h"

namespace qv::test {

struct UnsafePaths {
    UnsafePaths()
    {
        std::ofstream(precious) << "keep me";
        if (::symlink(precious.c_str(), link.c_str()) != 0 || ::mkfifo(fifo.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make the link and the pipe in " + dir.dir());
    }

    TempPath dir{"x"};
    const std::string precious = dir.dir() + "/precious";   // holds "keep me"
    const std::string link = dir.dir() + "/link.vcd";       // to precious
    const std::string fifo = dir.dir() + "/fifo.vcd";
};

}  // namespace qv::test
