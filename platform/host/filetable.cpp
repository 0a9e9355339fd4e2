// The process's table of managed files: the registry, the 10-handle rule, reopening.
#include "platform/host/filetable.h"

#include <cstdint>
#include <new>

#include "platform/files/doshandle.h"
#include "platform/host/clock.h"
#include "platform/terminal/console.h"

// Keeps registered files usable while holding few handles: opening or reopening at the limit first
// suspends the least recently used file, and ensureOpen brings a suspended one back before its
// use. The records form a linked list that outlives their handles, and openCount moves with each
// handle gained or suspended.
ManagedFile* fileRegistry = nullptr;
FileManager fileManager;

namespace {

const char* const ModuleName = "fmgr\\filemgr";
constexpr int InitCheckLine = 41;
constexpr int UnlinkCheckLine = 142;

}  // namespace

ManagedFile* openManaged(const char* name, std::uint16_t flags, std::uint16_t permission) {
    if (fileManager.openCount >= fileManager.limit) fileManager.closeOldest();
    ManagedFile* file = new (std::nothrow) ManagedFile;
    if (file == nullptr) return nullptr;
    file->name = name;
    file->openFlags = flags;
    file->lastUse = biosTicks();
    const int handle = dosOpen(name, flags, permission);
    // Zero marks a suspended record, so it cannot serve as a handle here; one above 32767 would
    // not fit the 16-bit field and is closed again.
    if (handle < 1 || handle > INT16_MAX) {
        if (handle > INT16_MAX) dosClose(handle);
        delete file;
        return nullptr;
    }
    file->handle = static_cast<std::int16_t>(handle);
    handleIdentity(handle, file->identity);
    ++fileManager.openCount;
    file->next = fileRegistry;
    fileRegistry = file;
    return file;
}

FileManager::FileManager() {
    if (fileRegistry != nullptr) checkFailed("\"__vFC init 2\"", ModuleName, InitCheckLine);
    limit = 10;
    openCount = 0;
}

FileManager::~FileManager() {
    while (fileRegistry != nullptr) clearfLink(fileRegistry);
}

void FileManager::closeOldest() {
    const std::uint32_t now = biosTicks();
    ManagedFile* choice = nullptr;
    for (ManagedFile* file = fileRegistry; file != nullptr; file = file->next) {
        if (file->handle <= 0 || file->lastUse > now) continue;
        // The list runs from newest to oldest, so <= lets the older registration win a tie: with
        // ticks 50, 40, 40 the third record is chosen.
        if (choice == nullptr || file->lastUse <= choice->lastUse) choice = file;
    }
    if (choice != nullptr) ::suspend(choice);
}

void reopen(ManagedFile* file) {
    if (fileManager.openCount >= fileManager.limit) fileManager.closeOldest();
    // Truncation and exclusivity belong to the first open only; write-only stays, so a
    // reopened output file can still be written.
    const auto flags = static_cast<std::uint16_t>(file->openFlags & ~(OpenTruncate | OpenExclusive));
    int handle = dosOpen(file->name, flags, 0);
    if (handle > INT16_MAX) {
        dosClose(handle);
        handle = -1;
    }
    FileIdentity found;
    if (handle > 0 && (!handleIdentity(handle, found) || !found.sameFile(file->identity))) {
        // Whatever is under the name now is not the file its owner knows.
        dosClose(handle);
        // Being below 1, this makes the next ensureOpen try the name again.
        handle = -1;
        file->replaced = true;
    }
    if (handle > 0) ++fileManager.openCount;
    file->handle = static_cast<std::int16_t>(handle);
}

ManagedFile* ensureOpen(ManagedFile* file) {
    if (file->handle <= 0) reopen(file);
    file->lastUse = biosTicks();
    return file;
}

void suspend(ManagedFile* file) {
    // Returning early here keeps openCount from being lowered twice for one handle.
    if (!isOpen(file)) return;
    dosClose(file->handle);
    file->handle = 0;
    --fileManager.openCount;
}

int clearfLink(ManagedFile* file) {
    // Walking the links themselves, not the records, lets the head be unlinked like any other
    // record.
    ManagedFile** link = &fileRegistry;
    while (*link != nullptr && *link != file) link = &(*link)->next;
    if (*link == nullptr) checkFailed("\"clearfLink\"", ModuleName, UnlinkCheckLine);
    ::suspend(file);
    *link = file->next;
    delete file;
    return 1;
}
