// Keeping a library's source table and links in step with the source files, and merging.
#include "engine/links.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/texts.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"

namespace {

// appendSource's own outcome: the name fits target's field in no form.
constexpr ErrorCode nameTooLong = -100;

bool linkable(const SourceScan::Keyword& k) { return k.length != 0 && k.length <= maxKeywordLength; }

// One source scanned into its library: the scan (the one made ahead, or one made now), what
// it comes to under the library's limits, and the links, reports and entry that follow.
class SourceRescan {
public:
    SourceRescan(Library& library, SourceEntry& record, std::uint16_t index, bool isNew)
        : library_(library), record_(record), index_(index), isNew_(isNew), name_(library.sourceName(record)) {}

    int run() {
        if (!scan()) return 0;
        if (!scan_.opened) return unopened();
        hash_ = nameHash(record_.fileName, sourceNameLength(record_));
        const Linked linked = link(plan());
        if (!linked.overLimit)
            for (const ScanFinding& f : scan_.findings)
                if (f.position <= linked.stoppedAt) reportFinding(library_.messages(), name_.c_str(), f);
        // A new source past the table's last slot is refused like one past the keyword limit.
        if (linked.overLimit || (linked.found > 0 && isNew_ && library_.header.sourceCount >= maxSources))
            refuse();
        else if (linked.found > 0)
            keep(linked.found);
        else if (!isNew_)
            library_.removeSource(index_, record_);
        return library_.status == 0;
    }

private:
    // How far the scan's keywords are taken, in order: up to the first one past the keyword
    // limit, which refuses the source, or up to and with the first duplicate, whose refused
    // link ends the linking.
    struct Plan {
        std::size_t end;
        bool overLimit;
    };
    struct Linked {
        std::uint32_t found;   // links made
        std::int32_t stoppedAt;  // where a refused link stopped the reading: no finding past it
        bool overLimit;
    };

    // The file's time, date and size are taken when it is opened: the scan reads no further
    // than that size (a device that never ends cannot hold it up), and a file that changes
    // while it is read is seen as changed next time. False without memory.
    bool scan() {
        const ScanChecks* checks = library_.scanChecks;
        const Specification& spec = library_.header.spec;
        if (!namesFile(record_) ||
            (library_.scanAhead && library_.scanAhead->take(name_.c_str(), spec, scan_, checks != nullptr)))
            return true;
        std::string host;
        ScanRoom* room = library_.scanRoom();
        if (!dosResolve(name_.c_str(), host) || (room && scanFile(spec, host, scan_, *room, checks))) return true;
        library_.status = ErrNoMemory;
        reportError(library_.messages(), ErrNoMemory, shownName(library_.messages(), name_).c_str());
        return false;
    }

    int unopened() {
        if (!isNew_) {
            library_.removeSource(index_, record_);
            return 1;
        }
        library_.status = ErrNotFound;
        reportError(library_.messages(), ErrNotFound, shownName(library_.messages(), name_).c_str());
        return 0;
    }

    Plan plan() const {
        std::uint32_t links = 0;
        for (std::size_t i = 0; i < scan_.keywords.size(); ++i) {
            if (!linkable(scan_.keywords[i])) continue;
            if (library_.header.keywordCount + links >= maxKeywords) return {i, true};
            if (i == scan_.firstDuplicate) return {i + 1, false};
            ++links;
        }
        return {scan_.keywords.size(), false};
    }

    // A link refused for want of memory stops the linking sooner than planned.
    Linked link(const Plan& plan) {
        Linked linked{0, INT32_MAX, plan.overLimit};
        for (std::size_t i = 0; i < plan.end; ++i) {
            const SourceScan::Keyword& k = scan_.keywords[i];
            const char* text = scan_.texts.data() + k.textAt;
            if (!linkable(k)) {
                reportError(library_.messages(), ErrOutOfRange, "%s\nСтрока %u; '%s' имеет длину %u"_866, shownName(library_.messages(), name_).c_str(), k.lineNumber, text,
                            k.length);
                continue;
            }
            if (!library_.addLinkHashed(hash_, index_, text, k.length, k.position, i == scan_.firstDuplicate)) {
                linked.stoppedAt = k.position;
                linked.overLimit = false;
                break;
            }
            ++linked.found;
        }
        return linked;
    }

    // Refused whole: the library keeps only the links it had before this source. A listed
    // source stays listed, without links and with no time, so that a later refresh scans it
    // again once there is room.
    void refuse() {
        library_.removeOwnEntries(false, index_, hash_);
        library_.noteRefusedForRoom(name_);
        library_.status = ErrOutOfRange;
        reportError(library_.messages(), ErrOutOfRange, shownName(library_.messages(), name_).c_str());
        if (isNew_) return;
        record_.fileTime = record_.fileDate = 0;
        record_.fileSize = 0;
        library_.writeSource(index_, record_);
    }

