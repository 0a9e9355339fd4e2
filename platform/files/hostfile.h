// Whole host files read from any thread, outside the handle table: the scans of many sources
// at once. Each object holds at most one descriptor, for the time of its reading.
#pragma once
#include <cstdint>
#include <string>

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

// The processors this process may run on (its affinity), at least 1.
unsigned usableProcessors();
