// One run of vxbuild: its state, the option handlers, library names and the operations.
#include "builder/options.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "builder/reports.h"
#include "builder/specfile.h"
#include "builder/usage.h"
#include "common/charset.h"
#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/texts.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "engine/scanner.h"
#include "engine/sideindex.h"
#include "platform/terminal/console.h"
#include "platform/text/cp866.h"
#include "platform/files/doshandle.h"
#include "platform/files/dosfs.h"

namespace {

// Like the standard string-to-long conversion of a 32-bit long, kept in 16 bits.
std::int16_t toNumber(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// The path without a trailing dot, as stripTrailingDot leaves it.
void stripPathDot(std::string& path) {
    stripTrailingDot(path.data());
    path.resize(std::strlen(path.c_str()));
}

}  // namespace

BuilderRun::BuilderRun(MessageSink& messages)
    : messages_(messages),
      set_(std::make_unique<LibrarySet>(messages)),
      sources_(std::make_unique<PtrList>(freeItem, true)),
      specRecord_(defaultSpecification) {}

BuilderRun::~BuilderRun() { release(); }

bool BuilderRun::fail(ErrorCode code, const char* text) {
    reportError(messages_, code, text);
    status_ = code;
    return false;
}

Library* BuilderRun::libraryAt(std::uint16_t index) const {
    return static_cast<Library*>(set_->libraries.itemAt(index));
}

std::uint16_t BuilderRun::libraryCount() const { return set_->libraries.count(); }

void BuilderRun::noteFailure(ErrorCode code) {
    if (failuresDecideStatus_ && status_ == 0) status_ = code;
}

// Takes every library's status; the last non-zero one (in opening order) is returned.
ErrorCode BuilderRun::takeAllStatuses() { return set_->takeStatuses(); }

// Takes the library's status after a failed operation, reports it and lets it decide the
// exit status; the run goes on.
void BuilderRun::reportStatus(Library& library, const char* subject) {
    ErrorCode code = library.takeStatus();
    reportError(messages_, code, subject);
    noteFailure(code);
}

bool BuilderRun::wasRepairedEarly(const Library* library) const {
    for (const Library* l : repairedEarly_)
        if (l == library) return true;
    return false;
}

// Upper-cases name in place and resolves it into path_, of any length.
BuilderRun::Located BuilderRun::locate(char* name) {
    strUpper866(name);
    return locateFile(name, path_) ? Located::found : Located::missing;
}

// The same for a source: resolved as typed, so that of two files whose names differ only in
// case the one typed is taken.
BuilderRun::Located BuilderRun::locateSourceName(char* name) {
    const std::string typed(name);
    strUpper866(name);
    return locateSource(typed.c_str(), path_) ? Located::found : Located::missing;
}

bool BuilderRun::refuseUnstorable(const Library& library, const char* source) {
    std::string stored;
    if (library.storedName(source, stored)) return false;
    reportNameTooLong(messages_, source);
    if (status_ == 0) status_ = ErrOutOfRange;
    return true;
}

// openLibrary gave no library: the open has reported why (the file cannot be opened or
// created), so only the status is left to set.
bool BuilderRun::openFailed() {
    status_ = ErrNotFound;
    return false;
}

// A library that can only be read cannot take a change: reported as a file that cannot be
// opened for one.
bool BuilderRun::refuseReadOnly(const Library& library) {
    reportError(messages_, ErrNotFound, library.fileName.c_str());
    return openFailed();
}

const BuilderRun::OptionRule BuilderRun::optionRules[] = {
    {'!', &BuilderRun::listOption},      {'@', &BuilderRun::specificationOption},
    {'A', &BuilderRun::createLibrary},   {'B', &BuilderRun::clipboardOption},
    {'C', &BuilderRun::columnOption},    {'L', &BuilderRun::lineOption},
    {'F', &BuilderRun::redirectOutput},  {'K', &BuilderRun::wordOption},
    {'S', &BuilderRun::addSources},
};

bool BuilderRun::option(char letter, char* argument, const char* optionText, Arguments& rest) {
    for (const OptionRule& rule : optionRules)
        if (rule.letter == letter) return (this->*rule.take)(argument, rest);
    // An unknown letter is a wrong argument, not a library name.
    return fail(ErrBadParameter, optionText);
}

bool BuilderRun::listOption(char* list, Arguments&) {
    openLibraryList(list, *set_);
    return true;
}

bool BuilderRun::specificationOption(char* file, Arguments&) {
    spec_ = readSpecification(messages_, file, specRecord_);
    return true;
}

// The argument is not looked at.
bool BuilderRun::clipboardOption(char*, Arguments&) {
    if (clipboardWord(word_, wordLimit)) requestFlags_ |= haveWord;
    return true;
}

bool BuilderRun::columnOption(char* number, Arguments&) {
    columnNumber_ = toNumber(number);
    requestFlags_ |= haveColumn;
    return true;
}

bool BuilderRun::lineOption(char* number, Arguments&) {
    lineNumber_ = toNumber(number);
    requestFlags_ |= haveLine;
    return true;
}

bool BuilderRun::wordOption(char* argument, Arguments&) {
    // A word typed in a UTF-8 terminal is taken in the sources' code page.
    const std::string word = cp866::fromArgument(argument);
    if (word.size() >= wordLimit) {
        reportError(messages_, ErrOutOfRange, word.c_str());
        return true;
    }
    std::strcpy(word_, word.c_str());
    requestFlags_ |= haveWord;
    return true;
}

bool BuilderRun::createLibrary(char* name, Arguments&) {
    Located where = locate(name);
    Library* library = nullptr;
    if (where == Located::missing) {
        printWhole(messages_, "Создание %s"_866, path_.c_str());
        const Specification* spec = spec_;
        if (!spec) {
            putText(messages_, localText("Спецификация по умолчанию"_866));
            spec = &defaultSpecification;
        }
        const SourceNaming naming =
            (requestFlags_ & relativeNames) ? SourceNaming::relativeToLibrary : SourceNaming::fullNames;
        library = set_->openLibrary(path_.c_str(), spec, naming);
        if (!library) return openFailed();
    } else if (!spec_) {
        messages_.putLine(path_.c_str());
        return fail(ErrBadParameter, name);
    } else {
        library = set_->openLibrary(path_.c_str(), nullptr);
        if (!library) return openFailed();
        if (library->readOnly()) return refuseReadOnly(*library);
        library->setSpecification(*spec_);
        specificationSet_.push_back(library);
    }
    if (ErrorCode code = library->takeStatus()) return fail(code, name);
    lastLibrary_ = library;
    printLibraryInfo(*library);
    return true;
}

bool BuilderRun::redirectOutput(char* name, Arguments&) {
    ManagedFile* file =
        openExisting(name, OpenWriteOnly | OpenText | OpenCreate, PermRead | PermWrite);
    if (!file) {
        messages_.putLine(name);
        return fail(ErrNotFound, name);
    }
    // A second -f: nothing has reached the first file, which stays as it was; only the last
    // one receives the output and is cut to it.
    if (!(requestFlags_ & toFile)) savedOutput_ = dosDup(1);
    dosDup2(file->handle, 1);
    clearfLink(file);
    requestFlags_ |= toFile;
    return true;
}

// Cuts the file on standard output at its current position.
void BuilderRun::cutOutputFile() {
    if (savedOutput_ >= 0 && dosDup2(1, savedOutput_) >= 0) {
        dosChangeSize(savedOutput_, dosTell(savedOutput_));
        dosClose(savedOutput_);
    } else {
        dosChangeSize(1, dosTell(1));
    }
    savedOutput_ = -1;
}

bool BuilderRun::addSources(char* argument, Arguments& rest) {
    if (argument[0] == '!') {
        const char* name = argument + 1;
        if (*name == '\0') {
            if (rest.atEnd()) return fail(ErrBadParameter, "");
            name = rest.take();
        }
        readListFile(messages_, name, *sources_);
        if (ErrorCode code = sources_->takeStatus()) {
            messages_.putLine(name);
            return fail(code, name);
        }
        requestFlags_ |= haveSources;
        return true;
    }
    Located where = locateSourceName(argument);
    if (where == Located::missing) {
        messages_.putLine(argument);
        return fail(ErrNotFound, argument);
    }
    stripPathDot(path_);
    char* copy = copyText(path_.c_str());
    if (!copy || !sources_->append(copy)) {
        freeItem(copy);
        // A full list says so in its status; otherwise the copy found no memory.
        const ErrorCode listed = sources_->takeStatus();
        const ErrorCode code = listed ? listed : ErrorCode{ErrNoMemory};
        return fail(code, path_.c_str());
    }
    requestFlags_ |= haveSources;
    return true;
}

bool BuilderRun::libraryName(char* name) {
    Located where = locate(name);
    stripPathDot(path_);
    if (where == Located::missing) {
        printWhole(messages_, "Файл динамической помощи \"%s\" не найден\n"_866, name);
        printWhole(messages_, "%s \"%s\"\n", errorText(ErrBadParameter), name);
        return false;
    }
    Library* library = set_->openLibrary(path_.c_str(), nullptr);
    if (!library) return openFailed();
    lastLibrary_ = library;
    ErrorCode code = library->takeStatus();
    if (code == 0) return true;
    if (!library->repairIfNeeded()) return fail(code, name);
    static_cast<void>(library->takeStatus());  // what the repair met is reported; the rescan starts clean
    repairedEarly_.push_back(library);
    return true;
}

// "Ошибка загрузки индексов" and the end of the run with the code of the library that
// failed (the load stops at it, so it is the last one with a status).
void BuilderRun::loadFailed() {
    putText(messages_, localText("Ошибка загрузки индексов"_866));
    ErrorCode code = takeAllStatuses();
    status_ = code ? code : static_cast<ErrorCode>(ErrBadFormat);
}

void BuilderRun::lookup(const char* word) {
    // A word added to a source since its scan is found once the changed sources are rescanned.
    if (set_->goToKeyword(word) || (set_->rescanChangedSources() && set_->goToKeyword(word))) {
        set_->showCurrent(messages_, false);
    } else {
        const char* place = (lastLibrary_ && !perLibraryRan_)
                                ? baseName(lastLibrary_->fileName.c_str())
                                : localText("справочнике"_866);
        printMessage(messages_, "Слово \"%s\" в %s не найдено\n"_866, word, place);
        set_->showIndex(messages_);
    }
    // A description that could not be read was reported; its code must not linger.
    noteFailure(takeAllStatuses());
}

void BuilderRun::checkScans(bool on) {
    for (std::uint16_t i = 0; i < libraryCount(); ++i) libraryAt(i)->scanChecks = on ? &scanChecks_ : nullptr;
}

void BuilderRun::merge() {
    failuresDecideStatus_ = true;
    Library& target = *libraryAt(0);
    target.repairIfNeeded();
    printMessage(messages_, "%s", localText(builderBanner));
    printMessage(messages_, "Склеиваем в %s"_866, baseName(target.fileName.c_str()));
    for (std::uint16_t i = 1; i < libraryCount(); ++i) {
        Library& other = *libraryAt(i);
        bool repaired = other.repairIfNeeded() || wasRepairedEarly(&other);
        if (mergeFrom(target, other)) putText(messages_, other.fileName.c_str());
        else reportStatus(target, other.fileName.c_str());
        // Its links went with the repair; its sources are in the target now, and its own
        // index is rebuilt as the load would rebuild it.
        if (repaired && !refreshAll(other)) reportStatus(other, other.fileName.c_str());
    }
    putText(messages_, localText("Обновление всех ссылок"_866));
    checkScans(true);  // the other libraries' sources are all scanned here
    if (!refreshAll(target)) reportStatus(target, target.fileName.c_str());
    checkScans(false);
    printLibraryInfo(target);
}

bool BuilderRun::rescanChangesNothing(Library& library, bool all, bool given) {
    if (!library.scansSilent || !library.headerValid() || library.needsRepair() || wasRepairedEarly(&library) ||
        std::find(specificationSet_.begin(), specificationSet_.end(), &library) != specificationSet_.end())
        return false;
    SourceEntry record;
    auto asScanned = [&](std::uint16_t index) {
        const bool same = !sourceChanged(library, index, record) && namesFile(record);
        static_cast<void>(library.takeStatus());
        return same;
    };
    if (all) {
        // Every source's name as recalled, each directory on the way asked once.
        const DosNameBatch batch;
        takeSourceRecalls(library, -1);
        for (std::uint16_t i = 0; i < library.header.sourceCount; ++i)
            if (!asScanned(i)) return false;
    }
    bool same = true;
    if (given)
        forEachSource([&](const char* source) {
            if (!same) return;
            const int i = library.lookupSource(source, record);
            static_cast<void>(library.takeStatus());
            same = i >= 0 && asScanned(static_cast<std::uint16_t>(i));
        });
    return same;
}

namespace {

// Lines the builder's sink holds so far, -1 for another sink.
std::int32_t sinkLines(const MessageSink& messages) {
    const auto* console = dynamic_cast<const ConsoleSink*>(&messages);
    return console ? console->lines().count() : -1;
}

}  // namespace

void BuilderRun::refreshAllLibraries() {
    for (std::uint16_t i = 0; i < libraryCount(); ++i) {
        Library& library = *libraryAt(i);
        library.repairIfNeeded();
        putText(messages_, library.fileName.c_str());
        putText(messages_, localText("Обновление всех ссылок"_866));
        if (unchanged_[i]) continue;
        const std::int32_t lines = sinkLines(messages_);
        if (!refreshAll(library)) reportStatus(library, library.fileName.c_str());
        library.scansSilent = lines >= 0 && sinkLines(messages_) == lines;
    }
}

template <typename Action>
void BuilderRun::forEachSource(Action action) {
    for (std::uint16_t k = 0; k < sources_->count(); ++k)
        action(static_cast<const char*>(sources_->itemAt(k)));
}

void BuilderRun::updateSources() {
    std::vector<std::string> names;
    forEachSource([&](const char* source) { names.emplace_back(source); });
    for (std::uint16_t i = 0; i < libraryCount(); ++i) {
        Library& library = *libraryAt(i);
        std::optional<ScanAheadScope> ahead;
        if (!unchanged_[i]) ahead.emplace(library, names);  // the sources are scanned in parallel
        messages_.putLine(library.fileName.c_str());
        bool allQuiet = true;
        forEachSource([&](const char* source) {
            printMessage(messages_, "Обработка ссылок \"%s\""_866, baseName(source));
            int before = library.header.keywordCount;
            const std::int32_t lines = sinkLines(messages_);
            if (!unchanged_[i] && !refuseUnstorable(library, source) && !updateSource(library, source))
                reportStatus(library, source);
            const bool quiet = lines >= 0 && sinkLines(messages_) == lines;
            library.scansSilent = library.scansSilent && quiet;
            allQuiet = allQuiet && quiet;
            int after = library.header.keywordCount;
            if (before > after) printMessage(messages_, "Удалено %2d"_866, before - after);
            else printMessage(messages_, "Добавлено %2d"_866, after - before);
        });
        // Every source it lists scanned now, and all in silence: so were the scans of its links.
        if (allQuiet && !unchanged_[i]) {
            bool everySource = true;
            for (const std::string& listed : library.sourceNames())
                everySource = everySource && std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                                  return sameFileName(n.c_str(), listed.c_str());
                              });
            library.scansSilent = library.scansSilent || everySource;
        }
    }
}

