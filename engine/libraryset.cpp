// The set of open libraries: one shared keyword collection, lookup, index and browse history.
#include "engine/libraryset.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/charset.h"
#include "common/fmgr/filemgr.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/texts.h"
#include "engine/description.h"
#include "engine/links.h"
#include "engine/sideindex.h"
#include "platform/text/cp866.h"

namespace {

void deleteHistoryRecord(void* item) { delete static_cast<HistoryRecord*>(item); }

const KeywordEntry* entryOf(const void* item) { return static_cast<const KeywordEntry*>(item); }

// Folded b minus folded a at the first difference. Equal bytes fold alike, and only NUL
// folds to 0, so the table is consulted only where the bytes differ.
int compareFolded(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        if (*x == *y) {
            if (*x == 0) return 0;
            continue;
        }
        const int cx = upperCase866[*x], cy = upperCase866[*y];
        if (cx != cy) return cy - cx;
    }
}

// The index in collection order: heading(letter) before the first entry of each initial
// letter, entry(e) for every entry; false as soon as entry returns false.
template <class Heading, class Entry>
bool walkIndex(const Collection& keywords, Heading heading, Entry entry) {
    bool headed = false;
    char last = 0;
    for (std::int32_t pos = 1; pos <= keywords.count(); ++pos) {
        const KeywordEntry& e = *entryOf(keywords.itemAt(pos));
        const char c = toUpper866(e.text[0]);
        if (isWordLetter(c) && (!headed || c != last)) {
            heading(c);
            last = c;
            headed = true;
        }
        if (!entry(e)) return false;
    }
    return true;
}

// The index as a listing, with the headings walkIndex gives.
KeywordListing indexListing(const Collection& keywords) {
    KeywordListing listing;
    listing.sorted = keywords.sortedBy() == compareKeywordItems;
    const std::span<void* const> items = keywords.items();
    listing.entries.reserve(items.size());
    for (void* item : items) listing.entries.push_back(entryOf(item));
    if (!listing.sorted) {
        std::size_t at = 0;
        walkIndex(keywords, [&](char letter) { listing.headings.push_back({at, letter}); },
                  [&](const KeywordEntry&) {
                      ++at;
                      return true;
                  });
        return listing;
    }
    // Sorted, the initial letters (upper case) only grow, so each letter's entries lie
    // together and a heading goes before each such run: found by halving, not by reading
    // every entry.
    const auto& entries = listing.entries;
    auto initial = [&](std::size_t i) { return upperCase866[static_cast<unsigned char>(entries[i]->text[0])]; };
    for (std::size_t at = 0; at < entries.size();) {
        const unsigned char c = initial(at);
        if (isWordLetter(static_cast<char>(c))) listing.headings.push_back({at, static_cast<char>(c)});
        std::size_t lo = at + 1, hi = entries.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (initial(mid) <= c) lo = mid + 1;
            else hi = mid;
        }
        at = lo;
    }
    return listing;
}

// A word (the key) against an entry of the collection, in the collection's order.
std::int16_t compareWordToItem(const void* word, const void* item) {
    return static_cast<std::int16_t>(compareFolded(static_cast<const char*>(word), entryOf(item)->text));
}

// A fixed text field as a text: up to its NUL, at most width - 1 characters.
std::string fieldText(const char* field, std::size_t width) {
    return std::string(field, fieldLength(field, width));
}

// Refreshes nested deeper than this show without rescanning: a source that changes under
// every rescan must not recurse without end.
constexpr int maxRefreshDepth = 64;

}  // namespace

int compareKeywords(const KeywordEntry& a, const KeywordEntry& b) { return compareFolded(a.text, b.text); }

int compareKeywordTexts(const char* a, const char* b) { return compareFolded(a, b); }

std::int16_t compareKeywordItems(const void* a, const void* b) {
    return static_cast<std::int16_t>(compareKeywords(*entryOf(a), *entryOf(b)));
}

LibrarySet::LibrarySet(MessageSink& messages)
    : keywords(freeKeywordItem, true), libraries(deleteObject, true), history(deleteHistoryRecord, true),
      messages_(&messages) {}

