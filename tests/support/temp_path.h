/*
 * Ties a directory's life to an object, so the paths it hands out are good only while that object
 * lives; the named file itself is not created here.
 */
#pragma once
// A path in a fresh private directory that is removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::test {

class TempPath {
public:
    explicit TempPath(const std::string& name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv7734-test-XXXXXX").string();
        // mkdtemp fills in the X's in place, so pattern holds the real name only after this call.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        path_ = (dir_ / name).string();
    }
    ~TempPath()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
    // A copy would remove the same directory a second time.
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;

    const std::string& path() const { return path_; }
    std::string dir() const { return dir_.string(); }

private:
    std::filesystem::path dir_;
    std::string path_;
};

}  // namespace qv::test
