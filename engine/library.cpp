// The library file: byte images, open and close, source entries, keyword records, repair.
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
#include "engine/links.h"
#include "engine/scanner.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/doshandle.h"

const Specification defaultSpecification = {"<!--", '~', '#', "No comment"};

namespace {

void put16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint16_t get16(const unsigned char* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t get32(const unsigned char* at) {
    return get16(at) | (static_cast<std::uint32_t>(get16(at + 2)) << 16);
}

// Large writes: each costs the file system about as much as a few kilobytes of copying.
constexpr std::size_t saveBufferSize = 60 * 1024;
constexpr std::size_t loadBlockSize = 512;
constexpr std::size_t largestRecord = keywordRecordFixed + maxKeywordLength;
// What peekIndex reads at a time: large reads into memory that stays in the cache.
constexpr std::size_t peekWindowSize = 128 * 1024;
constexpr std::int64_t peekReadSize = 60 * 1024;  // within what one read takes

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

// Libraries of this process that hold their lock, for the check after an out-of-order lock.
std::vector<Library*> lockHolders;

void lockNotice(const char* name) {
    const char* format = localText("Ожидание: %s занят другой программой\n"_866);
    std::string line(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, name)), '\0');
    std::snprintf(line.data(), line.size() + 1, format, name);
    writeStderr(line.c_str());
}

LibraryHeader newHeader(const Specification& spec) {
    LibraryHeader h{};
    h.magic[0] = 'V';
    h.magic[1] = 'X';
    h.signature = librarySignature;
    h.version = libraryVersion;
    h.spec = spec;
    return h;
}

}  // namespace

// Specification, 64 bytes:  0 BeginMark[16]  16 KeyWordON  17 KeyWordOFF  18 RefComment[46]
void packSpecification(const Specification& spec, unsigned char out[64]) {
    std::memcpy(out, spec.BeginMark, 16);
    out[16] = static_cast<unsigned char>(spec.KeyWordON);
    out[17] = static_cast<unsigned char>(spec.KeyWordOFF);
    std::memcpy(out + 18, spec.RefComment, 46);
}

void unpackSpecification(const unsigned char in[64], Specification& spec) {
    std::memcpy(spec.BeginMark, in, 16);
    spec.KeyWordON = static_cast<char>(in[16]);
    spec.KeyWordOFF = static_cast<char>(in[17]);
    std::memcpy(spec.RefComment, in + 18, 46);
}

// Header, 90 bytes: 0 "VX"  2 62 FF  4 04 01  6 keywordCount  8 sourceCount
//                   10 spec[64]  74 damage  76 reserved[14]
void packHeader(const LibraryHeader& header, unsigned char out[90]) {
    out[0] = static_cast<unsigned char>(header.magic[0]);
    out[1] = static_cast<unsigned char>(header.magic[1]);
    put16(out + 2, header.signature);
    put16(out + 4, header.version);
    put16(out + 6, header.keywordCount);
    put16(out + 8, header.sourceCount);
    packSpecification(header.spec, out + 10);
    put16(out + 74, header.damage);
    std::memcpy(out + 76, header.reserved, 14);
}

void unpackHeader(const unsigned char in[90], LibraryHeader& header) {
    header.magic[0] = static_cast<char>(in[0]);
    header.magic[1] = static_cast<char>(in[1]);
    header.signature = get16(in + 2);
    header.version = get16(in + 4);
    header.keywordCount = get16(in + 6);
    header.sourceCount = get16(in + 8);
    unpackSpecification(in + 10, header.spec);
    header.damage = get16(in + 74);
    std::memcpy(header.reserved, in + 76, 14);
}

// Source entry, 88 bytes: 0 fileTime  2 fileDate  4 fileSize  8 fileName[80]
void packSource(const SourceEntry& record, unsigned char out[88]) {
    put16(out, record.fileTime);
    put16(out + 2, record.fileDate);
    put32(out + 4, static_cast<std::uint32_t>(record.fileSize));
    std::memcpy(out + 8, record.fileName, 80);
}