LibrarySet::~LibrarySet() {
    delete[] homeWord;
    homeWord = nullptr;
    history.clear();
    current = HistoryRecord{};
    // Each library saves its index from the keywords while they are still there.
    libraries.clear();
    keywords.clear();
}

bool LibrarySet::madeLineFeed() const {
    for (std::uint16_t i = 0; i < libraries.count(); ++i)
        if (static_cast<Library*>(libraries.itemAt(i))->madeLineFeed()) return true;
    return entryMaker.madeLineFeed();
}

void LibrarySet::setMessages(MessageSink& messages) {
    messages_ = &messages;
    for (std::uint16_t i = 0; i < libraries.count(); ++i) static_cast<Library*>(libraries.itemAt(i))->setMessages(messages);
}

Library* LibrarySet::openLibrary(const char* name, const Specification* spec, SourceNaming naming) {
    for (std::uint16_t i = 0; i < libraries.count(); ++i) {
        auto* library = static_cast<Library*>(libraries.itemAt(i));
        if (sameFileName(library->fileName.c_str(), name)) return library;
    }
    Library* library = Library::open(*messages_, keywords, count, name, spec, holding, naming);
    if (!library) return nullptr;
    if (library->status != ErrNotFound && libraries.append(library)) {
        ++count;
        // As many links as the libraries can hold, up to a million: the collection is filled
        // without being copied as it grows, and room never filled costs no memory.
        keywords.reserve(std::min<std::int32_t>(static_cast<std::int32_t>(count) * maxKeywords, 1 << 20));
        return library;
    }
    static_cast<void>(libraries.takeStatus());  // the caller reports the failed open
    delete library;
    return nullptr;
}

int LibrarySet::loadAll() {
    // Loading frees entries the history may point at.
    clearHistory();
    partial_ = false;
    for (std::uint16_t i = 0; i < libraries.count(); ++i)
        if (!loadLibrary(*static_cast<Library*>(libraries.itemAt(i)))) return 0;
    sortKeywords();
    return 1;
}

int LibrarySet::loadLibrary(Library& library) {
    if (library.repairIfNeeded()) {
        if (!refreshAll(library)) return 0;
    } else if (!library.headerValid()) {
        // Kept in the set, but what a foreign file holds is no index.
    } else if (!library.loadIndex() && library.status == ErrNoMemory) {
        return 0;
    }
    // Whatever was passed over has been reported; a stale status would fail the next rescan.
    static_cast<void>(library.takeStatus());
    return 1;
}

namespace {

// The first eight folded characters, the first in the highest byte: ordered as the texts.
std::uint64_t keywordSortKey(const void* item) {
    const auto* text = reinterpret_cast<const unsigned char*>(entryOf(item)->text);
    std::uint64_t key = 0;
    int i = 0;
    for (; i < 8 && text[i]; ++i) key = key << 8 | upperCase866[text[i]];
    return i == 0 ? 0 : key << (8 * (8 - i));
}

}  // namespace

void LibrarySet::sortKeywords() { keywords.sortItems(compareKeywordItems, keywordSortKey); }

void LibrarySet::sortIfLinksAdded() {
    if (keywords.sortedBy() != compareKeywordItems) sortKeywords();
}

namespace {

// One keyword record as a library file holds it, its text ending at its first NUL as the
// entry's would.
struct PeekedRecord {
    std::uint16_t library = 0;
    std::uint32_t ordinal = 0;  // place in the order the load enters records
    std::uint16_t sourceIndex = 0;
    std::int32_t position = 0;
    std::uint16_t nameHash = 0;
    std::uint8_t length = 0;
    char text[maxKeywordLength + 1] = {};
};

void copyRecord(const unsigned char* rec, std::uint16_t library, std::uint32_t ordinal, PeekedRecord& out) {
    out.library = library;
    out.ordinal = ordinal;
    out.sourceIndex = static_cast<std::uint16_t>(rec[0] | rec[1] << 8);
    out.position = static_cast<std::int32_t>(static_cast<std::uint32_t>(rec[2] | rec[3] << 8 | rec[4] << 16) |
                                             static_cast<std::uint32_t>(rec[5]) << 24);
    out.nameHash = static_cast<std::uint16_t>(rec[6] | rec[7] << 8);
    out.length = rec[8];
    std::memcpy(out.text, rec + 9, out.length);
    out.text[out.length] = 0;
}

// What a peek keeps of one library's records: its first and last record, and the records
// the peek wants (ordinals counted within the library).
struct LibraryPeek {
    std::uint16_t library = 0;
    std::uint32_t base = 0;               // records of the libraries before it
    std::uint32_t count = 0;              // the library's records
    Library::IndexPeek* state = nullptr;  // its reading, while it lasts
    PeekedRecord first, last;
    std::vector<PeekedRecord> kept;

