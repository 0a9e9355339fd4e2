// The library file: open and close, the lock and the write-back, the source table, the
// keyword index, repair.
#include "engine/library.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/charset.h"
#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/texts.h"
#include "engine/sideindex.h"
#include "engine/scanner.h"
#include "platform/terminal/console.h"
#include "platform/text/cp866.h"
#include "platform/files/doshandle.h"
#include "platform/files/dosfs.h"
#include "platform/files/hostfile.h"

namespace {

// Large writes: each costs the file system about as much as a few kilobytes of copying.
constexpr std::size_t saveBufferSize = 60 * 1024;
constexpr std::size_t loadBlockSize = 512;
constexpr std::size_t largestRecord = keywordRecordFixed + maxKeywordLength;
// What peekIndex reads at a time: large reads into memory that stays in the cache.
constexpr std::size_t peekWindowSize = 128 * 1024;
constexpr std::int64_t peekReadSize = 60 * 1024;  // within what one read takes
constexpr std::size_t entriesPerRead = 64;  // source entries read at a time

// The checks the load makes of the record at rec, with avail bytes of its block left (at
// least 10) and loaded records accepted before it: the record's size; 0 when it runs past
// the block (it is read again at the start of the next one); -1 when it is rejected.
std::int32_t checkedRecordSize(const unsigned char* rec, std::int32_t avail, std::uint32_t loaded,
                               std::uint16_t keywordCount) {
    // Record: 0 sourceIndex  2 position  6 nameHash  8 length  9 text
    // e.g. 03 00 | 10 27 00 00 | 46 02 | 06 | "printf" = source 3, offset 10000
    int length = static_cast<signed char>(rec[8]);
    if (length < 1 || length > static_cast<int>(maxKeywordLength)) return -1;
    if (loaded > keywordCount) return -1;  // one past the count is still taken; the end rejects it
    std::int32_t size = static_cast<std::int32_t>(keywordRecordFixed) + length;
    return size > avail ? 0 : size;
}

LibraryHeader newHeader(const Specification& spec, SourceNaming naming) {
    LibraryHeader h{};
    if (naming == SourceNaming::relativeToLibrary) h.reserved[0] = relativeNamesFlag;
    h.magic[0] = 'V';
    h.magic[1] = 'X';
    h.signature = librarySignature;
    h.version = libraryVersion;
    h.spec = spec;
    return h;
}

}  // namespace

Library::Library(MessageSink& messages, Collection& keywords, std::uint16_t number, const char* fileName)
    : keywords(keywords), fileName(fileName), number(number), messages_(&messages) {}

// Closing may save the index from the shared collection, so the collection and this library's
// entries must still exist here. LibrarySet therefore clears its libraries before its keywords.
Library::~Library() { close(); }

ScanRoom* Library::scanRoom() {
    if (!scanRoom_) scanRoom_.reset(new (std::nothrow) ScanRoom);
    return scanRoom_.get();
}

bool Library::headerValid() const {
    return header.magic[0] == 'V' && header.magic[1] == 'X' && header.signature == librarySignature;
}

Library* Library::open(MessageSink& messages, Collection& keywords, std::uint16_t number, const char* fileName,
                       const Specification* spec, LockHolding holding, SourceNaming naming) {
    Library* library = new (std::nothrow) Library(messages, keywords, number, fileName);
    if (!library) return nullptr;
    library->writeBackAtClose_ = holding == LockHolding::writeBackAtClose;
    library->naming_ = naming;
    library->openFile(spec);
    library->findDirectory();
    library->endRead();
    return library;
}

void Library::findDirectory() {
    std::string full;
    if (!dosDistinctName(fileName.c_str(), full) && !dosFullName(fileName.c_str(), full, true)) full = fileName;
    if (!isFullName(full.c_str())) {
        directory_ = currentDirectory();
        return;
    }
    directory_ = full.substr(0, full.size() - std::strlen(baseName(full.c_str())));
    // "C:\" keeps its backslash; "C:\SRC\" loses it.
    if (directory_.size() > 3 && (directory_.back() == '\\' || directory_.back() == '/')) directory_.pop_back();
}

std::string Library::sourceName(const SourceEntry& record) const {
    return fullNameOf(std::string(record.fileName, sourceNameLength(record)), directory_);
}

bool Library::storedName(const std::string& fullName, std::string& stored) const {
    return storedNameOf(fullName, directory_, namesRelative(), stored);
}

