// The keyword index of a set read from its libraries' side indexes and records, in the order
// the full load and sort would give it, without loading it: the server's lookups,
// completions and symbols whatever the number of keywords.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/libraryset.h"
#include "engine/sideindex.h"

struct KeywordFree {
    void operator()(KeywordEntry* entry) const { freeKeywordEntry(entry); }
};
// An entry of no collection: a copy made from a record.
using KeywordCopy = std::unique_ptr<KeywordEntry, KeywordFree>;
KeywordCopy copyEntry(EntryMaker& maker, const KeywordEntry& entry);  // throws std::bad_alloc

// A keyword record and where the sorted index puts it.
struct IndexedRecord {
    std::uint32_t rank = 0;  // its place in load order, over all libraries in set order
    int tie = 0;             // among texts equal up to case: -1 before all, 1 after all, 0 by rank
    KeywordCopy entry;       // its link, libraryNumber set
};

// a before b in the sorted index.
bool indexedBefore(const IndexedRecord& a, const IndexedRecord& b);

// The side index of every library of a set, each library's read begun, for walks through
// the index in its order. Ready only when every library has a side index that may be
// trusted for it as it stands (made when missing, if makeMissing): none with unsaved links,
// none to be repaired, none a file that is no library. A library that leaveOut names is
// passed over as if it held no keyword: for answers that do not depend on the order.
class SideKeywords {
public:
    SideKeywords(LibrarySet& set, bool makeMissing, const std::function<bool(const Library&)>& leaveOut = {});
    ~SideKeywords();  // ends the reads
    SideKeywords(const SideKeywords&) = delete;
    SideKeywords& operator=(const SideKeywords&) = delete;

    bool ready() const { return ready_; }
    // The records from the first whose text, folded, is not below from folded, in the
    // order of the index, until visit returns false. False when a side index proves
    // unsound on the way.
    bool walk(const char* from, const std::function<bool(IndexedRecord&)>& visit);

private:
    struct Library_;
    struct Stream;
    bool ready_ = false;
    std::vector<std::unique_ptr<Library_>> libraries_;
    std::uint32_t total_ = 0;
    // The first and the last record in load order: the sort places them apart.
    int firstLibrary_ = -1, lastLibrary_ = -1;
    bool endsApart_ = false;  // the last sorts after the first, so the sort moved both
    mutable EntryMaker maker_;  // of the copies it hands out, which may outlive it
    int tieOf(std::size_t library, std::uint32_t ordinal) const;
    bool isEnd(std::size_t library, std::uint32_t ordinal) const;  // the first or last in load order
    // The stream's next head, its ends passed over; false at its end (unsound: a read failed).
    bool advance(Stream& s, bool& sound) const;
    // A stream per library from the first record not below from, and one per end of the load
    // order; false when a side index proves unsound.
    bool startStreams(const char* from, std::vector<Stream>& streams) const;
    bool indexed(std::size_t library, const SideRecord& record, IndexedRecord& out) const;
};

// Every record of every library of set, read as the load reads them, each text given to
// classify (a category below categories, or -1 for none); out[c] receives the first limit
// records of category c in the order of the index. False when a library's records cannot be
// read without the load (its repair, a rejected record, unsaved links) or without memory.
bool selectIndexed(EntryMaker& maker, LibrarySet& set, const std::function<int(const char* text)>& classify, std::size_t categories,
                   std::size_t limit, std::vector<std::vector<IndexedRecord>>& out);
