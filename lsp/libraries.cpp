// Libraries of the language server and of the check run.
#include "lsp/libraries.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/charset.h"
#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "common/paths.h"
#include "engine/description.h"
#include "engine/links.h"
#include "engine/project.h"
#include "lsp/marks.h"
#include "platform/terminal/console.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "platform/files/doshandle.h"

LineCapture::LineCapture(LibrarySet& set) : set_(set), saved_(set.messages()) {
    nameForm = saved_.nameForm;
    set.setMessages(*this);
}
LineCapture::~LineCapture() { set_.setMessages(saved_); }

int LineCapture::putLine(const char* text) {
    lines.emplace_back(text);
    sourceForms.emplace_back();
    return 1;
}

int LineCapture::putSourceLine(const char* text, const char* sourceForm) {
    lines.emplace_back(text);
    sourceForms.emplace_back(sourceForm);
    return 1;
}

bool LineCapture::putReport(ErrorCode code, const char* subject) { return saved_.putReport(code, subject); }

// An index is listed only when the word was not shown: one entry is enough to know it.
int LineCapture::putEntry(const KeywordEntry&) {
    ++entries;
    return 0;
}

LibraryStore::LibraryStore(MessageSink& messages, LockHolding holding, bool sideIndexes)
    : messages_(&messages), holding_(holding), set_(std::make_unique<LibrarySet>(messages)), sideIndexes_(sideIndexes) {
    set_->holding = holding_;
}
LibraryStore::~LibraryStore() = default;

void LibraryStore::addNames(const std::vector<std::string>& names) {
    names_.insert(names_.end(), names.begin(), names.end());
}

void LibraryStore::setMessages(MessageSink& messages) {
    messages_ = &messages;
    if (set_) set_->setMessages(messages);  // none after close
}

std::size_t LibraryStore::libraryCount() const { return static_cast<std::size_t>(set_->libraries.count()); }

Library& LibraryStore::library(std::size_t i) const {
    return *static_cast<Library*>(set_->libraries.itemAt(static_cast<std::uint16_t>(i)));
}

bool LibraryStore::load() {
    view_.reset();
    found_.reset();
    loaded_.clear();
    fellBack_ = false;
    set_.reset();
    set_ = std::make_unique<LibrarySet>(*messages_);
    set_->holding = holding_;
    bool ok = true;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        std::string name = cp866::fromArgument(names_[i]);
        if (name.rfind("-!", 0) == 0 || name.rfind("/!", 0) == 0) {
            std::string list = name.substr(2);
            if (list.empty() && i + 1 < names_.size()) list = cp866::fromArgument(names_[++i]);
            std::uint16_t before = set_->count;
            openLibraryList(list.c_str(), *set_);
            ok = ok && set_->count > before;
            continue;
        }
        std::vector<char> upper(name.begin(), name.end());
        upper.push_back(0);
        strUpper866(upper.data());
        std::string located;
        if (!locateFile(upper.data(), located)) {
            printWhole(*messages_, "Файл динамической помощи \"%s\" не найден\n"_866, name.c_str());
            ok = false;
            continue;
        }
        stripTrailingDot(located.data());
        const char* path = located.c_str();
        if (namesProject(path)) {
            ok = openFromProject(path) && ok;
            continue;
        }
        // As a library of a list is opened: a damaged one stays, to be repaired by the load.
        Library* library = set_->openLibrary(path, nullptr);
        if (!library) {
            printWhole(*messages_, "Ошибка инициализации %s"_866, shownName(*messages_, path).c_str());
            ok = false;
        } else if (ErrorCode code = library->takeStatus()) {
            reportError(*messages_, code, "При инициализации %s"_866, shownName(*messages_, path).c_str());
            // A damaged library is repaired by the load; a file that is no library is a failure.
            if (code != ErrBadMode) ok = false;
        }
    }
    lazy_ = sideIndexes_ && SideKeywords(*set_, true).ready();
    if (!lazy_ && !set_->loadAll()) ok = false;
    for (std::size_t i = 0; i < libraryCount(); ++i) library(i).status = 0;
    return ok;
}

bool LibraryStore::namesProject(const char* path) {
    const std::size_t n = std::strlen(path);
    return n > 4 && std::strcmp(path + n - 4, ".VXP") == 0;
}