bool Library::namesSource(const SourceEntry& record, const std::string& fullName) const {
    if (!namesFile(record)) return false;
    const std::string full = sourceName(record);
    if (full == fullName) return true;
    // Two files whose names differ only in case are two sources; one name spelt two ways
    // (a library made by hand, or before names kept their spelling) is one.
    return sameFileName(full.c_str(), fullName.c_str()) && !dosTwoFiles(full.c_str(), fullName.c_str());
}

void Library::openFile(const Specification* spec) {
    const char* name = fileName.c_str();
    auto outcome = [&](ErrorCode code, bool reported) {
        status = code;
        if (reported) reportError(*messages_, code, shownName(*messages_, name).c_str());
    };
    if (!spec && !fileExists(name)) return outcome(ErrNotFound, true);
    bool created = false;
    if (spec && !fileExists(name)) {
        // Made whole under its name, or not at all: a crash leaves no empty library.
        unsigned char image[libraryHeaderSize];
        packHeader(newHeader(*spec, naming_), image);
        const int made = dosCreateWhole(name, image, libraryHeaderSize);
        if (made < 0) return outcome(ErrNotFound, true);
        created = made > 0;
    }
    ManagedFile* file = openLocked(spec != nullptr);
    if (file && spec && readOnly_) {
        clearfLink(file);
        file = nullptr;
    }
    if (!file) {
        releaseLock();
        return outcome(ErrNotFound, true);
    }
    stream.reset(new (std::nothrow) RecordFile(file, 1, libraryHeaderSize));
    if (!stream) {
        clearfLink(file);
        return outcome(ErrNoMemory, true);
    }
    if (created) {
        header = newHeader(*spec, naming_);
        return;
    }
    if (spec && stream->recordCount() <= 0) {
        // New, or no more than a header: (re)created with this specification.
        header = newHeader(*spec, naming_);
        if (!writeHeaderImage(header)) outcome(ErrIo, true);
        return;
    }
    unsigned char image[libraryHeaderSize];
    if (!headerPosition() || stream->readHeader(image) != 1) return outcome(ErrBadFormat, true);
    unpackHeader(image, header);
    if (!headerValid()) return outcome(ErrBadParameter, false);
    if (header.damage != 0) return outcome(ErrBadMode, false);
    if (spec) return outcome(ErrDuplicate, true);
}

ManagedFile* Library::openLocked(bool create) {
    const char* name = fileName.c_str();
    for (int attempt = 0; attempt < 10; ++attempt) {
        takeLock(!writeBackAtClose_);
        const std::uint16_t flags = OpenBinary | OpenReadWrite | (create ? OpenCreate : 0);
        ManagedFile* file = openExisting(name, flags, PermRead | PermWrite);
        readOnly_ = false;
        if (!file && fileExists(name)) {
            // A library the user may only read is still looked up in.
            file = openExisting(name, OpenBinary | OpenReadOnly, PermRead);
            readOnly_ = file != nullptr;
        }
        FileIdentity locked;
        if (!file || lock_ < 0 || !lockIdentity(lock_, locked) || locked.sameFile(file->identity)) return file;
        // Replaced between the lock and the open: both go to the file there now.
        clearfLink(file);
        releaseLock();
    }
    return nullptr;
}

void Library::takeLock(bool exclusive) {
    if (lock_ >= 0) return;
    // Taken out of order, the other locks were let go for a moment: the lock module tells
    // the libraries whose files changed meanwhile.
    lock_ = lockFile(fileName.c_str(), exclusive, [this](const char* name) { messages_->lockWaited(name); }, this);
}

void Library::changedWhileLetGo() {
    FileIdentity locked, named;
    const bool sameFile = stream && lockIdentity(lock_, locked) && locked.sameFile(stream->file->identity) &&
                          nameIdentity(fileName.c_str(), named) && named.sameFile(locked);
    // Only its header was read: it is read again, as if opened now.
    if (sameFile && !built_ && !changing_ && !memoryChanged_ && flags == 0 && rereadHeader()) return;
    becomeStale();
}

void Library::releaseLock() {
    if (lock_ < 0) return;
    unlockFile(lock_, this);
    lock_ = -1;
}

void Library::becomeStale() {
    if (stale_) return;
    stale_ = true;
    printWhole(*messages_, "%s изменён другой программой"_866, shownName(*messages_, fileName).c_str());
}

void Library::beginRead() {
    if (!writeBackAtClose_ || lock_ >= 0 || stale_ || closed_ || !stream) return;
    takeLock(false);
    FileIdentity now;
    if (lock_ < 0 || !lockIdentity(lock_, now) || now == loaded_) return;
    if (!now.sameFile(stream->file->identity) || memoryChanged_ || flags != 0) {
        // What this run did builds on a file that is gone.
        becomeStale();
        return;
    }
    // Written by another process since it was read: nothing here builds on it yet.
    inMemory_ = false;
    rereadHeader();
}

