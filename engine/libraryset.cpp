// The set of open libraries: one shared keyword collection, lookup, index and browse history.
#include "engine/libraryset.h"

#include <cstring>
#include <new>
#include <string>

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

void LibrarySet::sortKeywords() { keywords.sortItems(compareKeywordItems); }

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
    bool headed = false;
    char heading = 0;
    for (std::int32_t pos = 1; pos <= keywords.count(); ++pos) {
        auto* entry = static_cast<KeywordEntry*>(keywords.itemAt(pos));
        char c = toUpper866(entry->text[0]);
        if (isWordLetter(c) && (!headed || c != heading)) {
            printMessage("%c", c);
            heading = c;
            headed = true;
        }
        if (!sink.putEntry(*entry)) return 0;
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
    for (std::uint16_t i = 0; i < history.count(); ++i) {
        auto* record = static_cast<HistoryRecord*>(history.itemAt(i));
        if (record->entry && !sink.putEntry(*record->entry)) break;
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
