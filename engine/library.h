// One reference library: its file, header, source table and keyword index, its repair, its
// lock and, for a long-running process, the write-back of what it changed in memory. The
// scan of a source is engine/scanner.h; the operations that scan sources into a library are
// engine/links.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "engine/records.h"
#include "platform/host/filelock.h"

struct FileStamp;

class Collection;
class MessageSink;
class RecordFile;
struct ManagedFile;
class ScanAhead;
class SideIndexBuilder;
struct ScanChecks;
struct ScanRoom;
class Library;
// Told of every source scan of a library that names it: a progress line of long work.
class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    virtual void sourceScanned(const Library& library) = 0;
};

enum : std::uint16_t {
    indexDirty = 0x0001,   // keyword records must be rewritten
    headerDirty = 0x0002,  // header must be written on close
};

// How a library holds its lock. Long-running processes (the viewer, the server) open their
// libraries with writeBackAtClose: they hold no lock between their reads, keep every change of
// a library in memory, and at close write it back under the lock only into the very file they
// loaded. Otherwise (lockWhileOpen) a process holds the lock from the open of a library, whose
// header its changes build on, to the end of its close.
enum class LockHolding { lockWhileOpen, writeBackAtClose };

// How a library created now names its sources. fullNames: by full path, relative to the
// library's directory only where the full path does not fit its field. relativeToLibrary:
// relative wherever the source lies in the library's directory or below it, so that the
// library keeps working when it is copied or cloned elsewhere together with its sources.
// Chosen at creation, kept in the header (relativeNamesFlag) by every later update.
enum class SourceNaming { fullNames, relativeToLibrary };

class Library : public Object, public StatusField, private LockHolder {
public:
    // Opens (spec null) or creates (spec given) the library file; the object comes back
    // even on failure, with `status` telling the outcome. Only the set calls this. What the
    // library reports goes to messages.
    static Library* open(MessageSink& messages, Collection& keywords, std::uint16_t number, const char* fileName,
                         const Specification* spec, LockHolding holding = LockHolding::lockWhileOpen,
                         SourceNaming naming = SourceNaming::fullNames);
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
    // The library names its sources relative to its directory (SourceNaming::relativeToLibrary).
    bool namesRelative() const { return (header.reserved[0] & relativeNamesFlag) != 0; }
    // The directory relative source names are resolved against: the library's own, in the
    // DOS form of dosDistinctName.
    const std::string& directory() const { return directory_; }
    // The full name the source of record stands for (fullNameOf its stored name): what is
    // opened, scanned and shown. Empty for an empty name.
    std::string sourceName(const SourceEntry& record) const;
    // The name this library stores for a source of that full name; false when it fits the
    // field in no form (reported by the caller, see reportNameTooLong).
    bool storedName(const std::string& fullName, std::string& stored) const;
    // The source of record is the one of that full name: equal names, or names that differ
    // only in Latin case unless they lead to two different files.
    bool namesSource(const SourceEntry& record, const std::string& fullName) const;
    // Opened for reading only: lookups work, changes stay in memory for this run.
    bool readOnly() const { return readOnly_; }
    // The file under the name is no longer the library loaded: it is never written.
    bool changedElsewhere() const { return stale_; }
    // Whether an entry the library made held a line feed in its text.
    bool madeLineFeed() const { return entries_.madeLineFeed(); }
    // Where the library, and the scans and reads of its sources, report.
    MessageSink& messages() const { return *messages_; }
    void setMessages(MessageSink& messages) { messages_ = &messages; }

    // The source table.
    int readSource(std::uint16_t index, SourceEntry& record);
    int writeSource(std::uint16_t index, const SourceEntry& record);
    int sourceAt(std::uint16_t k, SourceEntry& record);
    // Index of the source of that full name (namesSource) in the source table, -1 when absent, -2 when an entry cannot be read
    // (reported); record holds the last entry read.
    int lookupSource(const char* name, SourceEntry& record);
    // Full names (sourceName) of the sources listed, as far as the table can be read;
    // nothing reported.
    std::vector<std::string> sourceNames();
    // Moves the last entry into the slot of index, and its links with it; record then holds
    // the entry moved. The links of the source removed must be gone before.
    int removeSource(std::uint16_t index, SourceEntry& record);

    // The keyword index: this library's links in the shared collection and in the file.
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

    // A link of keyword[0 .. length) declared at position of the source at index, refused as
    // a duplicate of one in the collection. keywordCount is the caller's to count.
    int addLink(const SourceEntry& record, std::uint16_t index, const char* keyword,
                std::size_t length, std::int32_t position);
    // The same with the source's name hash given. knownDuplicate: 1 or 0 when the scan has
    // told, -1 for the test over the collection.
    int addLinkHashed(std::uint16_t hash, std::uint16_t index, const char* keyword, std::size_t length,
                      std::int32_t position, int knownDuplicate);
    // Removes the links of the source at index, counting them off keywordCount.
    void removeSourceLinks(std::uint16_t index, const SourceEntry& record);
    // Removes and frees this library's entries (all, or those of one source), keeping the
    // order of the others in one pass; the cursor ends on the last entry. Returns how many;
    // keywordCount is the caller's to count.
    std::int32_t removeOwnEntries(bool all, std::uint16_t sourceIndex, std::uint16_t hash);