void Library::endRead() {
    if (!writeBackAtClose_ || lock_ < 0) return;
    if (!stale_ && status != ErrBadFormat && headerValid()) enterMemory();
    lockIdentity(lock_, loaded_);
    releaseLock();
}

int Library::rereadHeader() {
    // A handle opened again holds nothing read ahead from the file as it was.
    stream->suspend();
    unsigned char image[libraryHeaderSize];
    LibraryHeader read{};
    if (!headerPosition() || stream->readHeader(image) != 1) return 0;
    unpackHeader(image, read);
    header = read;
    return 1;
}

int Library::enterMemory() {
    if (inMemory_) return 1;
    if (!stream) return 0;
    // A table that cannot be read whole keeps zero entries past the point reached, which
    // name no file, as a short read would have failed their reads.
    table_.assign(header.sourceCount, SourceEntry{});
    if (header.sourceCount > 0 && ensureStream() && seekTo(0)) {
        std::vector<unsigned char> bytes(sourceEntrySize * header.sourceCount);
        const std::int32_t got = stream->readRecords(bytes.data(), static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 65535)));
        for (std::int32_t k = 0; (k + 1) * static_cast<std::int32_t>(sourceEntrySize) <= got; ++k)
            unpackSource(bytes.data() + k * sourceEntrySize, table_[k]);
    }
    inMemory_ = true;
    return 1;
}

void Library::close() {
    if (closed_) return;
    if (inMemory_) {
        writeBack();
    } else {
        saved_.reset(new (std::nothrow) SideIndexBuilder(static_cast<std::uint32_t>(sourceEntrySize * header.sourceCount)));
        if (!(flags & indexDirty) || !saveIndex()) saved_.reset();
        if (stream && headerValid() && ((flags & (indexDirty | headerDirty)) || changing_)) writeFinalHeader();
    }
    // Made while the lock still keeps every other writer out.
    if (wroteFile_ && stream && !stale_ && !readOnly_ && !changing_ && headerValid() && header.damage == 0) {
        const ErrorCode kept = status;
        status = ErrOk;
        if (!saved_ || !writeSideIndexFrom(*this, *saved_)) writeSideIndex(*this);
        status = kept;
    }
    saved_.reset();
    releaseLock();
    closed_ = true;
    stream.reset();
}

void Library::writeBack() {
    const bool dirty = memoryChanged_ || (flags & (indexDirty | headerDirty));
    if (!dirty || !stream || !headerValid() || readOnly_) return;
    if (!stale_ && writeBackAtClose_) {
        takeLock(true);
        FileIdentity now;
        if (lock_ < 0 || !lockIdentity(lock_, now) || !(now == loaded_) || !now.sameFile(stream->file->identity))
            stale_ = true;
    }
    if (stale_) {
        // Nothing is lost: the rescans this run made are made again by the next lookup.
        printWhole(*messages_, "%s изменён другой программой; изменения не записаны"_866, shownName(*messages_, fileName).c_str());
        return;
    }
    writingBack_ = true;
    if (markChanging()) {
        bool written = true;
        for (std::uint16_t i = 0; written && i < header.sourceCount && i < table_.size(); ++i)
            written = writeSource(i, table_[i]);
        // The index follows the table, wherever its end now is.
        flags |= indexDirty;
        saveIndex();
        writeFinalHeader();
    }
    writingBack_ = false;
}

int Library::ensureStream() {
    if (!stream || closed_) return 0;
    ensureOpen(stream->file);
    if (stream->file->replaced) becomeStale();
    return stream->file->handle > 0;
}

std::int32_t Library::streamRecords() {
    // A handle the manager closed has nothing unwritten, and the lock's own descriptor, on
    // the very file the stream reads, tells its size without opening it again.
    FileIdentity locked;
    if (stream && !closed_ && stream->file->handle == 0 && !stream->file->replaced && lock_ >= 0 &&
        lockIdentity(lock_, locked) && locked.sameFile(stream->file->identity))
        return static_cast<std::int32_t>(locked.size - static_cast<std::int64_t>(libraryHeaderSize));
    return ensureStream() ? stream->recordCount() : 0;
}

bool Library::fileStamp(FileStamp& stamp) { return ensureStream() && handleStamp(stream->file->handle, stamp); }