    // The first and the last record among those visited.
    void takeEnds(const unsigned char* rec, std::uint32_t ordinal) {
        if (ordinal == 0) copyRecord(rec, library, 0, first);
        if (ordinal + 1 == state->count) copyRecord(rec, library, ordinal, last);
    }
};

// The records equal to the word ignoring case: only those of its initial are visited.
struct WordPeek : LibraryPeek {
    const unsigned char* word = nullptr;
    std::size_t wordLength = 0;

    void narrow(Library::IndexPeek& peek) const { peek.low = peek.high = upperCase866[word[0]]; }

    static void visit(void* context, const unsigned char* rec, std::uint32_t ordinal) {
        auto& peek = *static_cast<WordPeek*>(context);
        peek.takeEnds(rec, ordinal);
        // The text ends at its first NUL, so a longer record matches only with a NUL right
        // after the word; a NUL within the word's length differs from it.
        const unsigned char* text = rec + 9;
        const std::size_t length = peek.wordLength;
        if (rec[8] == length || (rec[8] > length && text[length] == 0)) {
            std::size_t i = 0;
            while (i < length && (text[i] == peek.word[i] || upperCase866[text[i]] == upperCase866[peek.word[i]])) ++i;
            if (i == length) {
                peek.kept.emplace_back();
                copyRecord(rec, peek.library, ordinal, peek.kept.back());
            }
        }
    }
};

// Records in the order the load enters them, texts folded, as the sort keeps equal ones.
bool inLoadOrder(const PeekedRecord& a, const PeekedRecord& b) {
    const int c = compareFolded(a.text, b.text);
    return c != 0 ? c > 0 : a.ordinal < b.ordinal;
}

// compareFolded (the record's text, text) without copying the record: its text ends at
// its first NUL or at its length.
int compareFoldedRecord(const unsigned char* rec, const char* text) {
    const unsigned char* x = rec + 9;
    const unsigned char* const end = x + rec[8];
    const auto* y = reinterpret_cast<const unsigned char*>(text);
    for (;; ++x, ++y) {
        const unsigned char cx = x < end ? *x : 0;
        if (cx == *y) {
            if (cx == 0) return 0;
            continue;
        }
        const int fx = upperCase866[cx], fy = upperCase866[*y];
        if (fx != fy) return fy - fx;
    }
}

// The first few records of all libraries in the order the sort gives them (texts folded,
// then load order), in one heap that every library's peek shares, ordinals counted over all
// libraries: once it holds as many as wanted, only records of an initial up to that of the
// last of them are visited.
struct HeadPeek : LibraryPeek {
    std::size_t wanted = 0;
    std::vector<PeekedRecord>* heap = nullptr;  // at most wanted, the last on top

    void narrow(Library::IndexPeek& peek) const {
        if (heap->size() == wanted) peek.high = upperCase866[static_cast<unsigned char>(heap->front().text[0])];
    }

