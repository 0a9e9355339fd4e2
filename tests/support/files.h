// Whole files written and read back as bytes, for tests that set up and inspect real files.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace vxtest {

// Replaces the file with exactly these bytes; the directory must exist.
inline void writeFile(const std::filesystem::path& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The same, making the directories on the way first.
inline void writeFileWithDirs(const std::filesystem::path& name, std::string_view bytes) {
    std::filesystem::create_directories(name.parent_path());
    writeFile(name, bytes);
}

// Every byte of the file; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vxtest