bool Library::hostPath(std::string& path) { return ensureStream() && handleHostPath(stream->file->handle, path); }

int Library::readRecordAt(std::int32_t position, unsigned char* record) {
    const std::int32_t first = static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount;
    if (position < first || !ensureStream() || !seekTo(position)) return 0;
    // Fewer bytes at the end of the file: the record must lie within them.
    const std::int32_t got = stream->readRecords(record, static_cast<std::uint16_t>(largestRecord));
    const int length = got >= 10 ? static_cast<signed char>(record[8]) : 0;
    if (length < 1 || length > static_cast<int>(maxKeywordLength) ||
        static_cast<std::int32_t>(keywordRecordFixed) + length > got ||
        recordSourceIndex(record) >= header.sourceCount)
        return 0;
    return static_cast<int>(keywordRecordFixed) + length;
}

int Library::seekTo(std::int32_t position) {
    return stream->seek(position, SeekStart) == position;
}

// The header transfers restore the stream position, which must therefore lie after the
// header: a freshly opened handle stands at byte 0.
int Library::headerPosition() {
    if (!ensureStream()) return 0;
    // A negative position lies inside the header; seeking to 0 moves to byte 90 of the file, the
    // first source entry.
    if (stream->tell() < 0) stream->seek(0, SeekStart);
    return 1;
}

int Library::writeHeaderImage(const LibraryHeader& image) {
    if (stale_) return 0;
    if (keepsInMemory()) return markChanging();
    if (!headerPosition()) return 0;
    unsigned char bytes[libraryHeaderSize];
    packHeader(image, bytes);
    wroteFile_ = true;
    return stream->writeHeader(bytes) == 1;
}

// Works on a copy so that the mark reaches the disk but not the header in memory. Without it, a
// header written in the middle of a run would declare the file undamaged too early.
int Library::writeHeaderNow() {
    LibraryHeader image = header;
    if (changing_) image.damage |= formatDamage;
    return writeHeaderImage(image);
}

int Library::markChanging() {
    if (stale_) return 0;
    if (keepsInMemory()) {
        if (!enterMemory()) return 0;
        if (readOnly_ && !memoryChanged_)
            printWhole(*messages_, "%s только для чтения: изменения не записываются"_866, shownName(*messages_, fileName).c_str());
        memoryChanged_ = true;
        return 1;
    }
    if (changing_) return 1;
    LibraryHeader image = header;
    image.damage |= formatDamage;
    if (!writeHeaderImage(image)) return 0;
    changing_ = true;
    // The mark is on the disk before anything it stands for is changed.
    return flushStream();
}

int Library::writeFinalHeader() {
    // What the change wrote is on the disk before the header that says it is whole.
    if (changing_ && !keepsInMemory() && !flushStream()) return 0;
    if (!writeHeaderImage(header)) return 0;
    changing_ = false;
    return 1;
}

int Library::flushStream() {
    if (ensureStream() && dosFlush(stream->file->handle) == 0) return 1;
    return failTransfer(ErrIo, ioDamage);
}

int Library::failTransfer(ErrorCode code, std::uint16_t damageBits) {
    failWith(code);
    header.damage |= damageBits;
    flags |= headerDirty;
    return 0;
}

int Library::failWith(ErrorCode code) {
    status = code;
    reportError(*messages_, code, shownName(*messages_, fileName).c_str());
    return 0;
}

int Library::rejectRecords() {
    status = ErrBadFormat;
    reportError(*messages_, ErrBadFormat, "%s %s", localText("Загрузка индексов из"_866), shownName(*messages_, fileName).c_str());
    header.damage |= formatDamage;
    flags |= headerDirty;
    return 0;
}

int Library::refuseForeign() {
    if (headerValid()) return 0;
    failWith(ErrBadParameter);
    return 1;
}

int Library::setFileLength(std::int32_t streamSize) {
    if (stale_) return 0;
    if (keepsInMemory()) return 1;
    if (!ensureStream()) return 0;
    return dosChangeSize(stream->file->handle, streamSize + static_cast<std::int32_t>(libraryHeaderSize)) == 0;
}

int Library::readSource(std::uint16_t index, SourceEntry& record) {
    if (memoryOnly()) {
        if (index >= table_.size()) return failTransfer(ErrBadFormat, ioDamage);
        record = table_[index];
        return 1;
    }
    std::int32_t at = static_cast<std::int32_t>(sourceEntrySize) * index;
    unsigned char bytes[sourceEntrySize];
    if (!ensureStream() || !seekTo(at) || stream->readRecords(bytes, sourceEntrySize) != static_cast<std::int32_t>(sourceEntrySize))
        return failTransfer(ErrBadFormat, ioDamage);
    unpackSource(bytes, record);
    return 1;
}

