// Which file a name stands for and which version of it: enough to see it was changed or replaced.
#pragma once
#include <cstdint>

// Device, inode, size and modification time in nanoseconds: a file rewritten in place, or
// replaced by a rename, gives another identity even within one second.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modified = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a DOS name resolves to; false (and identity left as it was)
// when there is none.
bool fileIdentity(const char* name, FileIdentity& identity);
