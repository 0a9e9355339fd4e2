// The process's table of managed files: at most 10 host handles held, the least recently used
// closed to make room and opened again when its file is next used. A process has one handle
// table, so every run in it shares this one and its limit.
#pragma once
#include <cstdint>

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
// The process's one file manager.
extern FileManager fileManager;

inline bool isOpen(const ManagedFile* file) { return file != nullptr && file->handle > 0; }

// Opens name with the given flags and registers it, making room first; nullptr on failure.
ManagedFile* openManaged(const char* name, std::uint16_t flags, std::uint16_t permission);
// Reopens the file when its handle was closed, marks it used; returns file.
ManagedFile* ensureOpen(ManagedFile* file);
// Opens the file again without truncation or exclusivity (handle stored even on failure).
// A name that now names another file is not taken: the handle is -1 and replaced is set.
void reopen(ManagedFile* file);
// Closes the handle and keeps the registration.
void suspend(ManagedFile* file);
// Suspends, unregisters and frees the record; returns 1.
int clearfLink(ManagedFile* file);
