// One reference library: its records, its file format and the operations on its file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "platform/filelock.h"

class Collection;
class RecordFile;
struct ManagedFile;
class ScanAhead;
struct ScanChecks;

// Marking rules of a library's sources; 64 bytes inside the header.
struct Specification {
    char BeginMark[16];   // NUL within 16; at most 15 characters
    char KeyWordON;       // encloses a keyword on a declaration line
    char KeyWordOFF;      // encloses a keyword on a closing line
    char RefComment[46];  // NUL within 46; at most 45 characters
};

inline constexpr std::size_t specificationSize = 64;
inline constexpr std::size_t specMarkingSize = 18;  // BeginMark field and both characters

// "<!--", '~', '#', "No comment", all other bytes zero.
extern const Specification defaultSpecification;

// One source of a library; 88 bytes in the source table.
struct SourceEntry {
    std::uint16_t fileTime;  // DOS packed time at the last scan
    std::uint16_t fileDate;  // DOS packed date at the last scan; 0 = never scanned
    std::int32_t fileSize;   // bytes at the last scan
    char fileName[80];       // NUL-terminated; bytes after the NUL carried along
};

inline constexpr std::size_t sourceEntrySize = 88;

// One link: a keyword declared at a byte offset of one source of one library.
// Made by newKeywordEntry with room for its text only, in blocks shared with other entries:
// only freeKeywordEntry or freeKeywordItem frees it.
class KeywordEntry {
public:
    std::uint16_t libraryNumber;  // memory only
    std::uint16_t sourceIndex;
    std::int32_t position;        // offset of the declaration line in the source
    std::uint16_t nameHash;       // nameHash of the source's fileName
    std::uint8_t length;          // 1..64
    char text[];                  // length characters and a NUL
};

inline constexpr std::size_t keywordRecordFixed = 9;  // record bytes before the text
inline constexpr std::size_t maxKeywordLength = 64;

// An entry holding a copy of text[0..length); null without memory or for a bad length.
KeywordEntry* newKeywordEntry(const char* text, std::size_t length);
void freeKeywordEntry(KeywordEntry* entry);
// Whether this process has made an entry whose text holds a line feed: until it has, no
// listing of keywords needs to look through their texts for one.
bool keywordWithLineFeedMade();
// Deleter shape for an owning collection of entries.
void freeKeywordItem(void* item);

// The first 90 bytes of a library file.
struct LibraryHeader {
    char magic[2];                // "VX"
    std::uint16_t signature;      // 0xFF62
    std::uint16_t version;        // 0x0104 = 1.04
    std::uint16_t keywordCount;
    std::uint16_t sourceCount;
    Specification spec;
    std::uint16_t damage;         // ioDamage | formatDamage
    std::uint8_t reserved[14];
};

inline constexpr std::size_t libraryHeaderSize = 90;
inline constexpr std::uint16_t librarySignature = 0xFF62;
inline constexpr std::uint16_t libraryVersion = 0x0104;
// 744 * 88 still fits the 16-bit offset of a source entry.
inline constexpr std::uint16_t maxSources = 744;
inline constexpr std::uint16_t maxKeywords = 65535;

enum : std::uint16_t {
    ioDamage = 0x0001,      // a seek or write of the file failed
    formatDamage = 0x0002,  // keyword records malformed or not written completely
};

enum : std::uint16_t {
    indexDirty = 0x0001,   // keyword records must be rewritten
    headerDirty = 0x0002,  // header must be written on close
};

// Byte images, little-endian, field by field.
void packSpecification(const Specification& spec, unsigned char out[64]);
void unpackSpecification(const unsigned char in[64], Specification& spec);
void packHeader(const LibraryHeader& header, unsigned char out[90]);
void unpackHeader(const unsigned char in[90], LibraryHeader& header);
void packSource(const SourceEntry& record, unsigned char out[88]);
void unpackSource(const unsigned char in[88], SourceEntry& record);

// Rotating xor of the sign-extended bytes of a NUL-terminated name ("abc" -> 0x0246).
std::uint16_t nameHash(const char* name);
// The same over the first length bytes.
std::uint16_t nameHash(const char* name, std::size_t length);

