// Scanning sources for declaration lines: the block scan, and the pool that scans ahead.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/library.h"

// What find-first looks for when it takes a source's time, date and size: files of any
// attribute, no directories.
inline constexpr std::uint8_t sourceAttributes = 0x27;

// One keyword found on a declaration line: its first character and its length (which
// may be 0 or above 64; the caller rejects those).
struct DeclaredKeyword {
    const char* text;
    std::size_t length;
};

// The next keyword of a declaration line under spec. Start with at = nullptr; each call
// moves at past the keyword it returns. False when the line declares nothing more.
bool nextDeclaredKeyword(const Specification& spec, const char* line, const char*& at,
                         DeclaredKeyword& found);

// What the scan of one source found, in the order met. Made without the file manager and
// without a report, so that it can be made on any thread; scanSource links and reports it.
struct SourceScan {
    bool opened = false;        // the file could be opened; then time, date and size hold
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
    struct Keyword {
        std::int32_t position;    // offset of the line (the 256-character piece) declaring it
        std::uint32_t length;     // 0 or above 64: reported, not linked
        std::uint32_t textAt;     // in texts: the keyword, or for a report the line from it on
                                  // and a NUL
        std::uint32_t textLength;
        std::uint32_t lineNumber; // counting pieces; taken for a report only, else 0
    };
    std::vector<Keyword> keywords;
    std::string texts;
    // The first keyword that could be linked whose text an earlier one of the scan has (the
    // duplicate test of linking it fails); keywords.size() when there is none.
    std::size_t firstDuplicate = 0;
};

// Scans the file at hostPath (dosResolve's form) as the text-line reader would read it:
// lines of at most 256 characters, longer ones in pieces, CR LF or LF ends, the data ending
// at a Ctrl-Z, no piece read that starts at or after the size the file had when opened.
// buffer is the caller's, kept from one source to the next. False without memory.
bool scanFile(const Specification& spec, const std::string& hostPath, SourceScan& out,
              std::vector<char>& buffer);

// Scans named sources ahead on a pool of threads, one per processor, for a library's
// scanSource to take in any order, each scan once. Names are resolved here, once each.
class ScanAhead {
public:
    ScanAhead(const Specification& spec, const std::vector<std::string>& names);
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // Moves the scan made for name (exactly as given) under spec's marking into out,
    // waiting for it; false when there is none to take.
    bool take(const char* name, const Specification& spec, SourceScan& out);

private:
    struct Item {
        std::string host;
        bool resolved = false;
        bool done = false;
        bool scanned = false;  // false: no memory for it; the caller scans again
        bool taken = false;
        SourceScan scan;
    };
    void work();

    Specification spec_;
    std::vector<Item> items_;
    std::unordered_multimap<std::string, std::size_t> byName_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::thread> threads_;
};

// Lets library's scans take what ahead made while the object lives.
class ScanAheadScope {
public:
    ScanAheadScope(Library& library, const std::vector<std::string>& names);
    ~ScanAheadScope();
    ScanAheadScope(const ScanAheadScope&) = delete;
    ScanAheadScope& operator=(const ScanAheadScope&) = delete;

private:
    Library& library_;
    ScanAhead ahead_;
    ScanAhead* previous_;
};
