// Walks through the index of a set in the order of the sorted collection, read from the
// libraries' side indexes and records.
#include "lsp/sidekeys.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The sort of a loaded index first exchanges its last entry with its first when the first
// sorts before it; the first then goes behind the entries equal to it up to case, and the
// last in front of its own. Every other entry keeps its load order among its equals.
int tieOfEnds(bool apart, bool first, bool last) { return !apart ? 0 : first ? 1 : last ? -1 : 0; }

bool before(const char* a, int tieA, std::uint32_t rankA, const char* b, int tieB, std::uint32_t rankB) {
    const int c = compareKeywordTexts(a, b);
    if (c != 0) return c > 0;
    return tieA != tieB ? tieA < tieB : rankA < rankB;
}

KeywordCopy copyOf(EntryMaker& maker, const unsigned char* record, std::uint16_t library) {
    KeywordCopy entry(keywordFromRecord(maker, record));
    if (!entry) throw std::bad_alloc();
    entry->libraryNumber = library;
    return entry;
}

}  // namespace

KeywordCopy copyEntry(EntryMaker& maker, const KeywordEntry& entry) {
    KeywordCopy copy(newKeywordEntry(maker, entry.text, entry.length));
    if (!copy) throw std::bad_alloc();
    copy->libraryNumber = entry.libraryNumber;
    copy->sourceIndex = entry.sourceIndex;
    copy->position = entry.position;
    copy->nameHash = entry.nameHash;
    return copy;
}

bool indexedBefore(const IndexedRecord& a, const IndexedRecord& b) {
    return before(a.entry->text, a.tie, a.rank, b.entry->text, b.tie, b.rank);
}

struct SideKeywords::Library_ {
    Library* library = nullptr;
    Library::IndexPeek peek;
    SideReader reader;
    std::uint32_t base = 0;  // records of the libraries before it
    std::uint32_t count = 0;
};