bool LibraryStore::openFromProject(const char* path) {
    // The viewer's project is only read here: never created, never written.
    if (!fileExists(path)) {
        reportError(*messages_, ErrNotFound, path);
        return false;
    }
    std::unique_ptr<ProjectFile> project(openProject(*messages_, path));
    if (!project) return false;
    project->leaveUnwritten();
    const std::uint16_t before = set_->count;
    RecordRef r;
    bool more = false;
    const bool read = project->status == 0 && openProjectLibraries(*set_, *project, r, more);
    return read && set_->count > before;
}

bool LibraryStore::changed() const {
    for (std::size_t i = 0; i < libraryCount(); ++i)
        if (library(i).flags & (indexDirty | headerDirty)) return true;
    return false;
}

bool LibraryStore::open() {
    bool ok = load();
    // A library repaired by the load is written as the end of a lookup writes it, and
    // taken as written.
    if (changed()) ok = load() && ok;
    savable_ = !changed();
    seen_ = identities();
    // A library that another process held meanwhile was read without its lock (which a
    // server waits for no more than for any): it is loaded again once the lock is free.
    for (std::size_t i = 0; i < libraryCount() && !owed_; ++i) {
        const int lock = tryLockFile(library(i).fileName.c_str(), false);
        owed_ = lock == lockHeldElsewhere;
        if (lock >= 0) unlockFile(lock);
    }
    return ok;
}

std::vector<FileIdentity> LibraryStore::identities() const {
    std::vector<FileIdentity> out(libraryCount());
    for (std::size_t i = 0; i < out.size(); ++i) nameIdentity(library(i).fileName.c_str(), out[i]);
    return out;
}

void LibraryStore::reopen() {
    view_.reset();
    // The libraries' own locks while they are closed and loaded again are these, shared
    // within the process: exclusive, since the close may write any of them.
    std::vector<int> locks;
    bool free = true;
    for (std::size_t i = 0; i < libraryCount() && free; ++i) {
        const int lock = tryLockFile(library(i).fileName.c_str(), true);
        if (lock >= 0) locks.push_back(lock);
        free = lock != lockHeldElsewhere;
    }
    owed_ = !free;
    if (free) {
        open();
        // What another program wrote meanwhile is not written over: a source the user saved
        // is rescanned on it, and written with it.
        std::set<std::string> rescanned;
        rescanned.swap(rescanned_);
        for (const std::string& source : rescanned) {
            int index = 0;
            SourceEntry record;
            Library* l = owner(source, index);
            if (l && sourceChanged(*l, static_cast<std::uint16_t>(index), record)) rescan(source);
            if (l) l->status = 0;
        }
        rescanned_.clear();
        if (changed()) open();
    }
    for (int lock : locks) unlockFile(lock);
}

void LibraryStore::use(const std::function<void()>& work) {
    // A library that another program changed meanwhile is not written over, but loaded again.
    if (owed_ || identities() != seen_) reopen();
    work();
    view_.reset();
    found_.reset();
    // A fall to the whole index that left nothing unsaved lasts no longer than its request.
    if (fellBack_ && !changed()) {
        set_->dropPartialLoad();
        lazy_ = true;
        fellBack_ = false;
    }
    // The libraries are written as a lookup's end writes them, by closing them, and opened
    // again; a library that could not be written at the last load keeps its changes in
    // memory rather than being reloaded at every request.
    if (savable_ && changed()) reopen();
    else seen_ = identities();
}

// Pre: locks are taken without waiting (setLockWaiting).
void LibraryStore::close(int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::vector<int> locks;
    for (std::size_t i = 0; i < libraryCount(); ++i) {
        Library& l = library(i);
        if (!(l.flags & (indexDirty | headerDirty))) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const int lock = tryLockFile(l.fileName.c_str(), true, static_cast<int>(std::max<long long>(0, left.count())));
        if (lock >= 0) locks.push_back(lock);
        // Its close below takes the lock no more than this did, and so writes nothing.
        if (lock == lockHeldElsewhere)
            writeStderr(("vxlsp: " + shownName(*messages_, l.fileName) + " is locked by another program: its rescans are left unwritten\n").c_str());
    }
    view_.reset();
    set_.reset();
    for (int lock : locks) unlockFile(lock);
}