int Library::writeSource(std::uint16_t index, const SourceEntry& record) {
    if (refuseForeign()) return 0;
    std::int32_t at = static_cast<std::int32_t>(sourceEntrySize) * index;
    unsigned char bytes[sourceEntrySize];
    packSource(record, bytes);
    if (index < maxSources && keepsInMemory() && markChanging()) {
        if (index >= table_.size()) table_.resize(index + 1u, SourceEntry{});
        table_[index] = record;
        return 1;
    }
    if (index >= maxSources || !markChanging() || !ensureStream() || !seekTo(at) ||
        stream->writeRecords(bytes, sourceEntrySize) != static_cast<std::int32_t>(sourceEntrySize))
        return failTransfer(ErrBadFormat, ioDamage);
    return 1;
}

int Library::sourceAt(std::uint16_t k, SourceEntry& record) {
    if (k < header.sourceCount) return readSource(k, record);
    status = ErrOutOfRange;
    reportError(*messages_, ErrOutOfRange, "%s", shownName(*messages_, std::string(record.fileName, sourceNameLength(record))).c_str());
    return 0;
}

int Library::lookupSource(const char* name, SourceEntry& record) {
    // The table is read a few entries at a time; the result is that of reading it entry
    // by entry: record holds the last entry read.
    unsigned char bytes[sourceEntrySize * entriesPerRead];
    std::uint16_t count = header.sourceCount;
    std::uint16_t i = 0;
    const std::string fullName(name);
    if (memoryOnly()) {
        for (; i < count && i < table_.size(); ++i) {
            record = table_[i];
            if (namesSource(record, fullName)) return i;
        }
        if (i == count) return -1;
        failWith(ErrBadFormat);
        return -2;
    }
    const std::size_t length = fullName.size();
    const bool shortName = length < sizeof record.fileName;
    bool reachable = count > 0 && ensureStream() && seekTo(0);
    // An entry is unpacked only when it may be the one, or is the last one read.
    unsigned char last[sourceEntrySize];
    bool readAny = false;
    auto keepLast = [&] {
        if (readAny) unpackSource(last, record);
    };
    while (i < count) {
        std::uint16_t want = static_cast<std::uint16_t>(std::min<std::size_t>(entriesPerRead, count - i));
        std::int32_t got = reachable ? stream->readRecords(bytes, static_cast<std::uint16_t>(want * sourceEntrySize)) : 0;
        std::int32_t whole = got < 0 ? 0 : got / static_cast<std::int32_t>(sourceEntrySize);
        for (std::int32_t k = 0; k < whole; ++k, ++i) {
            const unsigned char* entry = bytes + k * sourceEntrySize;
            const char* field = reinterpret_cast<const char*>(entry) + 8;
            // A full name stored ends the comparison within its field.
            if (isFullName(field) && (!shortName || !sameShortName(field, name, length))) continue;
            unpackSource(entry, record);
            if (namesSource(record, fullName)) return i;
        }
        if (whole > 0) {
            std::memcpy(last, bytes + (whole - 1) * sourceEntrySize, sourceEntrySize);
            readAny = true;
        }
        if (whole < want) {
            keepLast();
            failWith(ErrBadFormat);
            return -2;
        }
    }
    keepLast();
    return -1;
}

std::vector<std::string> Library::sourceNames() {
    std::vector<std::string> names;
    unsigned char bytes[sourceEntrySize * entriesPerRead];
    const std::uint16_t count = header.sourceCount;
    if (count == 0 || !ensureStream() || !seekTo(0)) return names;
    for (std::uint16_t i = 0; i < count;) {
        const auto want = static_cast<std::uint16_t>(std::min<std::size_t>(entriesPerRead, count - i));
        const std::int32_t got = stream->readRecords(bytes, static_cast<std::uint16_t>(want * sourceEntrySize));
        const std::int32_t whole = got < 0 ? 0 : got / static_cast<std::int32_t>(sourceEntrySize);
        for (std::int32_t k = 0; k < whole; ++k, ++i) {
            SourceEntry record;
            unpackSource(bytes + k * sourceEntrySize, record);
            if (namesFile(record)) names.push_back(sourceName(record));
        }
        if (whole < want) break;
    }
    return names;
}

