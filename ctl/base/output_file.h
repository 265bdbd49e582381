#pragma once
// A file the user names for a command's output (plot -o, log -o), written
// as `cat > NAME` would write it: "-", or the file standard output already
// is, is standard output; a pipe or a character device is written as it
// is; a regular file, or none yet, is written where the name's symbolic
// links lead. Refused: a link or a regular file of another user's (a link
// of root's, such as /dev/stdout, is the system's), a file the same run
// reads or writes, and anything else (a directory, a block device).

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "machine/result.h"
#include "machine/same_file.h"

namespace qv::ctl {

struct OutputTarget {
    enum class Kind { standard_output, stream, file } kind = Kind::standard_output;
    std::string path;                     // stream: the name given; file: where its links lead
    std::optional<struct stat> existing;  // file: the one there now
};

// What `name` is as an output; a refusal says why in a few words, for
// "cannot write ...: NAME: why".
Result<OutputTarget> output_target(const std::string& name, const std::vector<NamedFile>& others = {});

// An output written whole: standard output or a stream as it is, a regular
// file through a temporary file beside it that takes the old file's mode
// (and group) and is renamed over it at `finish`, so that a reader sees the
// old file or the new one, never half of one. Nothing is made anywhere
// else, and the temporary file goes again on any failure.
class WholeOutput {
public:
    static Result<WholeOutput> open(const OutputTarget& target);
    WholeOutput(WholeOutput&& other) noexcept;
    WholeOutput& operator=(WholeOutput&&) = delete;
    ~WholeOutput();

    int fd() const { return fd_; }
    // Writes everything, or fails with errno set.
    bool write(std::string_view text);
    // Puts the file in place; an error with errno's text.
    Status finish();
    // Leaves the old file as it was.
    void discard();

private:
    WholeOutput(int fd, std::string temp, std::string path) : fd_(fd), temp_(std::move(temp)), path_(std::move(path)) {}
    int fd_ = -1;
    std::string temp_;   // empty: written in place
    std::string path_;
};

}  // namespace qv::ctl