bool LibraryStore::describe(const std::string& word, std::vector<std::string>& lines,
                            std::vector<std::string>* sourceForms) {
    settle();
    // From the side indexes the entry alone is loaded (the engine loads the rest should its
    // source change under the reading); a source that changed is rescanned first.
    for (int rescans = 0; lazy_ && !word.empty(); ++rescans) {
        view_.reset();
        if (set_->loadWordOnly(word.c_str())) break;
        bool unsound = false;
        KeywordCopy entry = findIndexed(word, unsound);
        if (!entry && !unsound) return false;
        Library* library = entry ? set_->libraryByNumber(entry->libraryNumber) : nullptr;
        SourceEntry record;
        if (rescans == maxRescans || !library || !sourceChanged(*library, entry->sourceIndex, record) ||
            !namesFile(record)) {
            if (library) library->status = 0;
            loadWhole();
            break;
        }
        rescanSource(*library, record);
        settle();
    }
    LineCapture capture(*set_);
    set_->clearHistory();
    bool shown = false;
    if (!word.empty() && set_->goToKeyword(word.c_str())) {
        set_->showCurrent(capture, false);
        shown = capture.entries == 0;
    }
    // Lookups of a server leave no trail behind them.
    set_->clearHistory();
    for (std::size_t i = 0; i < libraryCount(); ++i) library(i).status = 0;
    // What the lookup loaded goes again, unless it rescanned: then it is the whole index,
    // written back when the request ends.
    if (lazy_ && changed()) {
        lazy_ = false;
        fellBack_ = true;
    } else if (lazy_) {
        set_->dropPartialLoad();
    }
    if (shown) lines = std::move(capture.lines);
    if (shown && sourceForms) *sourceForms = std::move(capture.sourceForms);
    return shown;
}

void LibraryStore::rescanSource(Library& library, const SourceEntry& record) {
    ensureLoaded(library);
    set_->clearHistory();
    updateSource(library, std::string(record.fileName, sourceNameLength(record)).c_str());
    library.status = 0;
    set_->sortKeywords();
}

KeywordEntry* LibraryStore::find(const std::string& word) {
    settle();
    if (lazy_) {
        bool unsound = false;
        found_ = findIndexed(word, unsound);
        Library* library = found_ ? set_->libraryByNumber(found_->libraryNumber) : nullptr;
        SourceEntry record;
        if (!unsound && (!library || !sourceChanged(*library, found_->sourceIndex, record) || !namesFile(record)))
            return found_.get();
        if (!unsound) {
            rescanSource(*library, record);
            settle();
            if (lazy_) found_ = findIndexed(word, unsound);
            if (lazy_ && !unsound) return found_.get();
            if (!lazy_) return set_->findKeyword(word.c_str());
        }
        loadWhole();
    }
    KeywordEntry* entry = set_->findKeyword(word.c_str());
    if (!entry) return nullptr;
    Library* library = set_->libraryByNumber(entry->libraryNumber);
    SourceEntry record;
    if (library && sourceChanged(*library, entry->sourceIndex, record) && namesFile(record)) {
        rescanSource(*library, record);
        entry = set_->findKeyword(word.c_str());
    }
    return entry;
}

bool LibraryStore::isKeyword(const std::string& word) {
    if (set_->findKeyword(word.c_str())) return true;
    if (!lazy_) return false;
    // The libraries loaded for a rescan were asked above; the others answer from their side
    // indexes, whatever their order.
    bool found = false;
    SideKeywords* keys = view();
    if (keys && keys->walk(word.c_str(), [&](IndexedRecord& r) {
            if (compareKeywordTexts(word.c_str(), r.entry->text) != 0) return false;
            found = std::strcmp(r.entry->text, word.c_str()) == 0;
            return !found;
        }))
        return found;
    loadWhole();
    return set_->findKeyword(word.c_str()) != nullptr;
}

void LibraryStore::walk(const std::string& from, const std::function<bool(const KeywordEntry&)>& visit) {
    settle();
    std::size_t visited = 0;
    if (lazy_) {
        bool stopped = false;
        SideKeywords* keys = view();
        if (keys && keys->walk(from.c_str(), [&](IndexedRecord& r) {
                ++visited;
                stopped = !visit(*r.entry);
                return !stopped;
            }))
            return;
        if (stopped) return;
        // The side indexes failed on the way: the loaded index goes on from there, in the
        // same order.
        loadWhole();
    }
    // The keywords are in folded order: those not below from begin where halving finds.
    Collection& keywords = set_->keywords;
    std::int32_t low = 1, high = keywords.count() + 1;
    while (low < high) {
        std::int32_t mid = low + (high - low) / 2;
        if (compareKeywordTexts(from.c_str(), static_cast<KeywordEntry*>(keywords.itemAt(mid))->text) < 0) low = mid + 1;
        else high = mid;
    }
    for (std::int32_t i = low + static_cast<std::int32_t>(visited); i <= keywords.count(); ++i)
        if (!visit(*static_cast<KeywordEntry*>(keywords.itemAt(i)))) return;
}