void unpackSource(const unsigned char in[88], SourceEntry& record) {
    record.fileTime = get16(in);
    record.fileDate = get16(in + 2);
    record.fileSize = static_cast<std::int32_t>(get32(in + 4));
    std::memcpy(record.fileName, in + 8, 80);
}

std::uint16_t nameHash(const char* name, std::size_t length) {
    std::uint16_t h = 0;
    for (std::size_t i = 0; i < length; ++i) {
        h ^= static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(name[i])));
        h = static_cast<std::uint16_t>((h << 1) | (h >> 15));
    }
    return h;
}

std::uint16_t nameHash(const char* name) { return nameHash(name, std::strlen(name)); }

std::size_t fieldLength(const char* field, std::size_t width) {
    const void* nul = std::memchr(field, 0, width);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width - 1;
}

bool namesFile(const SourceEntry& record) {
    const void* nul = std::memchr(record.fileName, 0, sizeof record.fileName);
    // A wildcard would make a directory search of the name: it names no one file.
    return nul && record.fileName[0] && !std::strpbrk(record.fileName, "*?");
}

namespace {

bool lineFeedKeyword = false;

// Keyword entries are carved from blocks aligned to their size, so that an entry finds its
// block from its address: one allocation serves hundreds of entries, which lie side by side
// in the order they were made. A block counts its entries, and one more while a thread
// fills it; it goes back to the heap with the last of them.
constexpr std::size_t entryBlockSize = 64 * 1024;
constexpr std::size_t entryAlignment = alignof(KeywordEntry);

struct EntryBlock {
    std::atomic<std::uint32_t> references{1};
    std::uint32_t used = 0;  // bytes from the block's start
};

constexpr std::size_t roundedToEntry(std::size_t bytes) {
    return (bytes + entryAlignment - 1) / entryAlignment * entryAlignment;
}

void releaseBlock(EntryBlock* block) {
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block->~EntryBlock();
    std::free(block);
}

// The block this thread fills.
struct FilledBlock {
    EntryBlock* block = nullptr;
    ~FilledBlock() {
        if (block) releaseBlock(block);
        block = nullptr;  // an entry made after this starts a block of its own
    }
};
thread_local FilledBlock filled;

void* entryMemory(std::size_t bytes) {
    bytes = roundedToEntry(bytes);
    EntryBlock* block = filled.block;
    if (!block || block->used + bytes > entryBlockSize) {
        void* memory = std::aligned_alloc(entryBlockSize, entryBlockSize);
        if (!memory) return nullptr;
        auto* fresh = new (memory) EntryBlock;
        fresh->used = static_cast<std::uint32_t>(roundedToEntry(sizeof(EntryBlock)));
        if (block) releaseBlock(block);
        filled.block = block = fresh;
    }
    void* at = reinterpret_cast<char*>(block) + block->used;
    block->used += static_cast<std::uint32_t>(bytes);
    block->references.fetch_add(1, std::memory_order_relaxed);
    return at;
}

}  // namespace

bool keywordWithLineFeedMade() { return lineFeedKeyword; }

KeywordEntry* newKeywordEntry(const char* text, std::size_t length) {
    if (length < 1 || length > maxKeywordLength) return nullptr;
    // Every field is set here; the text needs no zeroing first.
    auto* entry = static_cast<KeywordEntry*>(entryMemory(sizeof(KeywordEntry) + length + 1));
    if (!entry) return nullptr;
    entry->libraryNumber = 0;
    entry->sourceIndex = 0;
    entry->position = 0;
    entry->nameHash = 0;
    entry->length = static_cast<std::uint8_t>(length);
    std::memcpy(entry->text, text, length);
    entry->text[length] = 0;
    if (std::memchr(text, '\n', length)) lineFeedKeyword = true;
    return entry;
}

void freeKeywordEntry(KeywordEntry* entry) {
    if (!entry) return;
    const auto at = reinterpret_cast<std::uintptr_t>(entry);
    releaseBlock(reinterpret_cast<EntryBlock*>(at & ~static_cast<std::uintptr_t>(entryBlockSize - 1)));
}

void freeKeywordItem(void* item) { freeKeywordEntry(static_cast<KeywordEntry*>(item)); }

