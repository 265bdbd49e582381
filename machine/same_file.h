#pragma once
// Names that lead to one file. A program that writes several files (a
// log, a trace, the bench's state) must not write two of them into one,
// however the names are spelt: through a link, a hard link, "./" or "..".

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// A file of a run, and what names it ("QV7734_TRACE", "the log").
struct NamedFile {
    std::string path;
    std::string what;
};

// Where `path` leads once the symbolic links of its last name are
// followed: the last link's target, which need not exist yet; `path`
// itself when it is no link. `accept` sees each link on the way and may
// stop there (nothing is given back then), as may a loop of links.
std::optional<std::string> follow_links(const std::string& path,
                                        const std::function<bool(const std::string& link, const struct stat& st)>& accept = {});

// Whether `a` and `b` name one file: by device and inode where both exist,
// otherwise by the directory they lead into and the name in it.
bool same_file(const std::string& a, const std::string& b);

// The first of `files` that `path` names too; nothing when none is.
const NamedFile* same_file_as(const std::string& path, const std::vector<NamedFile>& files);

}  // namespace qv