std::vector<std::vector<KeywordCopy>> LibraryStore::select(const std::function<int(const char* text)>& classify,
                                                           std::size_t categories, std::size_t limit) {
    settle();
    std::vector<std::vector<KeywordCopy>> out(categories);
    if (lazy_) {
        view_.reset();
        std::vector<std::vector<IndexedRecord>> records;
        if (selectIndexed(copies_, *set_, classify, categories, limit, records)) {
            for (std::size_t c = 0; c < categories; ++c)
                for (IndexedRecord& r : records[c]) out[c].push_back(std::move(r.entry));
            return out;
        }
        loadWhole();
    }
    Collection& keywords = set_->keywords;
    std::size_t full = 0;
    for (std::int32_t i = 1; i <= keywords.count() && full < categories; ++i) {
        const auto* entry = static_cast<KeywordEntry*>(keywords.itemAt(i));
        const int c = classify(entry->text);
        if (c < 0 || out[static_cast<std::size_t>(c)].size() >= limit) continue;
        out[static_cast<std::size_t>(c)].push_back(copyEntry(copies_, *entry));
        if (out[static_cast<std::size_t>(c)].size() == limit) ++full;
    }
    return out;
}

void LibraryStore::settle() {
    if (!lazy_ || loaded_.empty()) return;
    view_.reset();
    // A library loaded for a rescan that changed nothing lets its entries go.
    for (auto it = loaded_.begin(); it != loaded_.end();) {
        Library* l = set_->libraryByNumber(*it);
        if (l && !(l->flags & (indexDirty | headerDirty))) {
            set_->clearHistory();
            l->dropKeywords();
            l->status = 0;
            it = loaded_.erase(it);
        } else {
            ++it;
        }
    }
    if (savable_ && changed()) reopen();
    if (lazy_ && !loaded_.empty()) loadWhole();
}

void LibraryStore::loadWhole() {
    view_.reset();
    if (!lazy_) return;
    lazy_ = false;
    fellBack_ = true;
    if (loaded_.empty()) {
        set_->loadAll();
    } else {
        set_->clearHistory();
        for (std::size_t i = 0; i < libraryCount(); ++i)
            if (!loaded_.count(library(i).number) && !set_->loadLibrary(library(i))) break;
        set_->sortKeywords();
    }
    loaded_.clear();
    for (std::size_t i = 0; i < libraryCount(); ++i) library(i).status = 0;
}

std::vector<KeywordCopy> LibraryStore::describedBy(const SearchPattern& pattern, std::size_t limit) {
    settle();
    SearchLimits limits;
    limits.keptLineBytes = 0;  // the lines are not shown
    std::vector<std::pair<std::uint32_t, KeywordCopy>> found;  // matches, entry
    auto take = [&](const SearchOutcome& outcome) {
        for (const SearchResult& r : outcome.results)
            if (r.rank == SearchRank::text && r.entry) found.emplace_back(r.matches, copyEntry(copies_, *r.entry));
    };
    bool apart = lazy_ && loaded_.empty();
    if (apart) set_->dropPartialLoad();
    for (std::size_t i = 0; apart && i < libraryCount(); ++i) {
        SearchOutcome part;
        apart = set_->loadLibrary(library(i)) != 0;
        set_->sortKeywords();
        apart = apart && searchLoadedUnchanged(*set_, pattern, part, limits);
        if (apart) take(part);
        set_->dropPartialLoad();  // its entries go before the next library's come
    }
    if (!apart) {
        found.clear();
        loadWhole();
        SearchOutcome outcome;
        searchDescriptions(*set_, pattern, outcome, limits);
        take(outcome);
    }
    // Most matches first; among equals the index order, the libraries in their order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return compareKeywordTexts(a.second->text, b.second->text) > 0;
    });
    std::vector<KeywordCopy> out;
    for (auto& f : found)
        if (out.size() < limit) out.push_back(std::move(f.second));
    return out;
}

bool LibraryStore::ensureLoaded(Library& library) {
    if (!lazy_ || loaded_.count(library.number)) return true;
    view_.reset();
    if (loaded_.empty()) set_->dropPartialLoad();
    const bool loaded = set_->loadLibrary(library) != 0;
    set_->sortKeywords();
    loaded_.insert(library.number);
    library.status = 0;
    return loaded;
}

SideKeywords* LibraryStore::view() const {
    if (!view_)
        view_ = std::make_unique<SideKeywords>(*set_, true, [this](const Library& l) { return loaded_.count(l.number) != 0; });
    return view_->ready() ? view_.get() : nullptr;
}

