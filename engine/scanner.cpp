// Scanning a source for declaration lines and turning each declared keyword into a link.
#include "engine/scanner.h"

#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "platform/cp866.h"
#include "platform/dosfs.h"
#include "platform/doshandle.h"

namespace {

// A line piece of the text stream holds at most this many characters.
constexpr int scanLineMax = 256;

std::string_view textOf(const KeywordEntry* e) { return {e->text, e->length}; }

}  // namespace

std::size_t LinkIndex::Hash::operator()(const KeywordEntry* e) const {
    std::size_t h = std::hash<std::string_view>{}(textOf(e));
    return h ^ (static_cast<std::size_t>(e->nameHash) << 16 | e->sourceIndex) * 0x9E3779B97F4A7C15ull;
}

bool LinkIndex::Same::operator()(const KeywordEntry* a, const KeywordEntry* b) const {
    return a->nameHash == b->nameHash && a->sourceIndex == b->sourceIndex && textOf(a) == textOf(b);
}

bool LinkIndex::contains(const KeywordEntry& probe) const { return entries_.count(&probe) != 0; }

void LinkIndex::add(const KeywordEntry* entry) { entries_.insert(entry); }

void LinkIndex::remove(const KeywordEntry* entry) {
    auto [from, to] = entries_.equal_range(entry);
    for (auto it = from; it != to; ++it) {
        if (*it == entry) {
            entries_.erase(it);
            return;
        }
    }
}

void LinkIndex::clear() { entries_.clear(); }

bool nextDeclaredKeyword(const Specification& spec, const char* line, const char*& at,
                         DeclaredKeyword& found) {
    if (!at) {
        std::string_view text(line);
        std::string_view mark(spec.BeginMark, beginMarkLength(spec));
        std::size_t where = text.find(mark);
        if (where == std::string_view::npos) return false;
        at = line + where + mark.size();
    }
    while (*at == ' ' || *at == '\t') ++at;
    // The line's NUL is never a delimiter, whatever the specification holds.
    if (*at == 0 || *at != spec.KeyWordON) return false;
    const char* start = at + 1;
    const char* close = std::strchr(start, spec.KeyWordON);
    if (!close) return false;
    found.text = start;
    found.length = static_cast<std::size_t>(close - start);
    at = close + 1;
    return true;
}

int Library::ensureLinkIndex() {
    if (links_) return 1;
    try {
        auto index = std::make_unique<LinkIndex>();
        for (CollectionIterator it(keywords, false); it.valid(); it.next()) {
            const KeywordEntry* e = static_cast<const KeywordEntry*>(it.current());
            if (e->libraryNumber == number) index->add(e);
        }
        links_ = std::move(index);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int Library::addLink(const SourceEntry& record, std::uint16_t index, const char* keyword,
                     std::size_t length, std::int32_t position) {
    auto fail = [&](ErrorCode code) {
        status = code;
        reportError(code, "%.*s", static_cast<int>(length), keyword);
        return 0;
    };
    KeywordEntry* e = newKeywordEntry(keyword, length);
    if (!e) return fail(ErrNoMemory);
    e->sourceIndex = index;
    e->position = position;
    e->nameHash = nameHash(record.fileName, sourceNameLength(record));
    e->libraryNumber = number;
    if (!ensureLinkIndex()) {
        freeKeywordEntry(e);
        return fail(ErrNoMemory);
    }
    if (links_->contains(*e)) {
        freeKeywordEntry(e);
        return fail(ErrDuplicate);
    }
    if (!keywords.insertAfter(e)) {
        freeKeywordEntry(e);
        return fail(ErrNoMemory);
    }
    try {
        links_->add(e);
    } catch (const std::bad_alloc&) {
        links_.reset();  // rebuilt from the collection when next needed
    }
    flags |= indexDirty;
    return 1;
}

int Library::scanSource(SourceEntry& record, std::uint16_t index, bool isNew) {
    char name[sizeof record.fileName];
    bool named = namesFile(record);
    std::memcpy(name, record.fileName, sizeof name);
    name[sizeof name - 1] = 0;
    // The directory entry is taken before the scan: the scan reads no further than the size
    // it gives (a device that never ends cannot hold it up), and a file that changes while
    // it is read is seen as changed next time.
    FindData entry;
    bool listed = named && dosFindFirst(name, sourceAttributes, entry);
    // Only a regular file is scanned: a FIFO or a device could hold the scan up for ever.
    ManagedFile* file = named ? openExisting(name, OpenText | OpenReadOnly | OpenRegular, PermRead) : nullptr;
    if (!file) {
        if (!isNew) {
            removeSource(index, record);
            return 1;
        }
        status = ErrNotFound;
        reportError(ErrNotFound, name);
        return 0;
    }
    TextFile text(file);
    const Specification& spec = header.spec;
    char line[scanLineMax + 1];
    unsigned lineNumber = 0;
    std::uint32_t found = 0;
    bool overLimit = false, stopped = false;
    // With the size known, reaching it is the end of the file (a Ctrl-Z in text mode ends
    // the data earlier: the line reader then makes no progress), so the end test on the
    // handle is needed only without it.
    while (!stopped && !overLimit && (listed || !text.atEnd())) {
        ++lineNumber;
        std::int32_t position = text.tell();
        if (listed && position >= static_cast<std::int32_t>(entry.size)) break;
        int n = text.readLine(line, scanLineMax);
        if (position < 0 || (n == 0 && text.tell() <= position)) break;  // no progress
        if (n > 0) cp866::lineFromUtf8(line, static_cast<std::size_t>(n));  // keywords in CP866
        const char* at = nullptr;
        DeclaredKeyword keyword;
        while (nextDeclaredKeyword(spec, line, at, keyword)) {
            if (keyword.length == 0 || keyword.length > maxKeywordLength) {
                reportError(ErrOutOfRange, "%s\nСтрока %u; '%s' имеет длину %u"_866, name, lineNumber,
                            keyword.text, static_cast<unsigned>(keyword.length));
                break;
            }
            if (header.keywordCount + found >= maxKeywords) {
                overLimit = true;
                break;
            }
            if (!addLink(record, index, keyword.text, keyword.length, position)) {
                stopped = true;
                break;
            }
            ++found;
        }
    }
    // A new source past the table's last slot is refused like one past the keyword limit.
    if (found > 0 && isNew && header.sourceCount >= maxSources) overLimit = true;
    if (overLimit) {
        // Refused whole: the library keeps only the links it had before this source.
        removeOwnEntries(false, index, nameHash(name));
        status = ErrOutOfRange;
        reportError(ErrOutOfRange, name);
        // A listed source stays listed, without links and with no time, so that a later
        // refresh scans it again once there is room.
        if (!isNew) {
            record.fileTime = record.fileDate = 0;
            record.fileSize = 0;
            writeSource(index, record);
        }
    } else if (found > 0) {
        if (isNew) ++header.sourceCount;
        header.keywordCount = static_cast<std::uint16_t>(header.keywordCount + found);
        if (listed) {
            record.fileTime = entry.time;
            record.fileDate = entry.date;
            record.fileSize = static_cast<std::int32_t>(entry.size);
        }
        writeSource(index, record);
        flags |= headerDirty;
    } else if (!isNew) {
        removeSource(index, record);
    }
    return status == 0;
}