void Library::noteRefusedForRoom(const std::string& name) {
    if (std::find(refusedForRoom.begin(), refusedForRoom.end(), name) == refusedForRoom.end())
        refusedForRoom.push_back(name);
}

void Library::removeSourceLinks(std::uint16_t index, const SourceEntry& record) {
    std::uint16_t h = nameHash(record.fileName, sourceNameLength(record));
    std::int32_t removed = removeOwnEntries(false, index, h);
    if (removed == 0) return;
    header.keywordCount = removed >= header.keywordCount
                              ? 0
                              : static_cast<std::uint16_t>(header.keywordCount - removed);
    flags |= indexDirty | headerDirty;
}

int Library::removeSource(std::uint16_t index, SourceEntry& record) {
    if (index >= header.sourceCount) return failWith(ErrOutOfRange);
    std::uint16_t last = static_cast<std::uint16_t>(header.sourceCount - 1);
    if (index != last) {
        if (!readSource(last, record) || !writeSource(index, record)) return 0;
    }
    header.sourceCount = last;
    if (index != last) {
        std::uint16_t h = nameHash(record.fileName, sourceNameLength(record));
        for (std::int32_t p = 1, n = keywords.count(); p <= n; ++p) {
            KeywordEntry* e = static_cast<KeywordEntry*>(keywords.itemAt(p));
            if (e->libraryNumber != number || e->sourceIndex != last || e->nameHash != h) continue;
            e->sourceIndex = index;
        }
    }
    flags |= indexDirty | headerDirty;
    return 1;
}

int Library::saveIndex() {
    if (!(flags & indexDirty)) return 1;
    if (refuseForeign()) return 0;
    if (header.damage != 0) {
        status = ErrBadMode;
        return 0;
    }
    // In memory the index is the collection itself; it waits for the write-back.
    if (keepsInMemory()) return markChanging();
    std::int32_t at = static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount;
    if (!markChanging() || !ensureStream() || !seekTo(at)) return failTransfer(ErrIo, ioDamage);
    // Records are gathered into larger writes; the file gets the same bytes.
    unsigned char buffer[saveBufferSize];
    std::size_t used = 0;
    bool shortWrite = false;
    auto flush = [&]() {
        if (used && stream->writeRecords(buffer, static_cast<std::uint16_t>(used)) != static_cast<std::int32_t>(used))
            shortWrite = true;
        used = 0;
    };
    for (CollectionIterator it(keywords, false); it.valid() && !shortWrite; it.next()) {
        // The entries lie in the order they were made, not in this one: each is asked for
        // from memory a few records ahead.
        if (const void* ahead = keywords.itemAt(it.position() + 8)) __builtin_prefetch(ahead);
        const KeywordEntry* e = static_cast<const KeywordEntry*>(it.current());
        if (e->libraryNumber != number) continue;
        const std::size_t n = keywordRecordFixed + e->length;
        if (used + n > saveBufferSize) flush();
        const std::size_t packed = packKeyword(*e, buffer + used);
        if (saved_) {
            try {
                saved_->add(buffer + used);
            } catch (const std::bad_alloc&) {
                saved_.reset();  // the side index reads the records back instead
            }
        }
        used += packed;
        at += static_cast<std::int32_t>(n);
    }
    flush();
    if (shortWrite || !setFileLength(at)) return failTransfer(ErrIo, formatDamage);
    flags &= static_cast<std::uint16_t>(~indexDirty);
    return 1;
}

std::int32_t Library::removeOwnEntries(bool all, std::uint16_t sourceIndex, std::uint16_t hash) {
    struct Which {
        std::uint16_t number, sourceIndex, hash;
        bool all;
    } which{number, sourceIndex, hash, all};
    return keywords.removeTaken(
        [](void* context, void* item) {
            const Which& w = *static_cast<const Which*>(context);
            auto* e = static_cast<KeywordEntry*>(item);
            if (e->libraryNumber != w.number || (!w.all && (e->sourceIndex != w.sourceIndex || e->nameHash != w.hash)))
                return false;
            freeKeywordEntry(e);
            return true;
        },
        &which);
}

void Library::dropKeywords() {
    saveIndex();
    removeOwnEntries(true, 0, 0);
}

bool Library::linkedAlready(const KeywordEntry& probe) const {
    for (CollectionIterator it(keywords, false); it.valid(); it.next()) {
        const auto* e = static_cast<const KeywordEntry*>(it.current());
        if (e->libraryNumber == probe.libraryNumber && e->sourceIndex == probe.sourceIndex &&
            e->nameHash == probe.nameHash && e->length == probe.length &&
            std::memcmp(e->text, probe.text, probe.length) == 0)
            return true;
    }
    return false;
}

