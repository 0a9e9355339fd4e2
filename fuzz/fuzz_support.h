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
#include <string_view>
#include <system_error>
#include <vector>

#include "common/messages.h"
#include "engine/library.h"
#include "platform/files/dosfs.h"

namespace fuzzsupport {

// Drops every line, stopping the process on a line longer than a message can be (a message
// is cut at 255 characters, but the name of a file it carries is whole, as long as the host
// allows); an index entry goes on only with a text of 1 to 64 bytes.
class CheckingSink : public MessageSink {
public:
    int putLine(const char* text) override { return std::strlen(text) <= 255 + 4096 ? 1 : (std::abort(), 0); }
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

// Makes a name stay inside the current directory: every '/', '\\' and ':' becomes '_', and so
// does the second dot of "..". A leading '/' is an option switch on the command line, but '-'
// serves the same parsing, and a value after it could still be an absolute name.
inline void confine(std::string& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        char& c = name[i];
        if (c == '/' || c == '\\' || c == ':' || (c == '.' && i > 0 && name[i - 1] == '.')) c = '_';
    }
}

// The input as command-line words, each ended by a NUL or a line feed (a last one by the end
// of the input), every word confined. At most maxWords: a run takes its arguments one by one,
// so more of them only make an input slower, not different.
inline std::vector<std::string> confinedWords(const std::uint8_t* data, std::size_t size,
                                              std::size_t maxWords = 256) {
    std::vector<std::string> words;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty() && words.size() < maxWords) {
        std::size_t end = rest.find_first_of(std::string_view("\0\n", 2));
        words.emplace_back(rest.substr(0, end));
        confine(words.back());
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return words;
}

// argv for words: the program name first, a null pointer last. Pointers into words.
inline std::vector<char*> argumentVector(const char* program, std::vector<std::string>& words) {
    static std::string name;
    name = program;
    std::vector<char*> argv{name.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// A directory of the target's own, made by mkdtemp below /tmp, current from construction to
// exit and removed then. PATH is emptied, so that no name is found (and then written) in a
// directory of the machine, and standard input and output go to /dev/null, so that a run
// neither waits for input nor floods the fuzzer's output.
class Workspace {
public:
    explicit Workspace(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = std::filesystem::canonical(pattern);
        std::filesystem::current_path(root_);
        if (::setenv("PATH", "", 1) != 0) std::abort();
        if (!std::freopen("/dev/null", "r", stdin)) std::abort();
        discardOutput();
    }
    ~Workspace() {
        std::error_code ec;
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(root_, ec);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The DOS form of a file of the directory.
    std::string dos(const char* leaf) const { return dosFormOf((root_ / leaf).string()); }
    void write(const char* leaf, std::string_view bytes) const {
        writeInput((root_ / leaf).string(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        dosForgetListings();
    }
    // Removes everything a run left, so that every input starts from the same directory.
    void clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(root_)) std::filesystem::remove_all(entry.path());
        dosForgetListings();
    }
    // A run must leave the directory current.
    void checkCurrent() const {
        std::error_code ec;
        if (std::filesystem::current_path(ec) != root_) std::abort();
    }

    // Standard output to /dev/null (the same descriptor 1: freopen keeps it).
    static void discardOutput() {
        if (!std::freopen("/dev/null", "w", stdout) || !outputDiscarded()) std::abort();
    }
    static bool outputDiscarded() {
        std::error_code ec;
        return std::filesystem::read_symlink("/proc/self/fd/1", ec) == "/dev/null";
    }

private:

    std::filesystem::path root_;
};

}  // namespace fuzzsupport
