#pragma once
// A whole file read back as it stands, for a test to compare.

#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

// Empty when there is no such file.
inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qv::test
