// The file manager: files opened into the process's file table (platform/host/filetable.h); record
// and line streams.
#pragma once
#include <cstdint>
#include <string>
#include "common/errors.h"
#include "platform/files/doshandle.h"
#include "platform/host/filelock.h"
#include "platform/host/filetable.h"

// Open an existing file (a missing one only with OpenCreate); nullptr on failure.
ManagedFile* openExisting(const char* name, std::uint16_t flags, std::uint16_t permission);
// Create (or with OpenExclusive re-create empty) a file; nullptr on failure.
ManagedFile* openCreate(const char* name, std::uint16_t flags, std::uint16_t permission);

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
