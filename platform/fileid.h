// The identity of a file: which file a name stands for, and which state of it.
#pragma once
#include <cstdint>

// What tells one file from another, and one state of a file from a later one: a file
// rewritten in place, or replaced by a rename, gives another identity even within a second.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;
};

// Identity of the file a DOS name names now; false (identity unchanged) when there is none.
bool nameIdentity(const char* dosName, FileIdentity& identity);
