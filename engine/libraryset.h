// The set of open libraries: one shared keyword collection, lookup, index and browse history.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/collection.h"
#include "common/errors.h"
#include "engine/library.h"

class MessageSink;
struct HistorySearch;  // the viewer's

// What the viewer remembers with a keyword; lives only in memory.
struct HistoryRecord {
    std::uint16_t viewState[3] = {0, 0, 0};  // scroll and cursor state of the pane
    KeywordEntry* entry = nullptr;            // an entry of LibrarySet::keywords, or null
    // With no entry: the full-text search whose list was shown, or null.
    std::shared_ptr<const HistorySearch> search;
};

// Ordering of the shared collection: folded (toUpper866) b minus folded a at the first
// difference, 0 for equal texts; negative means a comes after b.
int compareKeywords(const KeywordEntry& a, const KeywordEntry& b);
int compareKeywordTexts(const char* a, const char* b);
// The same in the shape the collection sorts and searches with (items are KeywordEntry*).
std::int16_t compareKeywordItems(const void* a, const void* b);

class LibrarySet : public Object {
public:
    enum : std::uint16_t {
        keepHistory = 0x01,    // the viewer keeps the history in its project
        banner = 0x02,         // library and source names before a description
        listLibraries = 0x04,  // the index starts with the open libraries
        indexShown = 0x08,     // the sink holds the index
        historyShown = 0x10,   // the sink holds the history list
    };

    // What the set and its libraries report goes to messages.
    explicit LibrarySet(MessageSink& messages);
    ~LibrarySet() override;
    LibrarySet(const LibrarySet&) = delete;
    LibrarySet& operator=(const LibrarySet&) = delete;

    // The library already open under name (Latin case ignored), or a newly opened one; null
    // when it cannot be had (its number is then not used up). The caller reads and clears
    // its status. spec non-null asks for the library to be created; naming says how one
    // created now names its sources (SourceNaming::relativeToLibrary: a library that moves
    // with its sources), and is kept by every later update.
    Library* openLibrary(const char* name, const Specification* spec, SourceNaming naming = SourceNaming::fullNames);
    // Repairs (and rescans) or loads every library, then sorts the keywords. 0 on a failed
    // rescan or lack of memory.
    int loadAll();
    // The step of loadAll for one library, the keywords left unsorted: 0 where loadAll stops.
    int loadLibrary(Library& library);
    // For a lookup of word and nothing else: when the records alone tell which entry the
    // full load and sort would find, and its source is unchanged, loads that entry only;
    // otherwise (the word is missing, its source changed, a library needs a repair or its
    // records are rejected) loadAll. The result is loadAll's.
    int loadForLookup(const char* word);
    // The first part of loadForLookup: true when the entry alone is loaded (the rest of the
    // index stays unread, see partialLoad); false, with nothing loaded, where only the full
    // load can tell.
    bool loadWordOnly(const char* word);
    // The first count entries of the order the full load and sort give, and no others, read
    // from the records with the checks of the load; false, with nothing loaded, wherever
    // loadAll would not simply load (a repair, a rejected record, unsaved links). The entries
    // are in that order, the collection not marked sorted.
    bool loadIndexHead(std::size_t count);
    // Whether the collection holds only part of the indexes (loadWordOnly, loadIndexHead):
    // nothing may be rescanned or saved until loadAll has loaded them whole.
    bool partialLoad() const { return partial_; }
    // Empties the collection and the history and ends a partial load: nothing loaded. Only
    // while no library holds unsaved links.
    void dropPartialLoad();
    // Sorts keywords by compareKeywords.
    void sortKeywords();
    // Sorts them again only when links were added since the last sort: the sort is not
    // idempotent, it moves equal keywords at both ends of an ordered collection.
    void sortIfLinksAdded();
    // Rescans every source, of every library whose index is loaded, that changed since its
    // scan (one directory look-up each); then sorts if links were added. The number rescanned.
    int rescanChangedSources();
    // Where the set and its libraries report; setMessages sends it all elsewhere from now.
    MessageSink& messages() const { return *messages_; }
    void setMessages(MessageSink& messages);
    // Whether an entry the set or its libraries made held a line feed in its text, so that a
    // listing of keywords must look.
    bool madeLineFeed() const;
    // The library of the given number, or null.
    Library* libraryByNumber(std::uint16_t number) const;
    // First entry in collection order whose text equals word exactly (a binary search once sorted).
    KeywordEntry* findKeyword(const char* word) const;

    // Takes every library's status; the last failure (in opening order), or 0.
    ErrorCode takeStatuses();
    // Closes every library, which writes back what changed; they stay in the set, closed.
    // The last failure of those closes (in opening order), the statuses from before dropped.
    ErrorCode closeLibraries();

    void clearHistory();
    int pushHistory();
    int goToKeyword(const char* word);
    int showKeyword(KeywordEntry& entry, MessageSink& sink, bool raw);
    int showCurrent(MessageSink& sink, bool raw);
    int showIndex(MessageSink& sink);

    // The viewer's side of the history.
    void getViewState(std::uint16_t& a, std::uint16_t& b, std::uint16_t& c) const;
    void setViewState(std::uint16_t a, std::uint16_t b, std::uint16_t c);
    // Text of the current keyword, "" when none.
    const char* currentText() const;
    void setHomeWord(const char* text);
    bool isAtHome() const;
    void popHistory();
    int goBack(MessageSink& sink, bool raw);
    int showHistory(MessageSink& sink, bool push);

    Collection keywords;        // owns every KeywordEntry of every library
    EntryMaker entryMaker;      // makes the entries the set enters itself (the libraries make theirs)
    PtrList libraries;          // owns the libraries, in opening order
    PtrList history;            // owns HistoryRecords, oldest first
    std::uint16_t count = 0;    // libraries kept so far: the next one's number
    std::uint16_t flags = keepHistory | banner;
    LockHolding holding = LockHolding::lockWhileOpen;  // of every library the set opens
    HistoryRecord current;      // the keyword on display, all zero when none
    char* homeWord = nullptr;   // owned; shown when nothing is current and the history is empty

    // Rescans source for the lookup of text, the history cleared; false, and said, when the
    // rescan failed.
    bool rescanFor(Library& library, const std::string& source, const std::string& text);

private:
    // The description of entry once more, its source (replaced between the lookup's check
    // and its read) rescanned first: under the heading shown already while the keyword is
    // still declared in that source.
    int showReplaced(Library& library, const KeywordEntry& entry, const std::string& source, MessageSink& sink,
                     bool raw);
    // No entry loaded, none shown and no history: where a partial load may start.
    bool holdsNothing() const { return keywords.count() == 0 && history.count() == 0 && !current.entry; }

    MessageSink* messages_;
    bool partial_ = false;
    int refreshDepth_ = 0;  // descriptions shown from within the showing of another
};

// Opens every library named in a list file into set, reporting the ones that fail to the
// set's messages.
void openLibraryList(const char* name, LibrarySet& set);
