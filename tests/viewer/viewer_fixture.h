// Shared pieces of the viewer core tests: a fresh directory, a line sink, file images, a library.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/messages.h"

class LibrarySet;
class ViewerApp;

namespace viewertest {

// A fresh directory under /tmp, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& leaf) const;  // host path, usable as a DOS name
    void write(const std::string& leaf, const std::string& bytes) const;
    std::string read(const std::string& leaf) const;
    bool exists(const std::string& leaf) const;

    std::filesystem::path root;
};

class LineSink : public MessageSink {
public:
    int putLine(const char* text) override;
    int putEntry(const KeywordEntry& entry) override;
    int show() override { return 1; }
    bool holds(const std::string& text) const;
    std::vector<std::string> lines;
};

// Little-endian pieces of a project file, built independently of the code under test.
std::string le16(std::uint16_t v);
std::string le32(std::uint32_t v);
std::string record(std::uint16_t tag, std::uint16_t id, const std::string& data);
std::string section(std::uint16_t tag, const std::string& records);
std::string projectHeader(std::uint16_t bufferSize, std::uint16_t version);

// Keywords ALPHA (references BETA and, through a reference part, GAMMA), BETA and GAMMA.
std::string sampleSource();
// Builds a library of the directory over one source; returns the library's name.
std::string makeLibrary(const TempDir& dir, const std::string& leaf, const std::string& sourceLeaf,
                        const std::string& source);

// Settings, colours, delimiters, keys and a headless 25 x 80 screen as at start.
void resetViewerState();

// A headless viewer: a set and its application object, with a line sink installed until the
// viewer exists (the application is the sink only where a test makes it one).
struct ViewerFixture {
    ViewerFixture();
    ~ViewerFixture();
    void makeViewer();

    LineSink sink;
    MessageSink* saved = nullptr;
    LibrarySet* set = nullptr;
    ViewerApp* app = nullptr;
};

}  // namespace viewertest
