/*
 * Decides whether two path names lead to one file, even before that file exists. same_file turns
 * each name into a key and compares the keys; key_of asks stat first and falls back on
 * follow_links for a name with nothing behind it.
 */
#include "machine/same_file.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace qv {
namespace {

// The kernel's own limit on the links followed for one name.
constexpr int max_links = 40;

std::string directory_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_name(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file by what names it: its device and inode, or, while it does not
// exist, its directory's and its name.
struct Key {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
    bool operator==(const Key&) const = default;
};

std::optional<Key> key_of(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a symbolic link and a hard link both give the inode of the file
    // itself.
    if (::stat(path.c_str(), &st) == 0)
        return Key{true, st.st_dev, st.st_ino, ""};
    const std::optional<std::string> target = follow_links(path);
    // A missing file is known by its directory's inode and its last name, so "./log" and "log" get
    // equal keys. Without that directory there is no key, and the name then matches nothing.
    if (!target || ::stat(directory_of(*target).c_str(), &st) != 0)
        return std::nullopt;
    return Key{false, st.st_dev, st.st_ino, last_name(*target)};
}

}  // namespace

std::optional<std::string> follow_links(const std::string& path,
                                        const std::function<bool(const std::string& link, const struct stat& st)>& accept)
{
    std::string at = path;
    // Forty links may be followed; the last pass only checks that the fortieth led to something
    // that is no link.
    for (int hops = 0; hops <= max_links; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        if (accept && !accept(at, st))
            return std::nullopt;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        // A target that fills the buffer may have been cut short, so it is not followed.
        if (n <= 0 || static_cast<size_t>(n) >= target.size())
            return at;
        const std::string to(target.data(), static_cast<size_t>(n));
        // A relative target counts from the link's own directory: "/a/log" pointing to "../b/log"
        // becomes "/a/../b/log".
        at = to.front() == '/' ? to : directory_of(at) + "/" + to;
    }
    return std::nullopt;
}

bool same_file(const std::string& a, const std::string& b)
{
    const std::optional<Key> ka = key_of(a), kb = key_of(b);
    return ka && kb && *ka == *kb;
}

const NamedFile* same_file_as(const std::string& path, const std::vector<NamedFile>& files)
{
    for (const NamedFile& f : files)
        if (!f.path.empty() && same_file(path, f.path))
            return &f;
    return nullptr;
}

}  // namespace qv