const char* keywordText(const KeywordEntry& entry) { return entry.text; }

// ---------------------------------------------------------------------------------------

Library::Library(Collection& keywords, std::uint16_t number, const char* fileName)
    : keywords(keywords), fileName(fileName), number(number) {}

Library::~Library() { close(); }

bool Library::headerValid() const {
    return header.magic[0] == 'V' && header.magic[1] == 'X' && header.signature == librarySignature;
}

Library* Library::open(Collection& keywords, std::uint16_t number, const char* fileName,
                       const Specification* spec) {
    Library* library = new (std::nothrow) Library(keywords, number, fileName);
    if (!library) return nullptr;
    library->openFile(spec);
    library->endRead();
    return library;
}

void Library::openFile(const Specification* spec) {
    const char* name = fileName.c_str();
    auto outcome = [&](ErrorCode code, bool reported) {
        status = code;
        if (reported) reportError(code, name);
    };
    if (!spec && !fileExists(name)) return outcome(ErrNotFound, true);
    bool created = false;
    if (spec && !fileExists(name)) {
        // Made whole under its name, or not at all: a crash leaves no empty library.
        unsigned char image[libraryHeaderSize];
        packHeader(newHeader(*spec), image);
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
        header = newHeader(*spec);
        return;
    }
    if (spec && stream->recordCount() <= 0) {
        // New, or no more than a header: (re)created with this specification.
        header = newHeader(*spec);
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
        takeLock(!libraryWriteBackAtClose);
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
    lock_ = lockFile(fileName.c_str(), exclusive, lockNotice);
    if (lock_ < 0) return;
    lockHolders.push_back(this);
    // Taken out of order, the other locks were let go for a moment.
    for (Library* other : lockHolders)
        if (other != this && lockChanged(other->lock_)) other->changedWhileLetGo();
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
    unlockFile(lock_);
    lock_ = -1;
    lockHolders.erase(std::remove(lockHolders.begin(), lockHolders.end(), this), lockHolders.end());
}

void Library::becomeStale() {
    if (stale_) return;
    stale_ = true;
    printMessage("%s изменён другой программой"_866, fileName.c_str());
}

void Library::beginRead() {
    if (!libraryWriteBackAtClose || lock_ >= 0 || stale_ || closed_ || !stream) return;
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
    if (!libraryWriteBackAtClose || lock_ < 0) return;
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
        saveIndex();
        if (stream && headerValid() && ((flags & (indexDirty | headerDirty)) || changing_)) writeFinalHeader();
    }
    releaseLock();
    closed_ = true;
    stream.reset();
}