    static void visit(void* context, const unsigned char* rec, std::uint32_t ordinal) {
        auto& peek = *static_cast<HeadPeek*>(context);
        peek.takeEnds(rec, ordinal);
        std::vector<PeekedRecord>& heap = *peek.heap;
        const bool full = heap.size() == peek.wanted;
        if (full && upperCase866[rec[9]] > peek.state->high) return;  // an end visited anyway
        // A later record equal to the last kept comes after it.
        if (full && compareFoldedRecord(rec, heap.front().text) <= 0) return;
        if (full) {
            std::pop_heap(heap.begin(), heap.end(), inLoadOrder);
            heap.pop_back();
        }
        heap.emplace_back();
        copyRecord(rec, peek.library, peek.base + ordinal, heap.back());
        std::push_heap(heap.begin(), heap.end(), inLoadOrder);
        peek.narrow(*peek.state);
    }
};

// Every library's records, one library after another: peeks[i] gets library i's. False
// when a library cannot be peeked.
template <class PeekT>
bool peekLibraries(const PtrList& libraries, std::vector<PeekT>& peeks) {
    Library::IndexPeek state;  // its window serves every library
    std::uint32_t base = 0;
    for (std::uint16_t i = 0; i < libraries.count(); ++i) {
        auto* library = static_cast<Library*>(libraries.itemAt(i));
        PeekT& peek = peeks[i];
        peek.library = library->number;
        peek.base = base;
        peek.state = &state;
        state.low = 0;
        state.high = 0xFF;
        peek.narrow(state);
        const int peeked = library->peekIndex(state, PeekT::visit, &peek);
        peek.count = state.count;
        peek.state = nullptr;
        if (!peeked) return false;
        base += peek.count;
    }
    return true;
}

// Every library's records that equal the word up to case, peeks[i] getting library i's:
// through its side index where one may be trusted, otherwise by reading every record,
// which also makes the side index for the next lookup. False when a library cannot be
// peeked.
bool peekWord(const PtrList& libraries, std::vector<WordPeek>& peeks) {
    // Libraries whose handles the file manager still holds go first: none of them is then
    // closed to make room for another and opened again.
    std::vector<std::uint16_t> order;
    order.reserve(libraries.count());
    for (int open = 1; open >= 0; --open)
        for (std::uint16_t i = 0; i < libraries.count(); ++i) {
            const auto* library = static_cast<const Library*>(libraries.itemAt(i));
            if ((library->stream && library->stream->file->handle > 0) == (open == 1)) order.push_back(i);
        }
    Library::IndexPeek state;
    for (const std::uint16_t i : order) {
        auto* library = static_cast<Library*>(libraries.itemAt(i));
        WordPeek& peek = peeks[i];
        peek.library = library->number;
        state.low = 0;
        state.high = 0xFF;
        bool peeked = library->beginPeek(state);
        SideAnswer answer;
        if (peeked && sideLookup(*library, reinterpret_cast<const char*>(peek.word), answer)) {
            peek.count = answer.count;
            copyRecord(answer.first.bytes, peek.library, 0, peek.first);
            copyRecord(answer.last.bytes, peek.library, answer.last.ordinal, peek.last);
            for (const SideRecord& r : answer.matches) {
                peek.kept.emplace_back();
                copyRecord(r.bytes, peek.library, r.ordinal, peek.kept.back());
            }
        } else if (peeked) {
            struct Both {
                WordPeek* word;
                SideIndexBuilder builder;
            } both{&peek, SideIndexBuilder(static_cast<std::uint32_t>(sourceEntrySize * library->header.sourceCount))};
            peek.state = &state;
            peeked = library->runPeek(
                state,
                [](void* context, const unsigned char* rec, std::uint32_t ordinal) {
                    auto& b = *static_cast<Both*>(context);
                    WordPeek::visit(b.word, rec, ordinal);
                    b.builder.add(rec);
                },
                &both);
            peek.count = state.count;
            peek.state = nullptr;
            if (peeked) both.builder.write(*library);
        }
        library->endPeek(state);
        if (!peeked) return false;
    }
    return true;
}

// The libraries' peeks as one: every record kept, with its ordinal in the order the load
// enters all records; the first and the last record; their number.
struct MergedPeek {
    std::vector<PeekedRecord> kept;
    PeekedRecord first, last;
    std::uint32_t count = 0;
};

template <class PeekT>
void mergePeeks(const std::vector<PeekT>& peeks, MergedPeek& merged) {
    for (const PeekT& p : peeks) {
        if (p.count == 0) continue;
        if (merged.count == 0) merged.first = p.first;
        merged.last = p.last;
        merged.last.ordinal += merged.count;
        for (PeekedRecord r : p.kept) {
            r.ordinal += merged.count;
            merged.kept.push_back(r);
        }
        merged.count += p.count;
    }
}

// Records among which the first and the last the load enters may be, in load order within
// each group of equal texts: put as the sort leaves them. It first exchanges the last
// entry with the first when the first sorts before it; then the first goes behind the
// entries equal to it, and the last in front of its own.
void placeEnds(std::vector<PeekedRecord>& order, const PeekedRecord& first, const PeekedRecord& last,
               std::uint32_t count) {
    if (count < 2 || compareFolded(last.text, first.text) >= 0) return;
    auto ordinalIs = [](std::uint32_t n) { return [n](const PeekedRecord& r) { return r.ordinal == n; }; };
    auto equalTo = [](const PeekedRecord& x) {
        return [&x](const PeekedRecord& r) { return compareFolded(r.text, x.text) == 0; };
    };
    if (auto f = std::find_if(order.begin(), order.end(), ordinalIs(0)); f != order.end()) {
        // Behind the last of its equals.
        auto end = std::find_if_not(f + 1, order.end(), equalTo(*f));
        std::rotate(f, f + 1, end);
    }
    if (auto l = std::find_if(order.begin(), order.end(), ordinalIs(count - 1)); l != order.end()) {
        // In front of the first of its equals.
        auto before = std::find_if_not(std::make_reverse_iterator(l), order.rend(), equalTo(*l));
        std::rotate(before.base(), l, l + 1);
    }
}

// A peeked record as an entry at the collection's cursor.
bool enterPeeked(Collection& keywords, EntryMaker& maker, const PeekedRecord& r) {
    KeywordEntry* entry = newKeywordEntry(maker, r.text, r.length);
    if (!entry) return false;
    entry->libraryNumber = r.library;
    entry->sourceIndex = r.sourceIndex;
    entry->position = r.position;
    entry->nameHash = r.nameHash;
    if (!keywords.insertAfter(entry)) {
        freeKeywordEntry(entry);
        return false;
    }
    return true;
}

}  // namespace