SideKeywords::SideKeywords(LibrarySet& set, bool makeMissing, const std::function<bool(const Library&)>& leaveOut) {
    for (std::uint16_t i = 0; i < set.libraries.count(); ++i) {
        auto* library = static_cast<Library*>(set.libraries.itemAt(i));
        libraries_.push_back(std::make_unique<Library_>());
        Library_& l = *libraries_.back();
        l.library = library;
        l.base = total_;
        if (leaveOut && leaveOut(*library)) continue;
        const bool begun = library->beginPeek(l.peek);
        bool open = begun && l.reader.open(*library);
        // Made from the file as this read finds it, and checked against it as any other.
        if (begun && !open && makeMissing) open = makeSideIndex(*library, l.peek) && l.reader.open(*library);
        library->status = 0;
        if (!open) return;
        l.count = l.reader.count();
        total_ += l.count;
        if (l.count > 0) {
            if (firstLibrary_ < 0) firstLibrary_ = i;
            lastLibrary_ = i;
        }
    }
    if (total_ >= 2) {
        SideRecord first, last, other;
        if (!libraries_[static_cast<std::size_t>(firstLibrary_)]->reader.ends(first, other) ||
            !libraries_[static_cast<std::size_t>(lastLibrary_)]->reader.ends(other, last))
            return;
        try {
            endsApart_ = compareKeywordTexts(copyOf(maker_, last.bytes, 0)->text, copyOf(maker_, first.bytes, 0)->text) < 0;
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    ready_ = true;
}

SideKeywords::~SideKeywords() {
    for (auto& l : libraries_) l->library->endPeek(l->peek);
}

int SideKeywords::tieOf(std::size_t library, std::uint32_t ordinal) const {
    const bool first = static_cast<int>(library) == firstLibrary_ && ordinal == 0;
    const bool last = static_cast<int>(library) == lastLibrary_ && ordinal + 1 == libraries_[library]->count;
    return tieOfEnds(endsApart_, first, last);
}

bool SideKeywords::indexed(std::size_t library, const SideRecord& record, IndexedRecord& out) const {
    const Library_& l = *libraries_[library];
    out.entry = copyOf(maker_, record.bytes, l.library->number);
    out.rank = l.base + record.ordinal;
    out.tie = tieOf(library, record.ordinal);
    return true;
}

// One ordered run of the index: a library's entries from a place in its sorted order, the
// two ends of the load order excepted, or one of those ends alone.
struct SideKeywords::Stream {
    std::size_t library = 0;
    std::uint32_t place = 0;  // the next entry of the library's sorted order
    bool single = false;      // an end alone: nothing follows
    IndexedRecord head;
};

bool SideKeywords::isEnd(std::size_t library, std::uint32_t ordinal) const {
    return (static_cast<int>(library) == firstLibrary_ && ordinal == 0) ||
           (static_cast<int>(library) == lastLibrary_ && ordinal + 1 == libraries_[library]->count);
}

bool SideKeywords::advance(Stream& s, bool& sound) const {
    SideReader& reader = libraries_[s.library]->reader;
    for (SideRecord record; !s.single && s.place < reader.count(); ++s.place) {
        if (!reader.record(s.place, record)) {
            sound = false;
            return false;
        }
        if (isEnd(s.library, record.ordinal)) continue;
        ++s.place;
        return indexed(s.library, record, s.head);
    }
    return false;
}

bool SideKeywords::startStreams(const char* from, std::vector<Stream>& streams) const {
    bool sound = true;
    for (std::size_t i = 0; i < libraries_.size(); ++i) {
        Library_& l = *libraries_[i];
        if (l.count == 0) continue;
        Stream s;
        s.library = i;
        if (!l.reader.lowerBound(from, s.place)) return false;
        if (advance(s, sound)) streams.push_back(std::move(s));
        if (!sound) return false;
        // The ends of the load order, each a stream of its own.
        SideRecord ends[2];
        if ((static_cast<int>(i) == firstLibrary_ || static_cast<int>(i) == lastLibrary_) &&
            !l.reader.ends(ends[0], ends[1]))
            return false;
        for (int e = 0; e < 2; ++e) {
            const bool wanted = e == 0 ? static_cast<int>(i) == firstLibrary_
                                       : static_cast<int>(i) == lastLibrary_ && !(l.count == 1 && i == static_cast<std::size_t>(firstLibrary_));
            if (!wanted) continue;
            Stream end;
            end.library = i;
            end.single = true;
            indexed(i, ends[e], end.head);
            if (compareKeywordTexts(from, end.head.entry->text) >= 0) streams.push_back(std::move(end));
        }
    }
    return true;
}

bool SideKeywords::walk(const char* from, const std::function<bool(IndexedRecord&)>& visit) {
    if (!ready_) return false;
    try {
        std::vector<Stream> streams;
        if (!startStreams(from, streams)) return false;
        bool sound = true;
        auto after = [](const Stream& a, const Stream& b) { return indexedBefore(b.head, a.head); };
        std::make_heap(streams.begin(), streams.end(), after);
        while (!streams.empty()) {
            std::pop_heap(streams.begin(), streams.end(), after);
            Stream& s = streams.back();
            if (!visit(s.head)) return true;
            if (advance(s, sound)) std::push_heap(streams.begin(), streams.end(), after);
            else streams.pop_back();
            if (!sound) return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

// A record kept by the selection, before it becomes an entry.
struct Candidate {
    std::uint32_t rank = 0;
    int tie = 0;
    int category = -1;
    std::uint16_t library = 0;
    char text[maxKeywordLength + 1] = {};
    unsigned char bytes[keywordRecordFixed + maxKeywordLength] = {};
};

bool candidateBefore(const Candidate& a, const Candidate& b) { return before(a.text, a.tie, a.rank, b.text, b.tie, b.rank); }

struct Selection {
    const std::function<int(const char*)>* classify = nullptr;
    std::size_t limit = 0;
    std::vector<std::vector<Candidate>> kept;  // per category a heap, the last on top
    std::uint16_t library = 0;
    std::uint32_t base = 0, count = 0;         // of the library being read
    std::uint32_t total = 0;
    bool haveFirst = false, havePending = false;
    // The first record of the load order, and the last record of the last library read:
    // placed once it is known whether the sort moved them.
    Candidate first, pending;

    void offer(const Candidate& c) {
        if (c.category < 0 || limit == 0) return;
        std::vector<Candidate>& heap = kept[static_cast<std::size_t>(c.category)];
        if (heap.size() == limit) {
            if (!candidateBefore(c, heap.front())) return;
            std::pop_heap(heap.begin(), heap.end(), candidateBefore);
            heap.pop_back();
        }
        heap.push_back(c);
        std::push_heap(heap.begin(), heap.end(), candidateBefore);
    }

    static void visit(void* context, const unsigned char* record, std::uint32_t ordinal) {
        auto& s = *static_cast<Selection*>(context);
        Candidate c;
        c.rank = s.base + ordinal;
        c.library = s.library;
        std::memcpy(c.text, record + keywordRecordFixed, record[8]);
        c.text[record[8]] = 0;
        c.category = (*s.classify)(c.text);
        const bool last = ordinal + 1 == s.count;
        if (c.rank == 0 || last || c.category >= 0)
            std::memcpy(c.bytes, record, keywordRecordFixed + record[8]);
        if (c.rank == 0) {
            s.first = c;
            s.haveFirst = true;
        } else if (last) {
            if (s.havePending) s.offer(s.pending);
            s.pending = c;
            s.havePending = true;
        } else {
            s.offer(c);
        }
    }
};

}  // namespace

bool selectIndexed(EntryMaker& maker, LibrarySet& set, const std::function<int(const char* text)>& classify, std::size_t categories,
                   std::size_t limit, std::vector<std::vector<IndexedRecord>>& out) {
    try {
        Selection s;
        s.classify = &classify;
        s.limit = limit;
        s.kept.resize(categories);
        Library::IndexPeek peek;  // its window serves every library
        for (std::uint16_t i = 0; i < set.libraries.count(); ++i) {
            auto* library = static_cast<Library*>(set.libraries.itemAt(i));
            peek.low = 0;
            peek.high = 0xFF;
            s.library = library->number;
            s.base = s.total;
            const bool begun = library->beginPeek(peek);
            s.count = peek.count;
            const bool read = begun && library->runPeek(peek, Selection::visit, &s);
            library->endPeek(peek);
            library->status = 0;
            if (!read) return false;
            s.total += s.count;
        }
        if (s.haveFirst && s.havePending) {
            const bool apart = compareKeywordTexts(s.pending.text, s.first.text) < 0;
            s.first.tie = tieOfEnds(apart, true, false);
            s.pending.tie = tieOfEnds(apart, false, true);
        }
        if (s.haveFirst) s.offer(s.first);
        if (s.havePending) s.offer(s.pending);
        out.clear();
        out.resize(categories);
        for (std::size_t c = 0; c < categories; ++c) {
            std::vector<Candidate>& heap = s.kept[c];
            std::sort_heap(heap.begin(), heap.end(), candidateBefore);
            for (const Candidate& k : heap) {
                IndexedRecord r;
                r.rank = k.rank;
                r.tie = k.tie;
                r.entry = copyOf(maker, k.bytes, k.library);
                out[c].push_back(std::move(r));
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
