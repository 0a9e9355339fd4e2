// Keeping a library's source table and links in step with the source files, and merging.
#include "engine/links.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "common/paths.h"
#include "engine/library.h"
#include "engine/scanner.h"
#include "platform/dosfs.h"

namespace {

char latinUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The key under which names that differ only in Latin case meet.
std::string latinKey(const char* name, std::size_t length) {
    std::string key(name, length);
    for (char& c : key) c = latinUpper(c);
    return key;
}

constexpr std::size_t entriesPerRead = 64;

}  // namespace

namespace {

// sameFileName of a field and a name of length characters, fewer than the field holds: the
// field must end where the name does. Compared from the end, where names of one directory
// differ.
bool sameShortName(const char* field, const char* name, std::size_t length) {
    if (field[length] != 0) return false;
    for (std::size_t i = length; i-- > 0;)
        if (latinUpper(field[i]) != latinUpper(name[i])) return false;
    return true;
}

}  // namespace

bool sameFileName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a == *b) {
            if (*a == 0) return true;
        } else if (latinUpper(*a) != latinUpper(*b)) {
            return false;
        }
    }
}

int Library::lookupSource(const char* name, SourceEntry& record) {
    // The table is read a few entries at a time; the result is that of reading it entry
    // by entry: record holds the last entry read.
    unsigned char bytes[sourceEntrySize * entriesPerRead];
    std::uint16_t count = header.sourceCount;
    std::uint16_t i = 0;
    if (memoryOnly()) {
        for (; i < count && i < table_.size(); ++i) {
            record = table_[i];
            if (namesFile(record) && sameFileName(record.fileName, name)) return i;
        }
        if (i == count) return -1;
        status = ErrBadFormat;
        reportError(ErrBadFormat, fileName.c_str());
        return -2;
    }
    const std::size_t length = std::strlen(name);
    const bool shortName = length < sizeof record.fileName;
    bool reachable = count > 0 && ensureStream() && seekTo(0);
    // An entry is unpacked only when it is the one, or the last one read.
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
            if (shortName) {
                // A name shorter than the field ends the comparison within it.
                if (!sameShortName(reinterpret_cast<const char*>(entry) + 8, name, length)) continue;
                unpackSource(entry, record);
                if (namesFile(record)) return i;
                continue;
            }
            unpackSource(entry, record);
            if (namesFile(record) && sameFileName(record.fileName, name)) return i;
        }
        if (whole > 0) {
            std::memcpy(last, bytes + (whole - 1) * sourceEntrySize, sourceEntrySize);
            readAny = true;
        }
        if (whole < want) {
            keepLast();
            status = ErrBadFormat;
            reportError(ErrBadFormat, fileName.c_str());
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
            if (namesFile(record)) names.emplace_back(record.fileName);
        }
        if (whole < want) break;
    }
    return names;
}

int Library::findSource(const char* name, SourceEntry& record) {
    int i = lookupSource(name, record);
    return i < 0 ? -1 : i;
}

