// Whole host files read from any thread, outside the handle table: the scans of many sources
// at once. Each object holds at most one descriptor, for the time of its reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/filelock.h"

// The state a file is in: its identity, and the time of its last change of any kind (the
// change time of its inode, which no program can set back), in nanoseconds.
struct FileStamp {
    FileIdentity identity;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

class HostFile {
public:
    HostFile() = default;
    ~HostFile();
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    // Opens a host path (as dosResolve gives it) for reading, and takes its packed time,
    // date and 32-bit size as find-first reports them. False for anything but a regular file
    // (opened without waiting), or a file that cannot be opened.
    bool open(const std::string& hostPath);
    void close();
    // Up to count bytes from offset, exactly as they are in the file; fewer at the end, -1 on
    // failure.
    int readAt(std::int64_t offset, void* buffer, unsigned count);

    // Opens a host path for reading as open does, taking the file's stamp instead of its
    // packed time.
    bool openStamped(const std::string& hostPath, FileStamp& stamp);

    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;

private:
    int fd_ = -1;
};

// Opens a host path with open(2)'s flags and, when it creates, access; retries on EINTR.
// A directory is refused; with regularOnly so is anything but a regular file, and the open
// never waits (a FIFO with no writer). The file's size and modification time (seconds) go
// where asked. Returns the descriptor, or -1.
int openHostFile(const char* hostPath, int flags, unsigned access, bool regularOnly,
                 std::int64_t* size = nullptr, std::int64_t* modified = nullptr);

// Stamp of the file open under a handle (a host descriptor).
bool handleStamp(int handle, FileStamp& stamp);
// The host path of the file open under a handle, as the host names it now; false when it
// has none (deleted, or no such handle).
bool handleHostPath(int handle, std::string& hostPath);
// Replaces a host file by these bytes: a temporary file beside it, renamed over it, so that
// a reader finds the old file or the new one whole. Not flushed to the disk: only for files
// that are checked whenever they are read. Makes the directory first when makeDirectory.
// False (nothing left behind) on failure. stampsMove, when given, tells whether a change
// made to a file of that directory's file system after a stamp was looked at gets a later
// stamp (the temporary file's second part, written after its stamp was looked at, got a
// later modification time than its first).
bool hostReplaceUnflushed(const std::string& hostPath, const void* bytes, std::size_t count,
                          bool makeDirectory = false, bool* stampsMove = nullptr);
// The time the host would stamp a change with now, at the coarsest, in nanoseconds: every
// change made later gets a stamp no earlier than this.
std::int64_t coarseStampNow();
bool hostRemove(const std::string& hostPath);

// The processors this process may run on (its affinity), at least 1.
unsigned usableProcessors();
