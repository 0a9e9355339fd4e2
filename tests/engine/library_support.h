// Shared fixture of the library tests: a fresh directory, a report-collecting sink, and
// library file images built byte by byte.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/collection.h"
#include "common/messages.h"
#include "engine/library.h"
#include "support/capture_sink.h"
#include "support/tempdir.h"

namespace libtest {

// Entries are kept as their texts.
class LineSink : public vxtest::LineRecorder {
public:
    int putEntry(const KeywordEntry& entry) override;
};

// The four lines of reportError (code, subject).
std::vector<std::string> reportLines(ErrorCode code, const std::string& subject);

// Little-endian images of the file's pieces, written here independently of the engine.
std::string word(std::uint16_t v);
std::string dword(std::uint32_t v);
std::string specImage(const char* beginMark = "<!--", char on = '~', char off = '#',
                      const char* comment = "No comment");
// A specification with every byte after each text zero.
Specification makeSpec(const char* beginMark = "<!--", char on = '~', char off = '#',
                       const char* comment = "No comment");
std::string headerImage(std::uint16_t keywordCount, std::uint16_t sourceCount,
                        const std::string& spec = specImage(), std::uint16_t damage = 0,
                        const char* magic = "VX", std::uint16_t signature = 0xFF62);
std::string sourceImage(const std::string& name, std::uint16_t time = 0, std::uint16_t date = 0,
                        std::uint32_t size = 0);
std::string recordImage(std::uint16_t sourceIndex, std::uint32_t position, std::uint16_t hash,
                        const std::string& text);

class LibraryTest : public ::testing::Test {
protected:
    // The DOS name of a file of the test directory ("C:\TMP\VXTEST...\NAME"); leaf in upper case.
    std::string dos(const std::string& leaf) const;
    // Its host path (the leaf in lower case, as the platform creates it).
    std::string host(const std::string& leaf) const;
    void put(const std::string& leaf, const std::string& bytes) const;
    std::string bytes(const std::string& leaf) const;
    bool exists(const std::string& leaf) const;

    // Opens a library of the test directory into keywords (number 0 unless given), holding
    // its lock as holding says and reporting to sink.
    std::unique_ptr<Library> open(const std::string& leaf, const Specification* spec = nullptr,
                                  std::uint16_t number = 0);
    // The lock holding of the libraries that open opens: writeBackAtClose when deferred.
    void deferWriteBack(bool deferred) {
        holding = deferred ? LockHolding::writeBackAtClose : LockHolding::lockWhileOpen;
    }
    LockHolding holding = LockHolding::lockWhileOpen;
    // Lines reported since the last call, cleared.
    std::vector<std::string> takeLines();
    // Texts of the entries of one library in collection order.
    std::vector<std::string> texts(std::uint16_t number = 0) const;
    const KeywordEntry* entry(const std::string& text, std::uint16_t number = 0) const;

    vxtest::TempDir dir;
    const std::filesystem::path& root = dir.path();
    LineSink sink;
    Collection keywords{freeKeywordItem, true};
};

}  // namespace libtest