    void keep(std::uint32_t found) {
        LibraryHeader& header = library_.header;
        if (isNew_) ++header.sourceCount;
        header.keywordCount = static_cast<std::uint16_t>(header.keywordCount + found);
        record_.fileTime = scan_.time;
        record_.fileDate = scan_.date;
        record_.fileSize = static_cast<std::int32_t>(scan_.size);
        library_.writeSource(index_, record_);
        library_.flags |= headerDirty;
    }

    Library& library_;
    SourceEntry& record_;
    const std::uint16_t index_;
    const bool isNew_;
    const std::string name_;  // the full name the entry stands for
    std::uint16_t hash_ = 0;
    SourceScan scan_;
};

// Why other's sources cannot join target's (reported with other's name), or ErrOk.
ErrorCode mergeRefusal(const Library& target, const Library& other) {
    if (!other.headerValid()) return ErrBadParameter;
    if (target.fileName == other.fileName) return ErrDuplicate;
    unsigned char mine[specificationSize], theirs[specificationSize];
    packSpecification(target.header.spec, mine);
    packSpecification(other.header.spec, theirs);
    return std::memcmp(mine, theirs, specMarkingSize) != 0 ? ErrBadParameter : ErrOk;
}

// The full names of target's sources under their latinKey, for the names of other that differ
// only in Latin case to be told apart from them.
using NameKeys = std::unordered_map<std::string, std::vector<std::string>>;

bool listedAlready(const NameKeys& listed, const std::string& full) {
    const auto kept = listed.find(latinKey(full.c_str(), full.size()));
    if (kept == listed.end()) return false;
    for (const std::string& name : kept->second)
        if (name == full || !dosTwoFiles(name.c_str(), full.c_str())) return true;
    return false;
}

void addListed(NameKeys& listed, std::string full) {
    listed[latinKey(full.c_str(), full.size())].push_back(std::move(full));
}

// The names target lists; record holds the last entry read.
ErrorCode listedNames(Library& target, SourceEntry& record, NameKeys& listed) {
    for (std::uint16_t i = 0; i < target.header.sourceCount; ++i) {
        if (!target.readSource(i, record)) return ErrIo;
        addListed(listed, target.sourceName(record));
    }
    return ErrOk;
}

// Entry k of other, read into record, and appended to target unless target lists it. A name
// that other holds relative to itself is stored as target stores that source.
ErrorCode appendSource(Library& target, Library& other, std::uint16_t k, SourceEntry& record, NameKeys& listed) {
    if (!other.sourceAt(k, record)) return other.status ? other.status : static_cast<ErrorCode>(ErrBadFormat);
    if (!namesFile(record)) return ErrOk;
    std::string full = other.sourceName(record);
    if (listedAlready(listed, full)) return ErrOk;
    if (target.header.sourceCount >= maxSources) return ErrOutOfRange;
    const std::string held(record.fileName, sourceNameLength(record));
    std::string stored;
    if (!target.storedName(full, stored)) return nameTooLong;
    if (stored != held) {
        std::memset(record.fileName, 0, sizeof record.fileName);
        std::memcpy(record.fileName, stored.data(), stored.size());
    }
    if (!target.writeSource(target.header.sourceCount, record)) return ErrIo;
    addListed(listed, std::move(full));
    ++target.header.sourceCount;
    return ErrOk;
}

// other's new sources appended to target, one by one; a failure is reported with the name
// of the entry read last. The header is written either way.
int appendSources(Library& target, Library& other) {
    SourceEntry record;
    std::memset(&record, 0, sizeof record);
    ErrorCode failed = ErrOk;
    try {
        NameKeys listed;
        failed = listedNames(target, record, listed);
        std::uint16_t k = 0;
        for (; failed == ErrOk && k < other.header.sourceCount; ++k)
            failed = appendSource(target, other, k, record, listed);
        // A full table refuses the rest too: the first is reported, every one counted.
        for (auto rest = static_cast<std::uint16_t>(k - 1); failed == ErrOutOfRange && rest < other.header.sourceCount; ++rest) {
            SourceEntry entry;
            if (!other.sourceAt(rest, entry)) {
                static_cast<void>(other.takeStatus());
                break;
            }
            if (namesFile(entry) && !listedAlready(listed, other.sourceName(entry)))
                target.noteRefusedForRoom(other.sourceName(entry));
        }
    } catch (const std::bad_alloc&) {
        failed = ErrNoMemory;
    }
    if (failed == nameTooLong) {
        target.status = ErrOutOfRange;
        reportNameTooLong(target.messages(), other.sourceName(record));
    } else if (failed != ErrOk) {
        target.status = failed;
        reportError(target.messages(), failed, "%s", shownName(target.messages(), std::string(record.fileName, sourceNameLength(record))).c_str());
    } else {
        target.header.damage = 0;
    }
    target.writeHeaderNow();
    return failed == ErrOk;
}

}  // namespace