// Length of a fixed text field: up to its NUL, at most width - 1, so a field read from a
// file without its NUL still ends at its width (print with "%.*s").
std::size_t fieldLength(const char* field, std::size_t width);
inline std::size_t beginMarkLength(const Specification& s) { return fieldLength(s.BeginMark, 16); }
inline std::size_t refCommentLength(const Specification& s) { return fieldLength(s.RefComment, 46); }
inline std::size_t sourceNameLength(const SourceEntry& r) { return fieldLength(r.fileName, 80); }
// A fileName without a NUL in its 80 bytes, an empty one, or one with a wildcard names no
// file.
bool namesFile(const SourceEntry& record);
// The entry records a file of this packed time and date and this 32-bit size.
inline bool recordsState(const SourceEntry& record, std::uint16_t time, std::uint16_t date, std::uint32_t size) {
    return time == record.fileTime && date == record.fileDate && static_cast<std::int32_t>(size) == record.fileSize;
}

// Long-running processes (the viewer) set this before opening libraries: they hold no lock
// between their reads, keep every change of a library in memory, and at close write it back
// under the lock only into the very file they loaded. Otherwise a process holds the lock from
// the open of a library, whose header its changes build on, to the end of its close.
inline bool libraryWriteBackAtClose = false;

class Library : public Object, public StatusField {
public:
    // Opens (spec null) or creates (spec given) the library file; the object comes back
    // even on failure, with `status` telling the outcome. Only the set calls this.
    static Library* open(Collection& keywords, std::uint16_t number, const char* fileName,
                         const Specification* spec);
    ~Library() override;  // close

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Saves what is dirty and releases the file; safe to call twice.
    void close();

    Collection& keywords;          // shared collection of the set; not owned
    std::unique_ptr<RecordFile> stream;  // record size 1 after the 90-byte header
    std::string fileName;          // as passed to open
    std::uint16_t flags = 0;       // indexDirty | headerDirty
    LibraryHeader header{};
    std::uint16_t number;          // assigned by the set

    bool headerValid() const;      // magic and signature are those of a library
    // Opened for reading only: lookups work, changes stay in memory for this run.
    bool readOnly() const { return readOnly_; }
    // The file under the name is no longer the library loaded: it is never written.
    bool changedElsewhere() const { return stale_; }

    // File: engine/library.cpp
    int readSource(std::uint16_t index, SourceEntry& record);
    int writeSource(std::uint16_t index, const SourceEntry& record);
    int sourceAt(std::uint16_t k, SourceEntry& record);
    int loadIndex();
    // Reads the keyword records with every check of loadIndex, yet enters nothing into the
    // collection, reports nothing and changes nothing. 0 wherever loadIndex would not simply
    // succeed (a repair, a rejection, unsaved links), where only the load itself gives the
    // answer. In three steps: beginPeek (the checks, the file readied), runPeek, endPeek
    // (after every beginPeek).
    struct IndexPeek {
        // visit (context, record, ordinal) sees the bytes of each record whose folded initial
        // lies within low ... high, and of the first and the last record; ordinal counts the
        // records from 0 in file order. visit may narrow the range as it goes.
        unsigned char low = 0, high = 0xFF;
        std::uint16_t count = 0;            // records the load takes
        std::vector<unsigned char> window;  // a window of the records at a time
        std::int32_t remaining = 0;         // bytes from the first record to the end of the file
        std::int64_t unread = 0;            // bytes still to read: no further than the load's last block
        bool begun = false;
    };
    using PeekVisit = void (*)(void* context, const unsigned char* record, std::uint32_t ordinal);
    int beginPeek(IndexPeek& peek);
    int runPeek(IndexPeek& peek, PeekVisit visit, void* context) const;
    void endPeek(IndexPeek& peek);
    // The three steps at once.
    int peekIndex(IndexPeek& peek, PeekVisit visit, void* context);
    bool needsRepair();    // what repairIfNeeded would repair
    int saveIndex();
    void dropKeywords();
    int repairIfNeeded();  // 1 when the source table was rebuilt (then refreshAll)
    int setSpecification(const Specification& spec);

    // File: engine/scanner.cpp
    int scanSource(SourceEntry& record, std::uint16_t index, bool isNew);
    int addLink(const SourceEntry& record, std::uint16_t index, const char* keyword,
                std::size_t length, std::int32_t position);
    // Scans that ahead made are taken from it while set; returns the one set before.
    ScanAhead* setScanAhead(ScanAhead* ahead);
    // While set (the caller's), every scan also checks its source against these marks and
    // reports what it finds (what the scan or the reader drops, what the viewer shows
    // garbled); links, counts and status stay as without.
    const ScanChecks* scanChecks = nullptr;