void LibrarySet::dropPartialLoad() {
    clearHistory();
    keywords.clear();
    partial_ = false;
}

int LibrarySet::loadForLookup(const char* word) { return loadWordOnly(word) ? 1 : loadAll(); }

bool LibrarySet::loadWordOnly(const char* word) {
    const std::size_t wordLength = std::strlen(word);
    if (wordLength == 0 || !holdsNothing()) return false;
    MergedPeek merged;
    try {
        std::vector<WordPeek> peeks(libraries.count());
        for (WordPeek& p : peeks) {
            p.word = reinterpret_cast<const unsigned char*>(word);
            p.wordLength = wordLength;
        }
        if (!peekWord(libraries, peeks)) return false;
        mergePeeks(peeks, merged);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The matches are in load order, and all equal folded.
    std::vector<PeekedRecord>& order = merged.kept;
    if (order.empty()) return false;
    placeEnds(order, merged.first, merged.last, merged.count);
    const PeekedRecord* chosen = nullptr;
    for (const PeekedRecord& r : order)
        if (std::strcmp(r.text, word) == 0) {
            chosen = &r;
            break;
        }
    if (!chosen) return false;
    Library* library = libraryByNumber(chosen->library);
    SourceEntry record;
    if (library) takeSourceRecalls(*library, chosen->sourceIndex);
    if (!library || sourceChanged(*library, chosen->sourceIndex, record)) {
        if (library) library->status = ErrOk;
        return false;
    }
    keepSourceRecallCurrent(*library, chosen->sourceIndex);
    if (!enterPeeked(keywords, entryMaker, *chosen)) return false;
    sortKeywords();
    partial_ = true;
    return true;
}

bool LibrarySet::loadIndexHead(std::size_t count) {
    if (count == 0 || !holdsNothing()) return false;
    MergedPeek merged;
    try {
        std::vector<PeekedRecord> heap;
        heap.reserve(count + 2);
        std::vector<HeadPeek> peeks(libraries.count());
        for (HeadPeek& p : peeks) {
            p.wanted = count + 2;  // the two ends may move behind the others
            p.heap = &heap;
        }
        if (!peekLibraries(libraries, peeks)) return false;
        mergePeeks(peeks, merged);
        // The first and the last record are placed apart from the others.
        std::erase_if(heap, [&](const PeekedRecord& r) { return r.ordinal == 0 || r.ordinal == merged.count - 1; });
        if (merged.count >= 1) heap.push_back(merged.first);
        if (merged.count >= 2) heap.push_back(merged.last);
        merged.kept.swap(heap);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<PeekedRecord>& order = merged.kept;
    std::sort(order.begin(), order.end(), inLoadOrder);
    placeEnds(order, merged.first, merged.last, merged.count);
    if (order.size() > count) order.resize(count);
    for (const PeekedRecord& r : order)
        if (!enterPeeked(keywords, entryMaker, r)) {
            keywords.clear();
            return false;
        }
    partial_ = !order.empty();
    return true;
}

int LibrarySet::rescanChangedSources() {
    if (partial_ && !loadAll()) return 0;
    int rescanned = 0;
    for (std::uint16_t l = 0; l < libraries.count(); ++l) {
        auto* library = static_cast<Library*>(libraries.itemAt(l));
        if (!library->headerValid() || library->header.damage != 0) continue;
        for (std::uint16_t i = 0; i < library->header.sourceCount;) {
            SourceEntry record;
            const bool changed = sourceChanged(*library, i, record) && namesFile(record);
            library->status = ErrOk;
            if (!changed) {
                ++i;
                continue;
            }
            if (rescanned++ == 0) clearHistory();  // the rescan frees entries
            const std::uint16_t before = library->header.sourceCount;
            updateSource(*library, library->sourceName(record).c_str());
            library->status = ErrOk;  // reported where it happened
            if (library->header.sourceCount < before) continue;  // the former last source is at i now
            ++i;
        }
    }
    if (rescanned) sortIfLinksAdded();
    return rescanned;
}

Library* LibrarySet::libraryByNumber(std::uint16_t number) const {
    for (std::uint16_t i = 0; i < libraries.count(); ++i) {
        auto* library = static_cast<Library*>(libraries.itemAt(i));
        if (library->number == number) return library;
    }
    return nullptr;
}

KeywordEntry* LibrarySet::findKeyword(const char* word) const {
    if (keywords.sortedBy() != compareKeywordItems) {
        // Links were added since the last sort: only a walk knows the collection's order.
        for (CollectionIterator it(keywords, false); it.valid(); it.next()) {
            auto* entry = static_cast<KeywordEntry*>(it.current());
            if (std::strcmp(entry->text, word) == 0) return entry;
        }
        return nullptr;
    }
    // Sorted, texts equal up to case lie together; the first of them equal exactly is the one.
    std::int32_t pos = keywords.findSortedPosition(word, compareWordToItem);
    if (pos == 0) return nullptr;
    for (; pos <= keywords.count(); ++pos) {
        auto* entry = static_cast<KeywordEntry*>(keywords.itemAt(pos));
        if (compareWordToItem(word, entry) != 0) break;
        if (std::strcmp(entry->text, word) == 0) return entry;
    }
    return nullptr;
}

ErrorCode LibrarySet::takeStatuses() {
    ErrorCode last = 0;
    for (std::uint16_t i = 0; i < libraries.count(); ++i)
        if (ErrorCode code = static_cast<Library*>(libraries.itemAt(i))->takeStatus()) last = code;
    return last;
}

ErrorCode LibrarySet::closeLibraries() {
    static_cast<void>(takeStatuses());
    for (std::uint16_t i = 0; i < libraries.count(); ++i) static_cast<Library*>(libraries.itemAt(i))->close();
    return takeStatuses();
}

void LibrarySet::clearHistory() {
    history.clear();
    current = HistoryRecord{};
}

int LibrarySet::pushHistory() {
    auto* record = new (std::nothrow) HistoryRecord(current);
    if (!record) return 0;
    if (!history.append(record)) {
        static_cast<void>(history.takeStatus());  // a full history only stops growing
        delete record;
        return 0;
    }
    current = HistoryRecord{};
    return 1;
}

int LibrarySet::goToKeyword(const char* word) {
    KeywordEntry* entry = nullptr;
    for (std::uint16_t i = 0; i < history.count() && !entry; ++i) {
        auto* record = static_cast<HistoryRecord*>(history.itemAt(i));
        if (record->entry && std::strcmp(record->entry->text, word) == 0) entry = record->entry;
    }
    if (!entry) {
        if (!*word) return 0;
        entry = findKeyword(word);
        if (!entry) return 0;
    }
    if (entry == current.entry) return 1;
    if (!pushHistory()) return 0;
    current.entry = entry;
    return 1;
}

int LibrarySet::showKeyword(KeywordEntry& entry, MessageSink& sink, bool raw) {
    Library* library = libraryByNumber(entry.libraryNumber);
    if (!library) {
        reportError(*messages_, ErrNotFound, "%s", entry.text);
        printMessage(*messages_, ">>> %s ?\n", localText("Этого не может случиться!!!"_866));
        return showIndex(sink);
    }
    SourceEntry record{};
    if (refreshDepth_ >= maxRefreshDepth) {
        // Shown as the source stands now, without another rescan.
        if (!library->readSource(entry.sourceIndex, record)) record = SourceEntry{};
    } else if (sourceChanged(*library, entry.sourceIndex, record)) {
        const std::string text(entry.text);  // the entry is about to be freed
        if (partial_) {
            // The rescan replaces the source's links in the whole index, so it is loaded first.
            library->status = ErrOk;
            if (!loadAll()) return 0;
            if (goToKeyword(text.c_str())) return showCurrent(sink, raw);
            printMessage(*messages_, ">>> %s ?\n", text.c_str());
            return showIndex(sink);
        }
        const std::string source = library->sourceName(record);
        if (!rescanFor(*library, source, text)) return 0;
        if (goToKeyword(text.c_str())) {
            ++refreshDepth_;
            int shown = showCurrent(sink, raw);
            --refreshDepth_;
            return shown;
        }
        printWhole(*messages_, "%s\n%s", shownName(*messages_, library->fileName).c_str(), shownName(*messages_, source).c_str());
        printMessage(*messages_, ">>> %s ?\n", text.c_str());
        return showIndex(sink);
    }
    static_cast<void>(library->takeStatus());  // a failed read shows as a failed description
    const std::string source = library->sourceName(record);
    if ((flags & banner) && !raw) {
        printWhole(*messages_, "%s\n%s", shownName(*messages_, library->fileName).c_str(), shownName(*messages_, source).c_str());
        printMessage(*messages_, "▄▄▄ %s ▄▄▄"_866, entry.text);
    }
    flags &= static_cast<std::uint16_t>(~(indexShown | historyShown));
    // The file read must be the one checked: another one renamed into its place since is
    // rescanned and read in turn.
    const bool checked = refreshDepth_ < maxRefreshDepth;
    int shown = readDescription(*library, source.c_str(), entry, sink, raw, checked ? &record : nullptr);
    if (shown == descriptionReplaced) return showReplaced(*library, entry, source, sink, raw);
    static_cast<void>(library->takeStatus());  // reported by the reader
    return shown;
}

bool LibrarySet::rescanFor(Library& library, const std::string& source, const std::string& text) {
    clearHistory();  // the rescan frees entries
    int updated = updateSource(library, source.c_str());
    static_cast<void>(library.takeStatus());  // reported where it happened
    if (!updated) {
        printWhole(*messages_, "Не могу обновить ссылку на '%s'\nв файле %s"_866, text.c_str(), shownName(*messages_, source).c_str());
        return false;
    }
    sortKeywords();
    return true;
}

int LibrarySet::showReplaced(Library& library, const KeywordEntry& entry, const std::string& source,
                             MessageSink& sink, bool raw) {
    const std::string text(entry.text);  // the entry is about to be freed
    // A source replaced again at every read is read unchecked at the last.
    constexpr int maxReads = 4;
    for (int read = 2;; ++read) {
        // The rescan replaces the source's links in the whole index, so it is loaded first.
        if ((partial_ && !loadAll()) || !rescanFor(library, source, text)) return 0;
        if (!goToKeyword(text.c_str())) {
            printMessage(*messages_, ">>> %s ?\n", text.c_str());
            return showIndex(sink);
        }
        const KeywordEntry& now = *current.entry;
        SourceEntry record{};
        if (now.libraryNumber != library.number || !library.readSource(now.sourceIndex, record) ||
            library.sourceName(record) != source) {
            // Declared elsewhere now: shown with the heading of that place.
            static_cast<void>(library.takeStatus());
            ++refreshDepth_;
            const int shown = showCurrent(sink, raw);
            --refreshDepth_;
            return shown;
        }
        const int shown = readDescription(library, source.c_str(), now, sink, raw, read < maxReads ? &record : nullptr);
        if (shown == descriptionReplaced) continue;
        static_cast<void>(library.takeStatus());  // reported by the reader
        return shown;
    }
}

int LibrarySet::showCurrent(MessageSink& sink, bool raw) {
    for (;;) {
        if (current.entry) return showKeyword(*current.entry, sink, raw);
        if (history.count() == 0 && homeWord && goToKeyword(homeWord)) continue;
        return showIndex(sink);
    }
}

int LibrarySet::showIndex(MessageSink& sink) {
    if (flags & listLibraries) {
        if (libraries.count() == 0) {
            putText(*messages_, localText("Нет справочников"_866));
            return 1;
        }
        for (std::uint16_t i = 0; i < libraries.count(); ++i) {
            auto* library = static_cast<Library*>(libraries.itemAt(i));
            printWhole(*messages_, "%s (%u)\n%s", shownName(*messages_, library->fileName).c_str(),
                         static_cast<unsigned>(library->header.keywordCount),
                         fieldText(library->header.spec.RefComment, sizeof library->header.spec.RefComment).c_str());
        }
    }
    if (sink.takesListing()) {
        KeywordListing listing = indexListing(keywords);
        listing.lineFeeds = madeLineFeed();
        sink.putListing(listing);
    } else if (!walkIndex(keywords, [this](char letter) { printMessage(*messages_, "%c", letter); },
                          [&](const KeywordEntry& entry) { return sink.putEntry(entry) != 0; })) {
        return 0;
    }
    if (current.entry && !pushHistory()) return 0;
    // The sink now holds the index and no longer the history list, or F10 would stay dead.
    flags = static_cast<std::uint16_t>((flags & ~historyShown) | indexShown);
    return 1;
}

void LibrarySet::getViewState(std::uint16_t& a, std::uint16_t& b, std::uint16_t& c) const {
    a = current.viewState[0];
    b = current.viewState[1];
    c = current.viewState[2];
}

void LibrarySet::setViewState(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    current.viewState[0] = a;
    current.viewState[1] = b;
    current.viewState[2] = c;
}

const char* LibrarySet::currentText() const { return current.entry ? current.entry->text : ""; }

void LibrarySet::setHomeWord(const char* text) { assignText(&homeWord, text); }

bool LibrarySet::isAtHome() const {
    if (history.count() > 1) return false;
    if (!homeWord) return true;
    return std::strcmp(homeWord, currentText()) == 0;
}

void LibrarySet::popHistory() {
    auto* record = static_cast<HistoryRecord*>(history.removeLast());
    if (!record) return;
    current = *record;
    delete record;
}

int LibrarySet::goBack(MessageSink& sink, bool raw) {
    popHistory();
    return showCurrent(sink, raw);
}

int LibrarySet::showHistory(MessageSink& sink, bool push) {
    if (push) pushHistory();
    sink.putLine(localText("История просмотренных справок"_866));
    if (sink.takesListing()) {
        KeywordListing listing;
        listing.entries.reserve(history.count());
        for (std::uint16_t i = 0; i < history.count(); ++i)
            if (auto* record = static_cast<HistoryRecord*>(history.itemAt(i)); record->entry)
                listing.entries.push_back(record->entry);
        listing.lineFeeds = madeLineFeed();
        sink.putListing(listing);
    } else {
        for (std::uint16_t i = 0; i < history.count(); ++i) {
            auto* record = static_cast<HistoryRecord*>(history.itemAt(i));
            if (record->entry && !sink.putEntry(*record->entry)) break;
        }
    }
    flags = static_cast<std::uint16_t>((flags & ~indexShown) | historyShown);
    return 1;
}

void openLibraryList(const char* name, LibrarySet& set) {
    PtrList names(freeItem, true);
    readListFile(set.messages(), name, names);
    while (char* listed = static_cast<char*>(names.removeFirst())) {
        if (Library* library = set.openLibrary(listed, nullptr)) {
            if (ErrorCode status = library->takeStatus()) reportError(set.messages(), status, "При инициализации %s"_866, shownName(set.messages(), listed).c_str());
        } else {
            printWhole(set.messages(), "Ошибка инициализации %s"_866, shownName(set.messages(), listed).c_str());
        }
        freeItem(listed);
    }
}
