// The set of open libraries: one shared keyword collection, lookup, index and browse history.
#include "engine/libraryset.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/charset.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/texts.h"
#include "engine/description.h"
#include "engine/links.h"
#include "platform/cp866.h"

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
int refreshDepth = 0;

}  // namespace

int compareKeywords(const KeywordEntry& a, const KeywordEntry& b) { return compareFolded(a.text, b.text); }

int compareKeywordTexts(const char* a, const char* b) { return compareFolded(a, b); }

std::int16_t compareKeywordItems(const void* a, const void* b) {
    return static_cast<std::int16_t>(compareKeywords(*entryOf(a), *entryOf(b)));
}

LibrarySet::LibrarySet()
    : keywords(freeKeywordItem, true), libraries(deleteObject, true), history(deleteHistoryRecord, true) {}

LibrarySet::~LibrarySet() {
    delete[] homeWord;
    homeWord = nullptr;
    history.clear();
    current = HistoryRecord{};
    // Each library saves its index from the keywords while they are still there.
    libraries.clear();
    keywords.clear();
}

Library* LibrarySet::openLibrary(const char* name, const Specification* spec) {
    for (std::uint16_t i = 0; i < libraries.count(); ++i) {
        auto* library = static_cast<Library*>(libraries.itemAt(i));
        if (sameFileName(library->fileName.c_str(), name)) return library;
    }
    Library* library = Library::open(keywords, count, name, spec);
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
    for (std::uint16_t i = 0; i < libraries.count(); ++i) {
        auto* library = static_cast<Library*>(libraries.itemAt(i));
        if (library->repairIfNeeded()) {
            if (!library->refreshAll()) return 0;
        } else if (!library->headerValid()) {
            // Kept in the set, but what a foreign file holds is no index.
        } else if (!library->loadIndex() && library->status == ErrNoMemory) {
            return 0;
        }
        // Whatever was passed over has been reported; a stale status would fail the next rescan.
        static_cast<void>(library->takeStatus());
    }
    sortKeywords();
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

// The records of every library as the load would enter them: those equal to the word
// ignoring case, and the first and the last record.
struct Peek {
    const unsigned char* word = nullptr;
    std::size_t wordLength = 0;
    std::uint16_t library = 0;
    std::uint32_t count = 0;
    const unsigned char* lastSeen = nullptr;
    PeekedRecord first, last;
    std::vector<PeekedRecord> matches;

    static void visit(void* context, const unsigned char* rec) {
        auto& peek = *static_cast<Peek*>(context);
        if (peek.count == 0) copyRecord(rec, peek.library, 0, peek.first);
        peek.lastSeen = rec;
        // The text ends at its first NUL, so a longer record matches only with a NUL right
        // after the word; a NUL within the word's length differs from it.
        const unsigned char* text = rec + 9;
        const std::size_t length = peek.wordLength;
        if (rec[8] == length || (rec[8] > length && text[length] == 0)) {
            std::size_t i = 0;
            while (i < length && (text[i] == peek.word[i] || upperCase866[text[i]] == upperCase866[peek.word[i]])) ++i;
            if (i == length) {
                peek.matches.emplace_back();
                copyRecord(rec, peek.library, peek.count, peek.matches.back());
            }
        }
        ++peek.count;
    }
};

}  // namespace

int LibrarySet::loadForLookup(const char* word) {
    const std::size_t wordLength = std::strlen(word);
    if (wordLength == 0 || keywords.count() != 0 || history.count() != 0 || current.entry) return loadAll();
    Peek peek;
    peek.word = reinterpret_cast<const unsigned char*>(word);
    peek.wordLength = wordLength;
    std::vector<unsigned char> buffer;
    try {
        for (std::uint16_t i = 0; i < libraries.count(); ++i) {
            auto* library = static_cast<Library*>(libraries.itemAt(i));
            peek.library = library->number;
            peek.lastSeen = nullptr;
            if (!library->peekIndex(Peek::visit, &peek, buffer)) return loadAll();
            if (peek.lastSeen) copyRecord(peek.lastSeen, library->number, peek.count - 1, peek.last);
        }
    } catch (const std::bad_alloc&) {
        return loadAll();
    }
    // The sort first exchanges the last entry with the first when the first sorts before it;
    // then the first goes behind the entries equal to it and the last in front of its own.
    std::vector<PeekedRecord>& order = peek.matches;
    if (order.empty()) return loadAll();
    if (peek.count >= 2 && compareFolded(peek.last.text, peek.first.text) < 0) {
        if (order.front().ordinal == 0) std::rotate(order.begin(), order.begin() + 1, order.end());
        else if (order.back().ordinal == peek.count - 1) std::rotate(order.begin(), order.end() - 1, order.end());
    }
    const PeekedRecord* chosen = nullptr;
    for (const PeekedRecord& r : order)
        if (std::strcmp(r.text, word) == 0) {
            chosen = &r;
            break;
        }
    if (!chosen) return loadAll();
    Library* library = libraryByNumber(chosen->library);
    SourceEntry record;
    if (!library || library->sourceChanged(chosen->sourceIndex, record)) {
        if (library) library->status = ErrOk;
        return loadAll();
    }
    KeywordEntry* entry = newKeywordEntry(chosen->text, chosen->length);
    if (!entry) return loadAll();
    entry->libraryNumber = chosen->library;
    entry->sourceIndex = chosen->sourceIndex;
    entry->position = chosen->position;
    entry->nameHash = chosen->nameHash;
    if (!keywords.insertAfter(entry)) {
        freeKeywordEntry(entry);
        return loadAll();
    }
    sortKeywords();
    return 1;
}

