#pragma once
// What a test of the files the companion writes needs: the program run as
// root and as a normal user (nobody, when the tests run as root; the user
// the tests run as otherwise), a private directory that user owns, another
// user's files and links, and the kind of file a name leads to.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "ctl/ctl_process.h"
#include "support/temp_path.h"

namespace qv::test {

enum class Who { root, user };

inline std::string who_name(Who w)
{
    return w == Who::root ? "AsRoot" : "AsUser";
}

inline constexpr uid_t nobody = 65534;

// The program as `who`, with a directory of its own; empty `skip` when it can run.
struct RunAs {
    explicit RunAs(Who who)
    {
        const bool root = ::geteuid() == 0;
        if (who == Who::root && !root) {
            skip = "needs root: the tests run as a normal user, who cannot act as root";
            return;
        }
        if (who == Who::user && root)
            launch.user = nobody;
        uid = launch.user.value_or(::geteuid());
        gid = launch.user ? nobody : ::getegid();
        give(dir.dir());
        if (launch.user && run_ctl({"--version"}, {}, launch).status >= 126)
            skip = "nobody cannot run the built qv7734ctl: a folder on its path is closed to other users";
    }

    // Another user's, whose files and links may be made here: root can make them.
    std::optional<uid_t> stranger() const
    {
        if (::geteuid() != 0)
            return std::nullopt;
        return uid == 0 ? nobody : 1;
    }

    // A link to `to`, or a file holding `text`, that another user made here.
    std::string strangers_link(const std::string& name, const std::string& to) const
    {
        const std::string path = dir.dir() + "/" + name;
        if (::symlink(to.c_str(), path.c_str()) != 0 || ::lchown(path.c_str(), *stranger(), *stranger()) != 0)
            throw std::runtime_error("cannot make another user's link " + path);
        return path;
    }
    std::string strangers_file(const std::string& name, const std::string& text) const
    {
        const std::string path = dir.dir() + "/" + name;
        std::ofstream(path) << text;
        if (::chown(path.c_str(), *stranger(), *stranger()) != 0)
            throw std::runtime_error("cannot make another user's file " + path);
        return path;
    }

    // `path` (a link itself, not its target) made the runner's.
    void give(const std::string& path) const
    {
        if (::geteuid() == 0 && ::lchown(path.c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot give " + path + " to the user");
    }

    // A file of the runner's holding `text`, with `mode`.
    std::string file(const std::string& name, const std::string& text, mode_t mode = 0644) const
    {
        const std::string path = dir.dir() + "/" + name;
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        give(path);
        return path;
    }

    std::string skip;
    Launch launch;
    uid_t uid = 0;
    gid_t gid = 0;
    TempPath dir{"x"};
};

// "link", "fifo", "char", "file", "dir", "none".
inline std::string kind_of(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "none";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISCHR(st.st_mode))
        return "char";
    if (S_ISDIR(st.st_mode))
        return "dir";
    return S_ISREG(st.st_mode) ? "file" : "other";
}

inline mode_t mode_of(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every name under `dir`, relative to it.
inline std::set<std::string> names_under(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.insert(e.path().lexically_relative(dir).string());
    return names;
}

}  // namespace qv::test