int Library::addLink(const SourceEntry& record, std::uint16_t index, const char* keyword,
                     std::size_t length, std::int32_t position) {
    return addLinkHashed(nameHash(record.fileName, sourceNameLength(record)), index, keyword, length, position, -1);
}

int Library::addLinkHashed(std::uint16_t hash, std::uint16_t index, const char* keyword, std::size_t length,
                           std::int32_t position, int knownDuplicate) {
    auto fail = [&](ErrorCode code) {
        status = code;
        reportError(*messages_, code, "%.*s", static_cast<int>(length), keyword);
        return 0;
    };
    KeywordEntry* e = newKeywordEntry(entries_, keyword, length);
    if (!e) return fail(ErrNoMemory);
    e->sourceIndex = index;
    e->position = position;
    e->nameHash = hash;
    e->libraryNumber = number;
    if (knownDuplicate < 0 ? linkedAlready(*e) : knownDuplicate != 0) {
        freeKeywordEntry(e);
        return fail(ErrDuplicate);
    }
    if (!keywords.insertAfter(e)) {
        freeKeywordEntry(e);
        return fail(ErrNoMemory);
    }
    flags |= indexDirty;
    return 1;
}

int Library::loadIndex() {
    ReadWindow reading(*this);
    built_ = true;
    if (!saveIndex()) return 0;
    if (header.damage != 0) {
        status = ErrBadMode;
        return 0;
    }
    if (header.sourceCount == 0) return 1;
    dropKeywords();
    std::int32_t pos = static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount;
    std::int32_t remaining = streamRecords() - pos;
    std::uint32_t loaded = 0;
    unsigned char block[loadBlockSize];
    while (remaining > 0 && loaded < header.keywordCount) {
        std::int32_t n = std::min<std::int32_t>(loadBlockSize, remaining);
        if (!ensureStream() || !seekTo(pos) || stream->readRecords(block, static_cast<std::uint16_t>(n)) != n)
            return rejectRecords();
        std::int32_t off = 0;
        bool accepted = false;
        while (n - off >= 10) {
            const unsigned char* rec = block + off;
            std::int32_t size = checkedRecordSize(rec, n - off, loaded, header.keywordCount);
            if (size < 0) return rejectRecords();
            if (size == 0) break;  // read again at the start of the next block
            pos += size;
            remaining -= size;
            KeywordEntry* e = keywordFromRecord(entries_, rec);
            if (!e) return failWith(ErrNoMemory);
            e->libraryNumber = number;
            if (e->sourceIndex >= header.sourceCount) {
                freeKeywordEntry(e);
                return rejectRecords();
            }
            if (!keywords.insertAfter(e)) {
                freeKeywordEntry(e);
                return failWith(ErrNoMemory);
            }
            ++loaded;
            accepted = true;
            off += size;
        }
        if (!accepted) return rejectRecords();
    }
    if (loaded != header.keywordCount) return rejectRecords();
    return 1;
}

int Library::peekIndex(IndexPeek& peek, PeekVisit visit, void* context) {
    const int peeked = beginPeek(peek) && runPeek(peek, visit, context);
    endPeek(peek);
    return peeked;
}

int Library::beginPeek(IndexPeek& peek) {
    beginRead();
    peek.begun = true;
    if (status != 0 || stale_ || (flags & indexDirty) || !headerValid() || needsRepair()) return 0;
    built_ = true;
    peek.count = header.sourceCount == 0 ? 0 : header.keywordCount;
    peek.remaining = header.sourceCount == 0 ? 0
                                             : streamRecords() - static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount;
    // The load reads no further than its last block, however much follows.
    peek.unread = std::min<std::int64_t>(peek.remaining,
                                         static_cast<std::int64_t>(peek.count) * largestRecord + loadBlockSize);
    if (peek.remaining > 0 && peek.count > 0 &&
        (!ensureStream() || !seekTo(static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount)))
        return 0;
    return 1;
}