int LibrarySet::rescanChangedSources() {
    int rescanned = 0;
    for (std::uint16_t l = 0; l < libraries.count(); ++l) {
        auto* library = static_cast<Library*>(libraries.itemAt(l));
        if (!library->headerValid() || library->header.damage != 0) continue;
        for (std::uint16_t i = 0; i < library->header.sourceCount;) {
            SourceEntry record;
            const bool changed = library->sourceChanged(i, record) && namesFile(record);
            library->status = ErrOk;
            if (!changed) {
                ++i;
                continue;
            }
            if (rescanned++ == 0) clearHistory();  // the rescan frees entries
            const std::uint16_t before = library->header.sourceCount;
            const std::string name = fieldText(record.fileName, sizeof record.fileName);
            library->updateSource(name.c_str());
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
        reportError(ErrNotFound, "%s", entry.text);
        printMessage(">>> %s ?\n", localText("Этого не может случиться!!!"_866));
        return showIndex(sink);
    }
    SourceEntry record{};
    if (refreshDepth >= maxRefreshDepth) {
        // Shown as the source stands now, without another rescan.
        if (!library->readSource(entry.sourceIndex, record)) record = SourceEntry{};
    } else if (library->sourceChanged(entry.sourceIndex, record)) {
        const std::string text(entry.text);  // the entry is about to be freed
        const std::string source = fieldText(record.fileName, sizeof record.fileName);
        clearHistory();
        int updated = library->updateSource(source.c_str());
        static_cast<void>(library->takeStatus());  // reported where it happened
        if (!updated) {
            printMessage("Не могу обновить ссылку на '%s'\nв файле %s"_866, text.c_str(), source.c_str());
            return 0;
        }
        sortKeywords();
        if (goToKeyword(text.c_str())) {
            ++refreshDepth;
            int shown = showCurrent(sink, raw);
            --refreshDepth;
            return shown;
        }
        printMessage("%s\n%s", library->fileName.c_str(), source.c_str());
        printMessage(">>> %s ?\n", text.c_str());
        return showIndex(sink);
    }
    static_cast<void>(library->takeStatus());  // a failed read shows as a failed description
    const std::string source = fieldText(record.fileName, sizeof record.fileName);
    if ((flags & banner) && !raw) {
        printMessage("%s\n%s", library->fileName.c_str(), source.c_str());
        printMessage("▄▄▄ %s ▄▄▄"_866, entry.text);
    }
    flags &= static_cast<std::uint16_t>(~(indexShown | historyShown));
    int shown = readDescription(*library, source.c_str(), entry, sink, raw);
    static_cast<void>(library->takeStatus());  // reported by the reader
    return shown;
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
            putText(localText("Нет справочников"_866));
            return 1;
        }
        for (std::uint16_t i = 0; i < libraries.count(); ++i) {
            auto* library = static_cast<Library*>(libraries.itemAt(i));
            printMessage("%s (%u)\n%s", library->fileName.c_str(),
                         static_cast<unsigned>(library->header.keywordCount),
                         fieldText(library->header.spec.RefComment, sizeof library->header.spec.RefComment).c_str());
        }
    }
    if (sink.takesListing()) {
        KeywordListing listing = indexListing(keywords);
        sink.putListing(listing);
    } else if (!walkIndex(keywords, [](char letter) { printMessage("%c", letter); },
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
    readListFile(name, names);
    while (char* listed = static_cast<char*>(names.removeFirst())) {
        if (Library* library = set.openLibrary(listed, nullptr)) {
            if (ErrorCode status = library->takeStatus()) reportError(status, "При инициализации %s"_866, listed);
        } else {
            printMessage("Ошибка инициализации %s"_866, listed);
        }
        freeItem(listed);
    }
}
