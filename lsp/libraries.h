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
#include "platform/host/filelock.h"

// Keeps every line and counts index entries; the current sink while it lives. Reports go to
// the sink it stands in for, when that one takes them whole (putReport).
class LineCapture : public MessageSink {
public:
    LineCapture();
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
    MessageSink* saved_;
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
    explicit LibraryStore(LockHolding holding = LockHolding::lockWhileOpen);
    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    // Names as vxbuild takes them: library names, and -!LIST or -! LIST for a list file;
    // a name ending in .VXP is a viewer's project, whose libraries are opened. Relative
    // names are taken from the current directory when open runs.
    void addNames(const std::vector<std::string>& names);
    // (Re)creates the set and opens and loads every library; reports go to currentSink.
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

    LibrarySet& set() { return *set_; }
    std::size_t libraryCount() const;
    Library& library(std::size_t i) const;

    // The description of word as the lookup prints it (banner, source name and text), CP866
    // lines; false when word is no keyword (or vanished from its changed source).
    bool describe(const std::string& word, std::vector<std::string>& lines,
                  std::vector<std::string>* sourceForms = nullptr);
    // The keyword entry of word, its source rescanned first when it changed, as a lookup
    // does; null when there is none.
    KeywordEntry* find(const std::string& word);
    bool isKeyword(const std::string& word) const;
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

    std::vector<std::string> names_;
    LockHolding holding_;
    std::unique_ptr<LibrarySet> set_;
    std::vector<FileIdentity> seen_;  // of each library when last loaded or saved
    bool savable_ = true;             // the last load left nothing unwritten
    bool owed_ = false;               // a reopen waits for a lock another process holds
    std::set<std::string> rescanned_;  // sources rescanned since the last reopen
};

// The largest file read whole: the largest message the server takes.
inline constexpr std::size_t fileReadLimit = 16u << 20;
// Text of a file named in DOS form, every byte; false when it cannot be read, is no regular
// file (never waited for) or holds more than fileReadLimit bytes.
bool readWholeFile(const std::string& name, std::string& bytes);
