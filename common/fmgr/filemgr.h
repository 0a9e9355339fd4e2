// The file manager: at most 10 host handles held, least recently used closed; record and line streams.
#pragma once
#include <cstdint>
#include <string>
#include "common/errors.h"
#include "platform/files/doshandle.h"
#include "platform/host/filelock.h"

// One registered file. The name is not copied: its owner keeps it valid until clearfLink.
struct ManagedFile {
    std::uint32_t lastUse = 0;     // BIOS ticks of the last open or ensureOpen
    ManagedFile* next = nullptr;   // next record of the registry (older)
    std::int16_t handle = 0;       // above 0 while open; 0 once the manager closed it
    const char* name = nullptr;    // as passed by the opener
    std::uint16_t openFlags = 0;   // as passed by the opener
    FileIdentity identity;         // the file first opened: a reopen must find it again
    bool replaced = false;         // a reopen found another file under the name
};

class FileManager {
public:
    std::uint16_t limit = 10;     // most handles held at once
    std::uint16_t openCount = 0;  // handles held now

    FileManager();   // fails its check when files are already registered
    ~FileManager();  // releases every registered file, head first

    // Suspends the open file with the smallest lastUse (ties: the oldest registration).
    void closeOldest();
};

// The registry's head, newest record first.
extern ManagedFile* fileRegistry;
// The program's one file manager.
extern FileManager fileManager;

// Open an existing file (a missing one only with OpenCreate); nullptr on failure.
ManagedFile* openExisting(const char* name, std::uint16_t flags, std::uint16_t permission);
// Create (or with OpenExclusive re-create empty) a file; nullptr on failure.
ManagedFile* openCreate(const char* name, std::uint16_t flags, std::uint16_t permission);
// Reopens the file when its handle was closed, marks it used; returns file.
ManagedFile* ensureOpen(ManagedFile* file);
// Opens the file again without truncation or exclusivity (handle stored even on failure).
// A name that now names another file is not taken: the handle is -1 and replaced is set.
void reopen(ManagedFile* file);
// Closes the handle and keeps the registration.
void suspend(ManagedFile* file);
// Suspends, unregisters and frees the record; returns 1.
int clearfLink(ManagedFile* file);

// Fixed-size records after a header. Position = (byte offset - headerSize) / recordSize.
// Operations on a file whose handle is not above 0 fail without touching any handle.
class RecordFile : public Object {
public:
    ManagedFile* file;          // its registered file (released by the destructor)
    std::uint16_t headerSize;   // bytes before record 0
    std::uint16_t recordSize;   // bytes per record

    RecordFile(ManagedFile* file, std::uint16_t recordSize, std::uint16_t headerSize);
    ~RecordFile() override;

    virtual int readHeader(void* buffer);          // 1 when headerSize bytes were read
    virtual int writeHeader(const void* buffer);   // 1 when headerSize bytes were written
    virtual void suspend();
    virtual std::int32_t readRecords(void* buffer, std::uint16_t count);        // records read
    virtual std::int32_t writeRecords(const void* buffer, std::uint16_t count); // records written
    virtual std::int32_t seek(std::int32_t index, int origin);  // new index, -1 on failure
    virtual std::int32_t tell();                                // -1 on failure
    virtual std::int32_t recordCount();  // negative when shorter than the header (or closed)

    // The end-of-file test callers make before each readLine: 1 at the end of the data
    // (in text mode also at a Ctrl-Z) and for a file whose handle is closed, else 0.
    int atEnd();

    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
};

// A text file read line by line: record size 1, no header.
class TextFile : public RecordFile {
public:
    explicit TextFile(ManagedFile* file);

    // The line-reading slot: count is the max of readLine.
    std::int32_t readRecords(void* buffer, std::uint16_t count) override;

    // Reads one line (or the next piece of max characters of a longer one) into buffer
    // (max + 1 bytes), without its line end; returns its length, 0 for an empty line or at
    // the end. Lines end in CR LF or LF, the last maybe in nothing; afterwards the position
    // is the first byte of the next line. A piece of exactly max characters directly
    // followed by its line end ends that line.
    int readLine(char* buffer, int max);
    // readLine that also tells whether the piece ended its line: a full piece does so only
    // when the reader also took the line end, or when it ends the file.
    int readPiece(char* buffer, int max, bool& endsLine);
    // Reads one whole line, however many pieces of max characters it takes; false at the end.
    bool readWholeLine(std::string& line, int max);

private:
    std::string raw_;  // the bytes a line is read from, reused line after line
};

// Whether the file is a UTF-8 source (cp866::SourceEncoding) by all its bytes; the position
// is kept. A pipe or device, which cannot be read twice, is judged by what can be looked at
// ahead, up to its last whole line.
bool isUtf8Source(TextFile& text);
