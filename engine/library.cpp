// The library file: byte images, open and close, source entries, keyword records, repair.
#include "engine/library.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/texts.h"
#include "engine/scanner.h"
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

constexpr std::size_t saveBufferSize = 8192;
constexpr std::size_t loadBlockSize = 512;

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

KeywordEntry* newKeywordEntry(std::size_t length) {
    void* memory = std::calloc(1, sizeof(KeywordEntry) + length + 1);
    return static_cast<KeywordEntry*>(memory);
}

KeywordEntry* newKeywordEntry(const char* text, std::size_t length) {
    if (length < 1 || length > maxKeywordLength) return nullptr;
    KeywordEntry* entry = newKeywordEntry(length);
    if (!entry) return nullptr;
    entry->length = static_cast<std::uint8_t>(length);
    std::memcpy(entry->text, text, length);
    entry->text[length] = 0;
    return entry;
}

void freeKeywordEntry(KeywordEntry* entry) { std::free(entry); }

void freeKeywordItem(void* item) { std::free(item); }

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
    const char* name = library->fileName.c_str();
    auto outcome = [&](ErrorCode code, bool reported) {
        library->status = code;
        if (reported) reportError(code, name);
        return library;
    };
    if (!spec && !fileExists(name)) return outcome(ErrNotFound, true);
    std::uint16_t openFlags = OpenBinary | OpenReadWrite | (spec ? OpenCreate : 0);
    ManagedFile* file = openExisting(name, openFlags, PermRead | PermWrite);
    if (!file) return outcome(ErrNotFound, true);
    library->stream.reset(new (std::nothrow) RecordFile(file, 1, libraryHeaderSize));
    if (!library->stream) {
        clearfLink(file);
        return outcome(ErrNoMemory, true);
    }
    if (spec && library->stream->recordCount() <= 0) {
        // New, or no more than a header: (re)created with this specification.
        LibraryHeader& h = library->header;
        h = LibraryHeader{};
        h.magic[0] = 'V';
        h.magic[1] = 'X';
        h.signature = librarySignature;
        h.version = libraryVersion;
        h.spec = *spec;
        return library->writeHeaderImage(h) ? library : outcome(ErrIo, true);
    }
    unsigned char image[libraryHeaderSize];
    if (!library->headerPosition() || library->stream->readHeader(image) != 1)
        return outcome(ErrBadFormat, true);
    unpackHeader(image, library->header);
    if (!library->headerValid()) return outcome(ErrBadParameter, false);
    if (library->header.damage != 0) return outcome(ErrBadMode, false);
    if (spec) return outcome(ErrDuplicate, true);
    return library;
}

void Library::close() {
    if (closed_) return;
    saveIndex();
    if (stream && headerValid() && ((flags & (indexDirty | headerDirty)) || changing_)) {
        if (writeHeaderImage(header)) changing_ = false;
    }
    closed_ = true;
    links_.reset();
    stream.reset();
}

int Library::ensureStream() {
    if (!stream || closed_) return 0;
    ensureOpen(stream->file);
    return stream->file->handle > 0;
}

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
    if (changing_) return 1;
    LibraryHeader image = header;
    image.damage |= formatDamage;
    if (!writeHeaderImage(image)) return 0;
    changing_ = true;
    return 1;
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
    if (!ensureStream()) return 0;
    return dosChangeSize(stream->file->handle, streamSize + static_cast<std::int32_t>(libraryHeaderSize)) == 0;
}

int Library::readSource(std::uint16_t index, SourceEntry& record) {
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
    std::int32_t n = keywords.count(), kept = 0, removed = 0;
    for (std::int32_t r = 1; r <= n; ++r) {
        void* item = keywords.itemAt(r);
        KeywordEntry* e = static_cast<KeywordEntry*>(item);
        bool mine = e->libraryNumber == number &&
                    (all || (e->sourceIndex == sourceIndex && e->nameHash == hash));
        if (mine) {
            if (links_) links_->remove(e);
            freeKeywordEntry(e);
            ++removed;
            continue;
        }
        ++kept;
        if (kept != r) {
            keywords.moveTo(kept);
            keywords.replaceCurrent(item);
        }
    }
    while (keywords.count() > kept) {
        keywords.last();
        keywords.removeCurrent();  // a freed or already moved item
    }
    keywords.last();
    return removed;
}

void Library::dropKeywords() {
    saveIndex();
    removeOwnEntries(true, 0, 0);
    links_.reset();
}

int Library::loadIndex() {
    if (!saveIndex()) return 0;
    if (header.damage != 0) {
        status = ErrBadMode;
        return 0;
    }
    if (header.sourceCount == 0) return 1;
    dropKeywords();
    std::int32_t pos = static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount;
    std::int32_t remaining = (stream ? stream->recordCount() : 0) - pos;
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
            // Record: 0 sourceIndex  2 position  6 nameHash  8 length  9 text
            // e.g. 03 00 | 10 27 00 00 | 46 02 | 06 | "printf" = source 3, offset 10000
            const unsigned char* rec = block + off;
            int length = static_cast<signed char>(rec[8]);
            if (length < 1 || length > static_cast<int>(maxKeywordLength)) return reject();
            if (loaded > header.keywordCount) return reject();
            std::int32_t size = static_cast<std::int32_t>(keywordRecordFixed) + length;
            if (off + size > n) break;  // read again at the start of the next block
            pos += size;
            remaining -= size;
            KeywordEntry* e = newKeywordEntry(reinterpret_cast<const char*>(rec + 9), static_cast<std::size_t>(length));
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

int Library::repairIfNeeded() {
    std::int32_t size = stream ? stream->recordCount() : 0;
    bool needed = header.damage != 0 || (header.keywordCount != 0 && header.sourceCount == 0) ||
                  size < static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount ||
                  header.sourceCount > maxSources;
    if (!needed) return 0;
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
            if (header.sourceCount >= maxSources) {
                // Only a hostile file holds more; the repair itself goes on.
                reportError(ErrOutOfRange, record.fileName);
                continue;
            }
            if (writeSource(header.sourceCount, record)) ++header.sourceCount;
        }
        pos += pieces * static_cast<std::int32_t>(sourceEntrySize);
        if (pieces < static_cast<std::int32_t>(piecesPerRead)) break;
    }
    setFileLength(static_cast<std::int32_t>(sourceEntrySize) * header.sourceCount);
    header.damage = 0;
    flags |= headerDirty;
    links_.reset();
    return 1;
}

int Library::setSpecification(const Specification& spec) {
    if (refuseForeign()) return 0;
    header.spec = spec;
    if (!writeHeaderNow())
        return failTransfer(ErrIo, ioDamage);
    return 1;
}
