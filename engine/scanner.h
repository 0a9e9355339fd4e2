// Scanning a source for declaration lines: the keywords it declares, with their offsets, and
// what the scan or the reader will drop or the viewer show garbled (the findings); the block
// scan, and the pool that scans ahead. engine/links.h links what a scan finds into a library.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/records.h"
#include "platform/text/cp866.h"

class MessageSink;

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
// The same for keywords enclosed in delimiter, with at already past the mark.
bool nextMarkedKeyword(char delimiter, const char*& at, DeclaredKeyword& found);

// What a scan can tell about a source that the scan itself or the reader will drop, or the
// viewer will show garbled. The scan links and refuses exactly as it does without them.
enum class ScanFindingKind : std::uint8_t {
    keywordsPastPiece,  // a declaration line's keywords go on past its first 256 characters
    closingPastPiece,   // a closing line's names go on past the 255 characters the reader takes
    strayMark,          // a description's text holds a mark character the viewer takes for one
};

struct ScanFinding {
    ScanFindingKind kind;
    std::uint32_t line;      // from 1, as an editor counts them (not in pieces)
    std::uint32_t column;    // from 1, in bytes: the first keyword dropped, or the character
    std::int32_t position;   // offset of the line in the source
    char character = 0;      // strayMark: the mark character
    std::string keyword;     // strayMark: the keyword the description is declared for
};

// The viewer's marks that the texts are checked against: its Char and RefChar as they stand
// without a project or setup file.
struct ScanChecks {
    char mark = '@';
    char reference = '$';
};

// The pieces the text stream returns to the scan, and to the reader.
inline constexpr std::uint32_t scanPieceSize = 256;
inline constexpr std::uint32_t readerPieceSize = 255;

// Report texts, one line each: the source, its line, and for the first two the number of
// characters that count.
inline constexpr const char* textKeywordsPastPiece =
    "%s, строка %u: ключевые слова после %u-го символа пропущены"_866;
inline constexpr const char* textClosingPastPiece =
    "%s, строка %u: метки конца после %u-го символа не будут найдены"_866;
// The source, its line, the character and the keyword of the description.
inline constexpr const char* textStrayMark =
    "%s, строка %u: знак %c в описании %s будет принят за метку"_866;

// Puts the report line of a finding of the source name to messages.
void reportFinding(MessageSink& messages, const char* name, const ScanFinding& finding);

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
    // Only when the scan was asked for them; in the order of their lines.
    std::vector<ScanFinding> findings;
};

// What the scans of one caller (one thread) reuse from one source to the next: the read
// buffer, the table of keyword texts, and the room the last scan needed, so that a scan's
// vectors grow once or not at all.
struct ScanRoom {
    std::vector<char> buffer;
    std::vector<std::uint32_t> slots;
    std::size_t keywords = 0, texts = 0;
};

// Scans the file at hostPath (dosResolve's form) as the text-line reader would read it:
// lines of at most 256 characters, longer ones in pieces, CR LF or LF ends, the data ending
// at a Ctrl-Z, no piece read that starts at or after the size the file had when opened.
// False without memory. With checks, the findings as well.
bool scanFile(const Specification& spec, const std::string& hostPath, SourceScan& out, ScanRoom& room,
              const ScanChecks* checks = nullptr);
// The same over a text held in memory (a document an editor has open): opened, with its
// size, and time and date 0.
bool scanText(const Specification& spec, std::string_view text, SourceScan& out,
              const ScanChecks* checks = nullptr);

// Scans named sources ahead on a pool of threads, one per processor, for a library's
// scanSource to take in any order, each scan once. Each name is resolved once.
class ScanAhead {
public:
    // checks: what every scan is made with (none when null).
    ScanAhead(const Specification& spec, const std::vector<std::string>& names,
              const ScanChecks* checks = nullptr);
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // Moves the scan made for name (exactly as given) under spec's marking, with findings
    // exactly when withFindings, into out, waiting for it; false when there is none to take.
    bool take(const char* name, const Specification& spec, SourceScan& out, bool withFindings = false);

private:
    struct Item {
        std::string name;  // to be resolved by the scanning thread
        std::string host;
        bool resolved = false;
        bool done = false;
        bool scanned = false;  // false: no memory for it; the caller scans again
        bool taken = false;
        SourceScan scan;
    };
    void run(std::size_t slot);  // starts the threads below slot in the tree, then works
    void work();

    Specification spec_;
    bool withChecks_ = false;
    ScanChecks checks_;
    std::vector<Item> items_;
    std::unordered_multimap<std::string, std::size_t> byName_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::thread> threads_;
};