int Library::runPeek(IndexPeek& peek, PeekVisit visit, void* context) const {
    // The window is made here, not by beginPeek: a lookup through the side index needs none.
    if (peek.remaining > 0 && peek.count > 0) {
        try {
            if (peek.window.size() < peekWindowSize) peek.window.resize(peekWindowSize);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    std::vector<unsigned char>& buffer = peek.window;
    std::int32_t remaining = peek.remaining;
    const std::uint16_t count = peek.count, sources = header.sourceCount;
    // The file is read a window at a time; within it, the blocks of the load are parsed in
    // place, each starting at the record the one before stopped at.
    std::size_t at = 0, held = 0;
    auto refill = [&](std::size_t needed) {
        std::memmove(buffer.data(), buffer.data() + at, held - at);
        held -= at;
        at = 0;
        while (held < needed && peek.unread > 0) {
            const auto n = static_cast<std::uint16_t>(
                std::min<std::int64_t>({peek.unread, peekReadSize, static_cast<std::int64_t>(buffer.size() - held)}));
            if (stream->readRecords(buffer.data() + held, n) != n) return false;
            held += n;
            peek.unread -= n;
            if (static_cast<std::int64_t>(held) + peekReadSize > static_cast<std::int64_t>(buffer.size())) break;
        }
        return held >= needed;
    };
    std::uint32_t loaded = 0;
    while (remaining > 0 && loaded < count) {
        const std::int32_t n = std::min<std::int32_t>(loadBlockSize, remaining);
        if (held - at < static_cast<std::size_t>(n) && !refill(static_cast<std::size_t>(n))) return 0;
        const unsigned char* block = buffer.data() + at;
        std::int32_t off = 0;
        bool accepted = false;
        while (n - off >= 10) {
            const std::int32_t size = checkedRecordSize(block + off, n - off, loaded, count);
            if (size < 0) return 0;
            if (size == 0) break;
            if (recordSourceIndex(block + off) >= sources) return 0;
            const unsigned char initial = upperCase866[block[off + 9]];
            if ((initial >= peek.low && initial <= peek.high) || loaded == 0 || loaded + 1 == count)
                visit(context, block + off, loaded);
            ++loaded;
            accepted = true;
            off += size;
        }
        if (!accepted) return 0;
        at += static_cast<std::size_t>(off);
        remaining -= off;
    }
    return loaded == count;
}

void Library::endPeek(IndexPeek& peek) {
    if (peek.begun) endRead();
    peek.begun = false;
}

bool Library::needsRepair() {
    std::int32_t size = streamRecords();
    return header.damage != 0 || (header.keywordCount != 0 && header.sourceCount == 0) ||
           size < static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount ||
           header.sourceCount > maxSources;
}

int Library::repairIfNeeded() {
    ReadWindow reading(*this);
    built_ = true;
    if (!needsRepair()) return 0;
    if (!headerValid() || !stream) return failWith(ErrBadParameter);
    markChanging();
    header.keywordCount = 0;
    header.sourceCount = 0;
    // Pieces are read a few at a time; a piece is written back only to a slot at or before
    // its own, so nothing unread is ever overwritten.
    constexpr std::size_t piecesPerRead = 64;
    // A source is kept once, as its first piece: a table cut short while entries moved may
    // hold one name twice.
    std::vector<std::string> kept;
    unsigned char bytes[sourceEntrySize * piecesPerRead];
    std::int32_t pos = 0;
    for (;;) {
        if (!ensureStream() || !seekTo(pos)) break;
        std::int32_t got = stream->readRecords(bytes, sizeof bytes);
        if (got < static_cast<std::int32_t>(sourceEntrySize)) break;
        std::int32_t pieces = got / static_cast<std::int32_t>(sourceEntrySize);
        for (std::int32_t k = 0; k < pieces; ++k) {
            SourceEntry record;
            unpackSource(bytes + k * sourceEntrySize, record);
            if (!namesFile(record) || !fileExists(sourceName(record).c_str())) continue;
            if (std::any_of(kept.begin(), kept.end(),
                            [&](const std::string& name) { return namesSource(record, name); }))
                continue;
            if (header.sourceCount >= maxSources) {
                // Only a hostile file holds more; the repair itself goes on.
                reportError(*messages_, ErrOutOfRange, sourceName(record).c_str());
                continue;
            }
            if (writeSource(header.sourceCount, record)) {
                ++header.sourceCount;
                kept.push_back(sourceName(record));
            }
        }
        pos += pieces * static_cast<std::int32_t>(sourceEntrySize);
        if (pieces < static_cast<std::int32_t>(piecesPerRead)) break;
    }
    setFileLength(static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount);
    header.damage = 0;
    flags |= headerDirty;
    return 1;
}

// The new rules are in memory before the write. If it fails, they stay there and the header is
// marked dirty, so close tries to write them again.
int Library::setSpecification(const Specification& spec) {
    if (refuseForeign()) return 0;
    header.spec = spec;
    if (!writeHeaderNow())
        return failTransfer(ErrIo, ioDamage);
    return 1;
}