void BuilderRun::deleteSources() {
    for (std::uint16_t i = 0; i < libraryCount(); ++i) {
        Library& library = *libraryAt(i);
        forEachSource([&](const char* source) {
            printMessage(messages_, "Удаление \"%s\" из \"%s\""_866, baseName(source),
                         baseName(library.fileName.c_str()));
            if (!deleteSource(library, source)) reportStatus(library, source);
        });
    }
}

void BuilderRun::listSources() {
    for (std::uint16_t i = 0; i < libraryCount(); ++i) printSourceListing(*libraryAt(i));
}

// The word at line and column of the source named last, or the notice of what is missing.
// False when the run ends here.
bool BuilderRun::wordAtCursor() {
    const std::uint16_t all = haveLine | haveColumn | haveSources;
    std::uint16_t given = requestFlags_ & all;
    // A source list that named no existing file leaves no source to take the word from.
    if (sources_->count() == 0) given &= static_cast<std::uint16_t>(~haveSources);
    if (given == all) {
        char* last = static_cast<char*>(sources_->removeLast());
        path_ = last;
        freeItem(last);
        char word[wordLimit] = {};
        if (!wordAtPosition(messages_, path_.c_str(), lineNumber_, columnNumber_, word, wordLimit))
            return fail(ErrBadParameter, path_.c_str());
        requestFlags_ &= static_cast<std::uint16_t>(~all);
        lookup(word);
    } else if (!(requestFlags_ & (doUpdate | doDelete))) {
        putText(messages_, localText("Требуется указать:"_866));
        if (!(given & haveLine)) putText(messages_, localText("номер строки "_866));
        if (!(given & haveColumn)) putText(messages_, localText("номер колонки "_866));
        if (!(given & haveSources)) putText(messages_, localText("имя источника"_866));
        writeStdout("\n");
    }
    return true;
}

