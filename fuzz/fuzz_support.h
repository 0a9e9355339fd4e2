// What the fuzz targets share: sinks that drop every line, and the input put into a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/messages.h"
#include "engine/library.h"

namespace fuzzsupport {

// Drops every line, stopping the process on a line longer than a message can be; an index
// entry goes on only with a text of 1 to 64 bytes.
class CheckingSink : public MessageSink {
public:
    int putLine(const char* text) override { return std::strlen(text) <= 255 ? 1 : (std::abort(), 0); }
    int putEntry(const KeywordEntry& entry) override { return entry.length >= 1 && entry.length <= 64; }
    int show() override { return 1; }
};

// Drops every line and entry unchecked.
class QuietSink : public MessageSink {
public:
    int putLine(const char*) override { return 1; }
    int putEntry(const KeywordEntry&) override { return 1; }
    int show() override { return 1; }
};

// Replaces the file with exactly the input's bytes.
inline void writeInput(const std::string& file, const std::uint8_t* data, std::size_t size) {
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// Every byte of a file; empty when it cannot be read.
inline std::string contents(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fuzzsupport
