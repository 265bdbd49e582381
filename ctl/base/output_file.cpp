/*
 * Works out where a named output goes, then writes it so that a regular file changes only at the
 * end. output_target sorts the name into a kind, open turns that into a descriptor, and write
 * fills it until finish or discard settles the outcome. A caller must call finish to keep a
 * regular file, because destruction alone discards it. An fd_ of -1 marks an object that is
 * settled or moved from.
 */
#include "ctl/base/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace qv::ctl {
namespace {

// Inode numbers are unique only within one device, so both must match.
bool same_inode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string directory_of(const std::string& path)
{
    // "out.svg" gives ".", "/out.svg" gives "/", and "a/out.svg" gives "a".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Result<OutputTarget> output_target(const std::string& name, const std::vector<NamedFile>& others)
{
    if (name == "-")
        return OutputTarget{};
    if (name.empty())
        return Error{std::strerror(ENOENT)};
    if (const NamedFile* other = same_file_as(name, others))
        return Error{"the same file as " + other->what};
    struct stat there {};
    const bool exists = ::stat(name.c_str(), &there) == 0;
    // Kept now, because the calls below may overwrite errno before it is examined.
    const int stat_error = errno;
    struct stat out {};
    // With output redirected to this same file, a rename would put a new file under the name while
    // standard output still wrote to the old one.
    if (exists && ::fstat(STDOUT_FILENO, &out) == 0 && same_inode(there, out))
        return OutputTarget{};
    // A link planted by another user leads where that user chose.
    bool theirs = false;
    const std::optional<std::string> target = follow_links(name, [&](const std::string&, const struct stat& st) {
        theirs = st.st_uid != ::geteuid() && st.st_uid != 0;
        return !theirs;
    });
    // Tested before the missing target, so that a refused link is not reported as a loop of links.
    if (theirs)
        return Error{"the symbolic link belongs to another user"};
    if (!target)
        return Error{std::strerror(ELOOP)};
    if (!exists) {
        if (stat_error != ENOENT)
            return Error{std::strerror(stat_error)};
        // ENOENT also covers a link whose target is missing; the file is then made where the link
        // leads.
        return OutputTarget{OutputTarget::Kind::file, *target, std::nullopt};
    }
    if (S_ISFIFO(there.st_mode) || S_ISCHR(there.st_mode))
        return OutputTarget{OutputTarget::Kind::stream, name, there};
    if (S_ISDIR(there.st_mode))
        return Error{std::strerror(EISDIR)};
    if (!S_ISREG(there.st_mode))
        return Error{"not a regular file, a pipe or a character device"};
    // Stricter than for links: a regular file of root's is refused too, unless root runs the
    // program.
    if (there.st_uid != ::geteuid())
        return Error{"the file belongs to another user"};
    return OutputTarget{OutputTarget::Kind::file, *target, there};
}

Result<WholeOutput> WholeOutput::open(const OutputTarget& target)
{
    switch (target.kind) {
    case OutputTarget::Kind::standard_output:
        return WholeOutput(STDOUT_FILENO, "", "");
    case OutputTarget::Kind::stream: {
        // Without O_NONBLOCK, opening a FIFO waits here until it has a reader.
        const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return Error{std::strerror(errno)};
        return WholeOutput(fd, "", target.path);
    }
    case OutputTarget::Kind::file:
        break;
    }
    // Hidden beside the file it replaces, and never one that stands there.
    const std::string dir = directory_of(target.path);
    const std::string base = target.path.substr(target.path.find_last_of('/') + 1);
    const auto seed = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned long attempt = 0; attempt < 100; ++attempt) {
        // Staying in the same directory keeps the later rename within one file system. Each retry
        // moves the number by 7919, so 999999 is followed by 7918.
        const std::string temp =
            dir + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string((seed + attempt * 7919) % 1000000);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return Error{std::strerror(errno)};
        if (target.existing) {
            // The old file's permissions, and its group where ours may give it.
            const struct stat& old = *target.existing;
            // The umask trimmed the mode given to open; fchmod sets the old bits exactly.
            if (::fchmod(fd, old.st_mode & 07777) != 0) {
                const int err = errno;
                ::close(fd);
                ::unlink(temp.c_str());
                return Error{std::strerror(err)};
            }
            struct stat now {};
            if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0)
                ::fchmod(fd, old.st_mode & 07777);   // a change of group clears set-group-ID
        }
        return WholeOutput(fd, temp, target.path);
    }
    return Error{std::strerror(EEXIST)};
}

// The source is left with -1, so its destructor neither closes the descriptor nor removes the
// temporary file.
WholeOutput::WholeOutput(WholeOutput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), temp_(std::move(other.temp_)), path_(std::move(other.path_))
{
}

WholeOutput::~WholeOutput()
{
    discard();
}

bool WholeOutput::write(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part of the text; the loop goes on with the rest.
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

Status WholeOutput::finish()
{
    if (fd_ < 0)
        return {};
    // Cleared before closing, so that the destructor cannot close the descriptor again.
    const int fd = std::exchange(fd_, -1);
    if (fd == STDOUT_FILENO)
        return {};
    // close comes first because it can still report a failed write, and then the rename is skipped
    // and the old file stays.
    if (::close(fd) != 0 || (!temp_.empty() && ::rename(temp_.c_str(), path_.c_str()) != 0)) {
        const int err = errno;
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        temp_.clear();
        return Error{std::strerror(err)};
    }
    temp_.clear();
    return {};
}

void WholeOutput::discard()
{
    if (fd_ < 0)
        return;
    if (fd_ != STDOUT_FILENO)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace qv::ctl