int Library::updateSource(const char* name) {
    // Refused before any link of it reaches the shared collection.
    if (refuseForeign()) return 0;
    SourceEntry record;
    if (std::strlen(name) >= sizeof record.fileName) {
        status = ErrOutOfRange;
        reportError(ErrOutOfRange, name);
        return 0;
    }
    int i = lookupSource(name, record);
    if (i == -2) return 0;
    bool isNew = i < 0;
    if (isNew) {
        std::memset(&record, 0, sizeof record);
        std::strcpy(record.fileName, name);
        i = header.sourceCount;
    } else {
        removeSourceLinks(static_cast<std::uint16_t>(i), record);
    }
    // isNew follows whether the table lists the source: an entry of a damaged table with
    // a zero date must not be counted a second time.
    return scanSource(record, static_cast<std::uint16_t>(i), isNew);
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
    if (index >= header.sourceCount) {
        status = ErrOutOfRange;
        reportError(ErrOutOfRange, fileName.c_str());
        return 0;
    }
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

int Library::refreshAll() {
    if (refuseForeign()) return 0;
    dropKeywords();
    header.keywordCount = 0;
    flags |= headerDirty;
    ScanAheadScope ahead(*this, sourceNames());
    for (std::uint16_t i = 0; i < header.sourceCount;) {
        SourceEntry record;
        if (!readSource(i, record)) return 0;
        std::uint16_t before = header.sourceCount;
        if (namesFile(record) && fileExists(record.fileName)) {
            if (!scanSource(record, i, false)) {
                // The scan reported why; one bad source must not cost the later ones
                // their links.
                if (status == ErrNoMemory) return 0;  // left for the caller to see
                static_cast<void>(takeStatus());
            }
        } else if (!removeSource(i, record)) {
            return 0;
        }
        if (header.sourceCount < before) continue;  // the former last source is at i now
        ++i;
    }
    return 1;
}

int Library::deleteSource(const char* name) {
    if (refuseForeign()) return 0;
    SourceEntry record;
    // A table that cannot be read (reported as such) does not list the name either.
    int i = findSource(name, record);
    if (i < 0) {
        status = ErrNotFound;
        reportError(ErrNotFound, fileName.c_str());
        return 0;
    }
    removeSourceLinks(static_cast<std::uint16_t>(i), record);
    return removeSource(static_cast<std::uint16_t>(i), record);
}

int Library::sourceChanged(std::uint16_t index, SourceEntry& record) {
    if (!readSource(index, record)) {
        std::memset(&record, 0, sizeof record);
        return 1;
    }
    if (!namesFile(record)) return 1;
    FindData data;
    if (!dosFindFirst(record.fileName, sourceAttributes, data))
        return 1;
    return !recordsState(record, data.time, data.date, data.size);
}

int Library::mergeFrom(Library& other) {
    if (refuseForeign()) return 0;
    dropKeywords();
    if (header.damage != 0) {
        status = ErrBadMode;
        return 0;
    }
    // A list library that needed a repair is merged as repaired and then rescanned, so
    // it does not leave the run without its links.
    bool otherRepaired = other.repairIfNeeded() != 0;
    auto rescanOther = [&]() {
        if (otherRepaired) other.refreshAll();
    };
    if (!other.headerValid()) {
        status = ErrBadParameter;
        reportError(ErrBadParameter, other.fileName.c_str());
        return 0;
    }
    if (fileName == other.fileName) {
        status = ErrDuplicate;
        reportError(ErrDuplicate, other.fileName.c_str());
        rescanOther();
        return 0;
    }
    unsigned char mine[specificationSize], theirs[specificationSize];
    packSpecification(header.spec, mine);
    packSpecification(other.header.spec, theirs);
    if (std::memcmp(mine, theirs, specMarkingSize) != 0) {
        status = ErrBadParameter;
        reportError(ErrBadParameter, other.fileName.c_str());
        rescanOther();
        return 0;
    }
    SourceEntry record;
    std::memset(&record, 0, sizeof record);
    auto failure = [&]() {
        reportError(status, "%.*s", static_cast<int>(sourceNameLength(record)), record.fileName);
        writeHeaderNow();
        rescanOther();
        return 0;
    };
    try {
        std::unordered_set<std::string> listed;
        for (std::uint16_t i = 0; i < header.sourceCount; ++i) {
            if (!readSource(i, record)) {
                status = ErrIo;
                return failure();
            }
            listed.insert(latinKey(record.fileName, sourceNameLength(record)));
        }
        for (std::uint16_t k = 0; k < other.header.sourceCount; ++k) {
            if (!other.sourceAt(k, record)) {
                status = other.status ? other.status : static_cast<ErrorCode>(ErrBadFormat);
                return failure();
            }
            std::string key = latinKey(record.fileName, sourceNameLength(record));
            if (!namesFile(record) || listed.count(key)) continue;
            if (header.sourceCount >= maxSources) {
                status = ErrOutOfRange;
                return failure();
            }
            if (!writeSource(header.sourceCount, record)) {
                status = ErrIo;
                return failure();
            }
            listed.insert(std::move(key));
            ++header.sourceCount;
        }
    } catch (const std::bad_alloc&) {
        status = ErrNoMemory;
        return failure();
    }
    header.damage = 0;
    writeHeaderNow();
    rescanOther();
    return 1;
}