void Library::writeBack() {
    const bool dirty = memoryChanged_ || (flags & (indexDirty | headerDirty));
    if (!dirty || !stream || !headerValid() || readOnly_) return;
    if (!stale_ && libraryWriteBackAtClose) {
        takeLock(true);
        FileIdentity now;
        if (lock_ < 0 || !lockIdentity(lock_, now) || !(now == loaded_) || !now.sameFile(stream->file->identity))
            stale_ = true;
    }
    if (stale_) {
        // Nothing is lost: the rescans this run made are made again by the next lookup.
        printMessage("%s изменён другой программой; изменения не записаны"_866, fileName.c_str());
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

std::int32_t Library::streamRecords() { return ensureStream() ? stream->recordCount() : 0; }

int Library::seekTo(std::int32_t position) {
    return stream->seek(position, SeekStart) == position;
}

// The header transfers restore the stream position, which must therefore lie after the
// header: a freshly opened handle stands at byte 0.
int Library::headerPosition() {
    if (!ensureStream()) return 0;
    if (stream->tell() < 0) stream->seek(0, SeekStart);
    return 1;
}

int Library::writeHeaderImage(const LibraryHeader& image) {
    if (stale_) return 0;
    if (keepsInMemory()) return markChanging();
    if (!headerPosition()) return 0;
    unsigned char bytes[libraryHeaderSize];
    packHeader(image, bytes);
    return stream->writeHeader(bytes) == 1;
}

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
            printMessage("%s только для чтения: изменения не записываются"_866, fileName.c_str());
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
    status = code;
    reportError(code, fileName.c_str());
    header.damage |= damageBits;
    flags |= headerDirty;
    return 0;
}

int Library::refuseForeign() {
    if (headerValid()) return 0;
    status = ErrBadParameter;
    reportError(ErrBadParameter, fileName.c_str());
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
    reportError(ErrOutOfRange, "%.*s", static_cast<int>(sourceNameLength(record)), record.fileName);
    return 0;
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
        std::size_t n = keywordRecordFixed + e->length;
        if (used + n > saveBufferSize) flush();
        // Record: 0 sourceIndex  2 position  6 nameHash  8 length  9 text (no NUL)
        unsigned char* out = buffer + used;
        put16(out, e->sourceIndex);
        put32(out + 2, static_cast<std::uint32_t>(e->position));
        put16(out + 6, e->nameHash);
        out[8] = e->length;
        std::memcpy(out + 9, e->text, e->length);
        used += n;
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
    auto reject = [&]() {
        status = ErrBadFormat;
        reportError(ErrBadFormat, "%s %s", localText("Загрузка индексов из"_866), fileName.c_str());
        header.damage |= formatDamage;
        flags |= headerDirty;
        return 0;
    };
    auto noMemory = [&]() {
        status = ErrNoMemory;
        reportError(ErrNoMemory, fileName.c_str());
        return 0;
    };
    while (remaining > 0 && loaded < header.keywordCount) {
        std::int32_t n = std::min<std::int32_t>(loadBlockSize, remaining);
        if (!ensureStream() || !seekTo(pos) || stream->readRecords(block, static_cast<std::uint16_t>(n)) != n)
            return reject();
        std::int32_t off = 0;
        bool accepted = false;
        while (n - off >= 10) {
            const unsigned char* rec = block + off;
            std::int32_t size = checkedRecordSize(rec, n - off, loaded, header.keywordCount);
            if (size < 0) return reject();
            if (size == 0) break;  // read again at the start of the next block
            pos += size;
            remaining -= size;
            KeywordEntry* e = newKeywordEntry(reinterpret_cast<const char*>(rec + 9), rec[8]);
            if (!e) return noMemory();
            e->sourceIndex = get16(rec);
            e->position = static_cast<std::int32_t>(get32(rec + 2));
            e->nameHash = get16(rec + 6);
            e->libraryNumber = number;
            if (e->sourceIndex >= header.sourceCount) {
                freeKeywordEntry(e);
                return reject();
            }
            if (!keywords.insertAfter(e)) {
                freeKeywordEntry(e);
                return noMemory();
            }
            ++loaded;
            accepted = true;
            off += size;
        }
        if (!accepted) return reject();
    }
    if (loaded != header.keywordCount) return reject();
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
    if (peek.remaining > 0 && peek.count > 0) {
        try {
            if (peek.window.size() < peekWindowSize) peek.window.resize(peekWindowSize);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (!ensureStream() || !seekTo(static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount)) return 0;
    }
    return 1;
}

int Library::runPeek(IndexPeek& peek, PeekVisit visit, void* context) const {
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
            if (get16(block + off) >= sources) return 0;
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
    if (!headerValid() || !stream) {
        status = ErrBadParameter;
        reportError(ErrBadParameter, fileName.c_str());
        return 0;
    }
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
            if (!namesFile(record) || !fileExists(record.fileName)) continue;
            if (std::any_of(kept.begin(), kept.end(),
                            [&](const std::string& name) { return sameFileName(name.c_str(), record.fileName); }))
                continue;
            if (header.sourceCount >= maxSources) {
                // Only a hostile file holds more; the repair itself goes on.
                reportError(ErrOutOfRange, record.fileName);
                continue;
            }
            if (writeSource(header.sourceCount, record)) {
                ++header.sourceCount;
                kept.emplace_back(record.fileName);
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

int Library::setSpecification(const Specification& spec) {
    if (refuseForeign()) return 0;
    header.spec = spec;
    if (!writeHeaderNow())
        return failTransfer(ErrIo, ioDamage);
    return 1;
}
