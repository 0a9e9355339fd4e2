// The frame of a vxbuild run: arguments, the usage text, the end of the run and its status.
#pragma once
#include <cstdint>

#include "common/errors.h"

// requestFlags: operations requested and inputs given while the arguments are read.
enum : std::uint16_t {
    doUpdate = 0x0001,     // -u
    doDelete = 0x0002,     // -d
    haveLine = 0x0008,     // -l
    haveColumn = 0x0010,   // -c
    haveWord = 0x0020,     // -k, or -b when the clipboard was read
    haveSources = 0x0040,  // -s in either form
    doListing = 0x0080,    // -o
    doInfo = 0x0100,       // -i
    doRefresh = 0x0200,    // -r
    toFile = 0x0400,       // -f after standard output was redirected
    doMerge = 0x0800,      // -p
};

extern std::uint16_t requestFlags;
// The run's 16-bit status; the process exits with its low byte.
extern std::int16_t runStatus;

// An empty line and the credit line: the start of the usage text, and what -i with -f and
// -p print first.
extern const char* const builderBanner;

// Writes the usage text straight to standard output (not through the sink).
void printUsage(const char* programPath);

// The command-line arguments not read yet.
class Arguments {
public:
    Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool atEnd() const { return next_ >= argc_; }
    // The next argument, consumed; null when none is left.
    char* take() { return atEnd() ? nullptr : argv_[next_++]; }
    const char* programPath() const { return argv_[0]; }

private:
    int argc_;
    char** argv_;
    int next_ = 1;
};

// A failure: the error report with code and text, and the end of the run with the code as
// its status. Returns false so that a handler can end the argument loop with it.
bool failRun(ErrorCode code, const char* text);

// One whole run; returns the process exit status.
int runBuilder(int argc, char** argv);
