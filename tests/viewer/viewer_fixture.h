// Shared pieces of the viewer core tests: a line sink, file images, a library.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/messages.h"
#include "support/capture_sink.h"
#include "support/tempdir.h"

class LibrarySet;
class ViewerApp;

namespace viewertest {

using vxtest::TempDir;

// Entries are kept as their texts; holds finds a text inside any line.
class LineSink : public vxtest::LineRecorder {
public:
    int putEntry(const KeywordEntry& entry) override;
    bool holds(const std::string& text) const;
};

// Little-endian pieces of a project file, built independently of the code under test.
std::string le16(std::uint16_t v);
std::string le32(std::uint32_t v);
std::string record(std::uint16_t tag, std::uint16_t id, const std::string& data);
std::string section(std::uint16_t tag, const std::string& records);
std::string projectHeader(std::uint16_t bufferSize, std::uint16_t version);
// The data of the first record of an id in the section of a tag, read from a project file's
// bytes in the same way; "?" when there is none or the file does not hold together.
std::string projectRecord(const std::string& file, std::uint16_t tag, std::uint16_t id);
// Four signed words of a rectangle record as "a,b,c,d" in their stored order; "?" otherwise.
std::string rectWords(const std::string& data);

// Keywords ALPHA (references BETA and, through a reference part, GAMMA), BETA and GAMMA.
std::string sampleSource();
// Builds a library of the directory over one source; returns the library's name.
std::string makeLibrary(const TempDir& dir, const std::string& leaf, const std::string& sourceLeaf,
                        const std::string& source);

// A headless viewer: a set and its application object; the set reports to the line sink
// (to the application only where a test makes it so).
struct ViewerFixture {
    ViewerFixture();
    ~ViewerFixture();
    void makeViewer();

    LineSink sink;
    LibrarySet* set = nullptr;
    ViewerApp* app = nullptr;
};

}  // namespace viewertest