    // The file as it stands now (engine/sideindex.h), and where the host keeps it.
    bool fileStamp(FileStamp& stamp);
    bool hostPath(std::string& path);
    // The keyword record at a stream position of region 3, checked as the load checks it
    // (length 1 to 64, within the file, a source of the table): its size, or 0.
    int readRecordAt(std::int32_t position, unsigned char* record);

    // The header.
    int setSpecification(const Specification& spec);
    int writeHeaderNow();             // the image, with formatDamage while changing
    int refuseForeign();              // -8 with the library name when not a library

    // What the scans of this library's sources are made with (engine/links.h), both the
    // caller's. While set, the scans ahead are taken from ahead; and every scan also checks
    // its source against these marks and reports what it finds (what the scan or the reader
    // drops, what the viewer shows garbled); links, counts and status stay as without.
    ScanAhead* scanAhead = nullptr;
    const ScanChecks* scanChecks = nullptr;
    // The scans that made every link of the library reported nothing, as far as this run
    // knows (kept in the side index, engine/sideindex.h): a rescan of sources that did not
    // change would then say nothing and link the same.
    bool scansSilent = false;
    // What the scans of its sources reuse from one source to the next; null without memory.
    ScanRoom* scanRoom();
    // The caller's, when set: told after each source scan.
    ScanProgress* scanProgress = nullptr;
    // The sources refused in this run for want of room (the source table or the keywords
    // full), each named once, as full names: for a count at the end, or to be placed in
    // another library.
    std::vector<std::string> refusedForRoom;
    void noteRefusedForRoom(const std::string& name);

private:
    Library(MessageSink& messages, Collection& keywords, std::uint16_t number, const char* fileName);

    // Before the first change of the file in this run the header goes out with
    // formatDamage, so a run cut short leaves a library the next load repairs.
    int markChanging();
    int ensureStream();               // ensureOpen on the stream's file
    // Records after the header, measured on the file itself: the manager may have closed
    // the handle to stay within its limit, and a closed handle has no size.
    std::int32_t streamRecords();
    int flushStream();                // what was written reaches the disk; reports a failure
    int writeFinalHeader();           // the header that ends a change, after a flush
    int headerPosition();
    int seekTo(std::int32_t position);  // 1 when the position was reached
    int writeHeaderImage(const LibraryHeader& image);
    // A failed transfer: status code, reported with the library name, damage bits set,
    // header dirty; returns 0.
    int failTransfer(ErrorCode code, std::uint16_t damageBits);
    int failWith(ErrorCode code);     // status code, reported with the library name; returns 0
    // A load's rejection of the keyword records: reported, the file marked damaged; returns 0.
    int rejectRecords();
    int setFileLength(std::int32_t streamSize);  // 90 + streamSize bytes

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
    bool keepsInMemory() const { return (readOnly_ || writeBackAtClose_) && !writingBack_; }
    void writeBack();
    void becomeStale();
    void changedWhileLetGo() override;  // another process wrote the file while its lock was let go

    void findDirectory();

    MessageSink* messages_;
    std::string directory_;         // see directory()
    int lock_ = -1;                 // lockFile's lock, -1 when none is held
    FileIdentity loaded_;           // the file as last read under the lock
    bool readOnly_ = false;
    SourceNaming naming_ = SourceNaming::fullNames;  // for a library created by open
    bool writeBackAtClose_ = false;  // LockHolding::writeBackAtClose
    bool inMemory_ = false;         // the source table is table_ until close
    bool memoryChanged_ = false;    // table_ or the header differ from the file
    bool writingBack_ = false;      // close is writing what memory holds
    bool stale_ = false;            // no longer the file loaded: never written
    bool built_ = false;            // an index was loaded or a repair made from the file
    EntryMaker entries_;            // makes the library's keyword entries
    std::unique_ptr<ScanRoom> scanRoom_;  // made at the first scan
    // The records the close's save of the index wrote, gathered for the side index, so that
    // it is made without reading them back.
    std::unique_ptr<SideIndexBuilder> saved_;
    std::vector<SourceEntry> table_;

    bool changing_ = false;           // the damaged header is on disk for this run
    bool wroteFile_ = false;          // this run wrote the file: its side index is made anew at close
    bool closed_ = false;
    // The duplicate test over the whole collection, for a link added outside a scan.
    bool linkedAlready(const KeywordEntry& probe) const;
};