int scanSource(Library& library, SourceEntry& record, std::uint16_t index, bool isNew) {
    const int scanned = SourceRescan(library, record, index, isNew).run();
    if (library.scanProgress) library.scanProgress->sourceScanned(library);
    return scanned;
}

int findSource(Library& library, const char* name, SourceEntry& record) {
    int i = library.lookupSource(name, record);
    return i < 0 ? -1 : i;
}

void reportNameTooLong(MessageSink& messages, const std::string& name) {
    reportError(messages, ErrOutOfRange, localText("Имя слишком длинное для записи: %s (%u символов)"_866), name.c_str(),
                static_cast<unsigned>(storedNameLimit));
}

int updateSource(Library& library, const char* name) {
    // Refused before any link of it reaches the shared collection.
    if (library.refuseForeign()) return 0;
    SourceEntry record;
    int i = library.lookupSource(name, record);
    if (i == -2) return 0;
    bool isNew = i < 0;
    if (isNew) {
        std::string stored;
        if (!library.storedName(name, stored)) {
            library.status = ErrOutOfRange;
            reportNameTooLong(library.messages(), name);
            return 0;
        }
        std::memset(&record, 0, sizeof record);
        std::memcpy(record.fileName, stored.data(), stored.size());
        i = library.header.sourceCount;
    } else {
        library.removeSourceLinks(static_cast<std::uint16_t>(i), record);
    }
    // isNew follows whether the table lists the source: an entry of a damaged table with
    // a zero date must not be counted a second time.
    return scanSource(library, record, static_cast<std::uint16_t>(i), isNew);
}

int refreshAll(Library& library) {
    if (library.refuseForeign()) return 0;
    library.dropKeywords();
    library.header.keywordCount = 0;
    library.flags |= headerDirty;
    ScanAheadScope ahead(library, library.sourceNames());
    for (std::uint16_t i = 0; i < library.header.sourceCount;) {
        SourceEntry record;
        if (!library.readSource(i, record)) return 0;
        std::uint16_t before = library.header.sourceCount;
        if (namesFile(record) && fileExists(library.sourceName(record).c_str())) {
            if (!scanSource(library, record, i, false)) {
                // The scan reported why; one bad source must not cost the later ones
                // their links.
                if (library.status == ErrNoMemory) return 0;  // left for the caller to see
                static_cast<void>(library.takeStatus());
            }
        } else if (!library.removeSource(i, record)) {
            return 0;
        }
        if (library.header.sourceCount < before) continue;  // the former last source is at i now
        ++i;
    }
    return 1;
}

int deleteSource(Library& library, const char* name) {
    if (library.refuseForeign()) return 0;
    SourceEntry record;
    // A table that cannot be read (reported as such) does not list the name either.
    int i = findSource(library, name, record);
    if (i < 0) {
        library.status = ErrNotFound;
        reportError(library.messages(), ErrNotFound, shownName(library.messages(), library.fileName).c_str());
        return 0;
    }
    library.removeSourceLinks(static_cast<std::uint16_t>(i), record);
    return library.removeSource(static_cast<std::uint16_t>(i), record);
}

int sourceChanged(Library& library, std::uint16_t index, SourceEntry& record) {
    if (!library.readSource(index, record)) {
        std::memset(&record, 0, sizeof record);
        return 1;
    }
    if (!namesFile(record)) return 1;
    FindData data;
    if (!dosFindFile(library.sourceName(record).c_str(), sourceAttributes, data)) return 1;
    return !recordsState(record, data.time, data.date, data.size);
}

int mergeFrom(Library& target, Library& other) {
    if (target.refuseForeign()) return 0;
    target.dropKeywords();
    if (target.header.damage != 0) {
        target.status = ErrBadMode;
        return 0;
    }
    // A list library that needed a repair is merged as repaired and then rescanned, so
    // it does not leave the run without its links. (One that is no library is never
    // repaired.)
    const bool otherRepaired = other.repairIfNeeded() != 0;
    int merged = 0;
    if (const ErrorCode refused = mergeRefusal(target, other)) {
        target.status = refused;
        reportError(target.messages(), refused, shownName(target.messages(), other.fileName).c_str());
    } else {
        merged = appendSources(target, other);
    }
    if (otherRepaired) refreshAll(other);
    return merged;
}

ScanAheadScope::ScanAheadScope(Library& library, const std::vector<std::string>& names)
    : library_(library), ahead_(library.header.spec, names, library.scanChecks), previous_(library.scanAhead) {
    library.scanAhead = &ahead_;
}

ScanAheadScope::~ScanAheadScope() { library_.scanAhead = previous_; }
