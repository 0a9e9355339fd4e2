// Running vxbuild as a process in a fresh directory and comparing its bytes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/tempdir.h"

using vxtest::TempDir;

struct RunResult {
    std::string out;   // standard output, bytes as written
    int status = -1;   // exit status 0..255
};

// Runs vxbuild in cwd with the arguments (no shell interprets them), standard input from
// /dev/null, in a session of its own (no controlling terminal: no bell, no clipboard).
// env holds extra NAME=VALUE settings.
RunResult runVxbuild(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});

// UTF-8 text with LF line ends as vxbuild writes it: CP866 bytes, CR LF.
std::string dosText(std::string_view utf8);
// CP866 bytes from UTF-8, line ends untouched (for file contents).
std::string cp866Bytes(std::string_view utf8);
// Readable form of output bytes for failure messages: UTF-8, CR shown as \r.
std::string readable(std::string_view bytes);

// The usage text as vxbuild prints it, UTF-8 with LF.
std::string usageText();
// The banner lines (an empty line, then the credit line), UTF-8 with LF.
std::string bannerText();

// The error report: an empty line, 20 asterisks, the subject lines (none when empty), the error.
std::string reportText(const std::string& subject, const char* errorUtf8);

// text with every "{D}" replaced by dir (the DOS form of a test directory).
std::string expand(std::string_view text, const std::string& dir);

// Gives a file a local modification time, so that its packed DOS stamp is known:
// time = hour << 11 | minute << 5 | second / 2, date = (year - 1980) << 9 | month << 5 | day.
void setLocalTime(const std::filesystem::path& file, int year, int month, int day, int hour,
                  int minute, int second);
std::uint16_t packedTime(int hour, int minute, int second);
std::uint16_t packedDate(int year, int month, int day);

// The pieces of an expected library file, written independently of the engine.
struct LibSpec {
    std::string beginMark = "<!--";
    char keyWordOn = '~';
    char keyWordOff = '#';
    std::string refComment = "No comment";
};
struct LibSource {
    std::string fileName;  // as stored (full upper-case DOS path)
    std::uint16_t fileTime = 0;
    std::uint16_t fileDate = 0;
    std::int32_t fileSize = 0;
};
struct LibKeyword {
    std::uint16_t sourceIndex;
    std::int32_t position;
    std::string text;
};
// Header, source table and keyword records in the given order.
std::string libraryImage(const LibSpec& spec, const std::vector<LibSource>& sources,
                         const std::vector<LibKeyword>& keywords, std::uint16_t damage = 0);
// Rotating xor of the sign-extended bytes.
std::uint16_t expectedNameHash(const std::string& name);

// gtest assertion helper: compares output bytes and shows both sides readably.
#define EXPECT_OUTPUT(actual, expected)                                                     \
    EXPECT_TRUE((actual) == (expected)) << "--- expected ---\n"                             \
                                        << readable(expected) << "--- actual ---\n"         \
                                        << readable(actual)