    // File: engine/links.cpp
    int findSource(const char* name, SourceEntry& record);  // index or -1
    int updateSource(const char* name);
    void removeSourceLinks(std::uint16_t index, const SourceEntry& record);
    int removeSource(std::uint16_t index, SourceEntry& record);
    int refreshAll();
    int deleteSource(const char* name);
    int sourceChanged(std::uint16_t index, SourceEntry& record);
    int mergeFrom(Library& other);

private:
    Library(Collection& keywords, std::uint16_t number, const char* fileName);

    // Before the first change of the file in this run the header goes out with
    // formatDamage, so a run cut short leaves a library the next load repairs.
    int markChanging();
    int writeHeaderNow();             // the image, with formatDamage while changing_
    int ensureStream();               // ensureOpen on the stream's file
    // Records after the header, measured on the file itself: the manager may have closed
    // the handle to stay within its limit, and a closed handle has no size.
    std::int32_t streamRecords();
    int flushStream();                // what was written reaches the disk; reports a failure
    int writeFinalHeader();           // the header that ends a change, after a flush
    int headerPosition();
    int seekTo(std::int32_t position);  // 1 when the position was reached
    int writeHeaderImage(const LibraryHeader& image);
    int refuseForeign();              // -8 with the library name when not a library
    // A failed transfer: status code, reported with the library name, damage bits set,
    // header dirty; returns 0.
    int failTransfer(ErrorCode code, std::uint16_t damageBits);
    int setFileLength(std::int32_t streamSize);  // 90 + streamSize bytes
    // Removes and frees this library's entries (all, or those of one source), keeping the
    // order of the others in one pass; the cursor ends on the last entry. Returns how many.
    std::int32_t removeOwnEntries(bool all, std::uint16_t sourceIndex, std::uint16_t hash);
    // Index of name in the source table, -1 when absent, -2 when an entry cannot be read.
    int lookupSource(const char* name, SourceEntry& record);

    // Opens the file, read and write or else read only, under the lock.
    ManagedFile* openLocked(bool create);
    void openFile(const Specification* spec);
    void takeLock(bool exclusive);
    void releaseLock();
    // The shared lock around the reads of a long-running process; the file as read then is
    // what the write-back at close expects to find.
    void beginRead();
    void endRead();
    struct ReadWindow {
        explicit ReadWindow(Library& library) : library(library) { library.beginRead(); }
        ~ReadWindow() { library.endRead(); }
        Library& library;
    };
    int rereadHeader();
    int enterMemory();              // table_ from the file; changes stay in memory from now
    bool memoryOnly() const { return inMemory_ && !writingBack_; }
    // Changes go to memory: the file is read only, or waits for the write-back at close.
    bool keepsInMemory() const { return (readOnly_ || libraryWriteBackAtClose) && !writingBack_; }
    void writeBack();
    void becomeStale();
    void changedWhileLetGo();       // another process wrote the file while its lock was let go

    int lock_ = -1;                 // lockFile's lock, -1 when none is held
    FileIdentity loaded_;           // the file as last read under the lock
    bool readOnly_ = false;
    bool inMemory_ = false;         // the source table is table_ until close
    bool memoryChanged_ = false;    // table_ or the header differ from the file
    bool writingBack_ = false;      // close is writing what memory holds
    bool stale_ = false;            // no longer the file loaded: never written
    bool built_ = false;            // an index was loaded or a repair made from the file
    std::vector<SourceEntry> table_;

    bool changing_ = false;           // the damaged header is on disk for this run
    bool closed_ = false;
    // knownDuplicate: 1 or 0 when the scan has told, -1 for the test over the collection.
    int addLinkHashed(std::uint16_t hash, std::uint16_t index, const char* keyword, std::size_t length,
                      std::int32_t position, int knownDuplicate);
    // The duplicate test over the whole collection, for a link added outside a scan.
    bool linkedAlready(const KeywordEntry& probe) const;
    // Names of the sources listed, as far as the table can be read; nothing reported.
    std::vector<std::string> sourceNames();
    ScanAhead* scanAhead_ = nullptr;

};