KeywordCopy LibraryStore::findIndexed(const std::string& word, bool& unsound) {
    KeywordCopy out;
    SideKeywords* keys = view();
    unsound = !keys || !keys->walk(word.c_str(), [&](IndexedRecord& r) {
        if (compareKeywordTexts(word.c_str(), r.entry->text) != 0) return false;
        if (std::strcmp(r.entry->text, word.c_str()) != 0) return true;
        out = std::move(r.entry);
        return false;
    });
    if (unsound) out.reset();
    return out;
}

bool LibraryStore::declaration(const KeywordEntry& entry, Declaration& out) const {
    Library* library = set_->libraryByNumber(entry.libraryNumber);
    SourceEntry record;
    if (!library || !library->readSource(entry.sourceIndex, record)) return false;
    const std::string name = library->sourceName(record);
    if (!dosResolve(name.c_str(), out.hostPath)) return false;
    out.position = entry.position;
    out.keyword = entry.text;
    out.library = library->fileName;
    return true;
}

std::string LibraryStore::firstLine(const KeywordEntry& entry) const {
    Library* library = set_->libraryByNumber(entry.libraryNumber);
    SourceEntry record;
    if (!library || !library->readSource(entry.sourceIndex, record)) return {};
    const std::string name = library->sourceName(record);
    ManagedFile* file = openExisting(name.c_str(), OpenReadOnly | OpenText | OpenRegular, PermRead);
    if (!file) return {};
    TextFile stream(file);
    if (stream.seek(entry.position, SeekStart) != entry.position) return {};
    // The lines as a description takes them: a line of UTF-8 text in its CP866 form, for the
    // marks and letters, with its own bytes for the detail.
    DescriptionLines lines(stream);
    char line[descriptionLineMax + 1];
    bool declared = false;
    // A detail is a glance: a few lines are looked at, never a whole file.
    for (int n = 0; n < 16 && !lines.atEnd(); ++n) {
        lines.read(line);
        DescriptionLine kind = classifyDescriptionLine(library->header.spec, false, line, entry.text);
        if (kind == DescriptionLine::found) {
            if (declared) break;
            declared = true;
            continue;
        }
        if (!declared || kind != DescriptionLine::body) continue;
        const std::string shown866 = parseMarks(line).shown;
        bool meaningful = false;
        for (char c : shown866) meaningful = meaningful || isWordLetter(c) || (c >= '0' && c <= '9');
        if (!meaningful) continue;
        // The marks are ASCII: a CP866 line's shown text converts as it is, and a UTF-8
        // line's control characters get the glyphs a CP866 line's do.
        std::string shown = lines.sourceForm().empty() ? cp866::toUtf8(shown866)
                                                       : cp866::terminalForm(parseMarks(lines.sourceForm()).shown);
        std::size_t from = shown.find_first_not_of(" \t"), to = shown.find_last_not_of(" \t");
        return shown.substr(from, to - from + 1);
    }
    return {};
}

Library* LibraryStore::owner(const std::string& source, int& index) const {
    for (std::size_t i = 0; i < libraryCount(); ++i) {
        Library& l = library(i);
        SourceEntry record;
        int at = findSource(l, source.c_str(), record);
        l.status = 0;
        if (at >= 0) {
            index = at;
            return &l;
        }
    }
    return nullptr;
}

bool LibraryStore::rescan(const std::string& source) {
    int index = 0;
    Library* library = owner(source, index);
    if (!library) return false;
    ensureLoaded(*library);
    set_->clearHistory();
    bool ok = updateSource(*library, source.c_str()) != 0;
    library->status = 0;
    set_->sortKeywords();
    if (ok) rescanned_.insert(source);
    return ok;
}

bool readWholeFile(const std::string& name, std::string& bytes) {
    // As the scanners read a source: only a regular file, opened without a wait (a FIFO),
    // and taken up to its size at the open however it grows.
    int handle = dosOpen(name.c_str(), OpenReadOnly | OpenBinary | OpenRegular);
    if (handle < 0) return false;
    const std::int32_t size = dosLength(handle);
    bool read = size >= 0 && static_cast<std::size_t>(size) <= fileReadLimit;
    bytes.assign(read ? static_cast<std::size_t>(size) : 0, '\0');
    std::size_t done = 0;
    while (read && done < bytes.size()) {
        const int n = dosReadRaw(handle, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (n < 0) read = false;
        if (n <= 0) break;  // at 0 it shrank meanwhile: what there is
        done += static_cast<std::size_t>(n);
    }
    if (done < bytes.size()) bytes.resize(done);
    dosClose(handle);
    return read;
}