void BuilderRun::printInfo() {
    if (requestFlags_ & toFile) printMessage(messages_, "%s", localText(builderBanner));
    int keywords = 0, sources = 0;
    for (std::uint16_t i = 0; i < libraryCount(); ++i) {
        Library& library = *libraryAt(i);
        printLibraryInfo(library);
        keywords += library.header.keywordCount;
        sources += library.header.sourceCount;
    }
    printMessage(messages_, "Всего справочников  %d"_866, set_->count);
    printMessage(messages_, "Всего КС         %4d"_866, keywords);
    printMessage(messages_, "Всего источников %4d"_866, sources);
}

// Loads what the operations of the run need, after deciding which libraries a rescan would
// leave unchanged; false when a load failed (reported).
bool BuilderRun::loadForOperations() {
    // What the keywords are loaded for: a lookup of the -k word alone needs only its entry;
    // the listing and the totals need only the headers and source tables.
    const std::uint16_t lookupAlone = haveWord | doRefresh | haveLine | haveColumn | haveSources;
    bool repairs = !repairedEarly_.empty();
    for (std::uint16_t i = 0; i < libraryCount(); ++i) repairs = repairs || libraryAt(i)->needsRepair();
    // A refresh or an update that would change nothing needs no index: -u without a word or
    // a position to look up, and -r.
    const bool update = (requestFlags_ & (doUpdate | haveSources)) == (doUpdate | haveSources);
    const bool rescans = (requestFlags_ & doRefresh) || update;
    const bool onlyRescans = rescans && !(requestFlags_ & (haveWord | haveLine | haveColumn)) &&
                             ((requestFlags_ & haveSources) == 0 || update);
    unchanged_.assign(libraryCount(), false);
    bool allUnchanged = onlyRescans && !repairs;
    for (std::uint16_t i = 0; i < libraryCount() && rescans && !repairs; ++i) {
        libraryAt(i)->scansSilent = libraryAt(i)->header.sourceCount == 0 || sideIndexSilent(*libraryAt(i));
        unchanged_[i] = rescanChangesNothing(*libraryAt(i), requestFlags_ & doRefresh, update);
        allUnchanged = allUnchanged && unchanged_[i];
    }
    if (allUnchanged) {
        // Nothing is loaded, so nothing is written.
    } else if ((requestFlags_ & lookupAlone) == haveWord && !repairs) {
        if (!set_->loadForLookup(word_)) {
            loadFailed();
            return false;
        }
    } else if ((requestFlags_ & lookupAlone) != 0 || repairs) {
        if (!set_->loadAll()) {
            loadFailed();
            return false;
        }
    }
    // Indexes the load passed over were reported there; their codes would fail the next
    // operation of the library.
    takeAllStatuses();
    for (Library* library : repairedEarly_)
        if (!refreshAll(*library)) {
            loadFailed();
            return false;
        }
    return true;
}

