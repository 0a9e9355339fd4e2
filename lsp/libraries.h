// The libraries a server or a check run works on: opened once, reloaded when changed on disk,
// saved after every change, and the engine's lookup seen from a language server.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/search.h"
#include "lsp/sidekeys.h"
#include "platform/host/filelock.h"

// Keeps every line and counts index entries; what the set reports goes to it while it lives.
// Reports go to the sink it stands in for, when that one takes them whole (putReport).
class LineCapture : public MessageSink {
public:
    explicit LineCapture(LibrarySet& set);
    ~LineCapture() override;
    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;
    int putLine(const char* text) override;
    int putEntry(const KeywordEntry& entry) override;
    int putSourceLine(const char* text, const char* sourceForm) override;
    int show() override { return 1; }
    bool putReport(ErrorCode code, const char* subject) override;

    std::vector<std::string> lines;
    std::vector<std::string> sourceForms;  // per line: its UTF-8 bytes, or empty for CP866
    long entries = 0;

private:
    LibrarySet& set_;
    MessageSink& saved_;
};

// Where a keyword's description is declared.
struct Declaration {
    std::string hostPath;      // the source as the host names it
    std::int32_t position;     // byte offset of the declaration line
    std::string keyword;
    std::string library;       // the library's file name
};

class LibraryStore {
public:
    // With sideIndexes, a set whose libraries all have side indexes (made where missing) is
    // not loaded: every answer is read from them and from the records they name, in the
    // order the loaded index has; a library rescanned is loaded alone and written back
    // before the next answer that needs the order. Otherwise, and wherever that cannot be,
    // the whole index is loaded, as it always is without.
    // What the libraries report goes to messages.
    explicit LibraryStore(MessageSink& messages, LockHolding holding = LockHolding::lockWhileOpen,
                          bool sideIndexes = false);
    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    // Names as vxbuild takes them: library names, and -!LIST or -! LIST for a list file;
    // a name ending in .VXP is a viewer's project, whose libraries are opened. Relative
    // names are taken from the current directory when open runs.
    void addNames(const std::vector<std::string>& names);
    // (Re)creates the set and opens and loads every library, reporting to the store's messages.
    // False when a named library could not be opened or loaded.
    bool open();

    // Every use of the libraries goes through here: they are reloaded first when one was
    // changed on disk, and what the work changed is saved afterwards (the libraries are
    // closed, which writes them, and opened again). Both wait for no other process: while
    // one holds the lock of a library the set stays as it is, its rescans in memory, and a
    // later use tries again.
    void use(const std::function<void()>& work);
    // The end: what memory holds is written into every library whose lock comes free within
    // about waitMs milliseconds; each other one is left unwritten (the next lookup rescans
    // anyway), which is said on standard error.
    void close(int waitMs);

    // Where the libraries report; setMessages sends it to messages from now.
    MessageSink& messages() const { return *messages_; }
    void setMessages(MessageSink& messages);
    LibrarySet& set() { return *set_; }
    // Whether the answers come from the side indexes, the index unloaded.
    bool answersFromSideIndexes() const { return lazy_; }
    std::size_t libraryCount() const;
    Library& library(std::size_t i) const;

    // The description of word as the lookup prints it (banner, source name and text), CP866
    // lines; false when word is no keyword (or vanished from its changed source).
    bool describe(const std::string& word, std::vector<std::string>& lines,
                  std::vector<std::string>* sourceForms = nullptr);
    // The keyword entry of word, its source rescanned first when it changed, as a lookup
    // does; null when there is none. Valid until the request ends or the next find.
    KeywordEntry* find(const std::string& word);
    bool isKeyword(const std::string& word);
    // The keywords in the order of the index from the first whose text, folded, is not below
    // from folded, until visit returns false; each entry is valid during its visit.
    void walk(const std::string& from, const std::function<bool(const KeywordEntry&)>& visit);
    // The first limit keywords of each category in the order of the index, classify giving
    // a keyword's text (CP866) its category below categories, or -1 for none.
    std::vector<std::vector<KeywordCopy>> select(const std::function<int(const char* text)>& classify,
                                                 std::size_t categories, std::size_t limit);
    // The keywords whose description alone holds the pattern (the search's last rank), most
    // matches first, at most limit. Answered a library at a time while the index is not
    // loaded, so that the whole index is never held; where a source changed since its scan,
    // from the whole index, loaded for the request, its changed sources rescanned.
    std::vector<KeywordCopy> describedBy(const SearchPattern& pattern, std::size_t limit);
    bool declaration(const KeywordEntry& entry, Declaration& out) const;
    // The first line of the description's text that holds a letter or a digit, references
    // shown as their text, in UTF-8; empty when there is none.
    std::string firstLine(const KeywordEntry& entry) const;
    // The library listing the source (a DOS name) and its index there; null when none does.
    Library* owner(const std::string& source, int& index) const;
    // Rescans a source of an open library, as the lookup of one of its keywords would. It is
    // rescanned again after a reload that found its library written by another program
    // before this rescan could be.
    bool rescan(const std::string& source);

private:
    bool load();           // a new set with every library opened and loaded
    static bool namesProject(const char* path);
    bool openFromProject(const char* path);  // the libraries a project names, into the set
    bool changed() const;  // a library holds changes its file lacks
    // open() while every library's lock is held here, so that it waits for none; nothing
    // done, and owed_ set, while another process holds one.
    void reopen();
    std::vector<FileIdentity> identities() const;
    // Before an answer that depends on the order of the whole index: a library rescanned in
    // memory is written and the set opened again, so that every library answers from its
    // side index; where that cannot be, the whole index is loaded.
    void settle();
    void loadWhole();  // every library not loaded yet, as the load does; the answers then from memory
    // The library's index in memory before a rescan changes it; false when it cannot be.
    bool ensureLoaded(Library& library);
    // The rescan of a lookup: the source of record, of library, whose keyword was looked up.
    void rescanSource(Library& library, const SourceEntry& record);
    static constexpr int maxRescans = 4;  // a source changed again at every rescan is read as it is
    // The first entry whose text is word, from the side indexes; unsound when they could
    // not tell.
    KeywordCopy findIndexed(const std::string& word, bool& unsound);
    // The side indexes of the libraries not loaded, kept while the request lasts; one that
    // went missing or stale is made again.
    SideKeywords* view() const;
    void dropView() const { view_.reset(); }

    std::vector<std::string> names_;
    EntryMaker copies_;  // of the entries select hands out, which may outlive it
    MessageSink* messages_;
    LockHolding holding_;
    std::unique_ptr<LibrarySet> set_;
    std::vector<FileIdentity> seen_;  // of each library when last loaded or saved
    bool savable_ = true;             // the last load left nothing unwritten
    bool owed_ = false;               // a reopen waits for a lock another process holds
    std::set<std::string> rescanned_;  // sources rescanned since the last reopen
    bool sideIndexes_ = false;
    bool lazy_ = false;                      // the answers come from the side indexes
    std::set<std::uint16_t> loaded_;         // while lazy: the libraries loaded for a rescan
    bool fellBack_ = false;                  // the whole index loaded since the last load, for a request
    mutable std::unique_ptr<SideKeywords> view_;
    KeywordCopy found_;                      // what find gave last
};

// The largest file read whole: the largest message the server takes.
inline constexpr std::size_t fileReadLimit = 16u << 20;
// Text of a file named in DOS form, every byte; false when it cannot be read, is no regular
// file (never waited for) or holds more than fileReadLimit bytes.
bool readWholeFile(const std::string& name, std::string& bytes);