void BuilderRun::performOperations(const char* programPath) {
    if (libraryCount() == 0) {
        printUsage(programPath);
        status_ = ErrBadParameter;
        return;
    }
    if (requestFlags_ & (doUpdate | doDelete | doRefresh | doMerge))
        for (std::uint16_t i = 0; i < libraryCount(); ++i)
            if (libraryAt(i)->readOnly()) {
                refuseReadOnly(*libraryAt(i));
                return;
            }
    if (requestFlags_ & doMerge) {
        merge();
        sayRefusedForRoom();
        return;
    }
    if (!loadForOperations()) return;

    checkScans(true);
    if (requestFlags_ & doRefresh) {
        refreshAllLibraries();
        perLibraryRan_ = true;
    }
    if (requestFlags_ & haveSources) {
        if (requestFlags_ & doUpdate) {
            updateSources();
            perLibraryRan_ = true;
        } else if (requestFlags_ & doDelete) {
            deleteSources();
            perLibraryRan_ = true;
        }
    }
    checkScans(false);
    if (requestFlags_ & doListing) {
        listSources();
        perLibraryRan_ = true;
    }
    // Rescans add their links where the collection's cursor stands.
    set_->sortIfLinksAdded();

    // A lookup's rescan makes links without the checks of -u and -r.
    if (requestFlags_ & (haveWord | haveLine | haveColumn))
        for (std::uint16_t i = 0; i < libraryCount(); ++i) libraryAt(i)->scansSilent = false;
    if (requestFlags_ & haveWord) lookup(word_);
    if (requestFlags_ & (haveLine | haveColumn | haveSources))
        if (!wordAtCursor()) return;
    if (requestFlags_ & doInfo) printInfo();
    sayRefusedForRoom();
}

void BuilderRun::sayRefusedForRoom() {
    std::size_t refused = 0;
    for (std::uint16_t i = 0; i < libraryCount(); ++i) refused += libraryAt(i)->refusedForRoom.size();
    if (refused > 0)
        printMessage(messages_, "Не поместилось источников: %u (справочник вмещает %u источника и %u КС)"_866,
                     static_cast<unsigned>(refused), static_cast<unsigned>(maxSources),
                     static_cast<unsigned>(maxKeywords));
}

std::int16_t BuilderRun::release() {
    if (requestFlags_ & toFile) cutOutputFile();
    requestFlags_ &= static_cast<std::uint16_t>(~toFile);
    if (set_) {
        // Closed here rather than by the set so that a failed write-back decides the status.
        failuresDecideStatus_ = true;
        if (ErrorCode code = set_->closeLibraries()) noteFailure(code);
    }
    set_.reset();
    sources_.reset();
    return status_;
}
