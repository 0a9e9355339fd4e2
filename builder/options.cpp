// The work of vxbuild: option handlers, library names, the operations and the run state.
#include "builder/options.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builder/frame.h"
#include "builder/reports.h"
#include "builder/specfile.h"
#include "common/charset.h"
#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/paths.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/doshandle.h"

namespace {

constexpr int wordLimit = 65;  // a word has at most 64 characters

struct RunState {
    LibrarySet* set = nullptr;
    std::int16_t lineNumber = -1;
    std::int16_t columnNumber = -1;
    char word[wordLimit] = {};
    char path[FullPathSize] = {};   // full path of the file located last
    PtrList* sources = nullptr;     // owned full paths, in the order given
    Specification* spec = nullptr;  // set by -@
    Library* lastLibrary = nullptr;
    int savedOutput = -1;           // standard output before -f
    // Repaired while the arguments were read: rescanned before the operations, as the
    // load does with a library it repairs itself.
    std::vector<Library*> repairedEarly;
    bool perLibraryRan = false;     // refresh, update/delete or listing ran
};

RunState run;
// The one specification record of the process; -@ reads into it, so a second file starts
// from what the first left.
Specification specRecord = {};

ErrorCode takeStatus(Library& library) {
    ErrorCode code = library.status;
    library.status = 0;
    return code;
}

Library* libraryAt(std::uint16_t index) {
    return static_cast<Library*>(run.set->libraries.itemAt(index));
}

std::uint16_t libraryCount() { return run.set->libraries.count(); }

// The operations report a failure and go on with status 0, except where the run's one
// product is at stake: a merge that failed ends with the failure's code, and so does a
// library that could not be written back at the end.
bool failuresDecideStatus = false;

void noteFailure(ErrorCode code) {
    if (failuresDecideStatus && runStatus == 0) runStatus = code;
}

// Takes every library's status; the last non-zero one (in opening order) is returned.
ErrorCode takeAllStatuses() {
    ErrorCode last = 0;
    for (std::uint16_t i = 0; i < libraryCount(); ++i)
        if (ErrorCode code = takeStatus(*libraryAt(i))) last = code;
    return last;
}

// Takes the library's status after a failed operation, reports it and lets it decide the
// exit status; the run goes on.
void reportStatus(Library& library, const char* subject) {
    ErrorCode code = takeStatus(library);
    reportError(code, subject);
    noteFailure(code);
}

bool wasRepairedEarly(const Library* library) {
    for (const Library* l : run.repairedEarly)
        if (l == library) return true;
    return false;
}

// Like the standard string-to-long conversion of a 32-bit long, kept in 16 bits.
std::int16_t toNumber(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

enum class Located { found, missing, tooLong };

// Upper-cases name in place and resolves it into run.path.
Located locate(char* name) {
    strUpper866(name);
    bool tooLong = false;
    bool found = locateFile(name, run.path, &tooLong);
    if (tooLong) return Located::tooLong;
    return found ? Located::found : Located::missing;
}

// openLibrary gave no library: the open has reported why (the file cannot be opened or
// created), so only the status is left to set.
bool openFailed() {
    runStatus = ErrNotFound;
    return false;
}

bool createLibrary(char* name) {
    Located where = locate(name);
    if (where == Located::tooLong) return failRun(ErrOutOfRange, name);
    Library* library = nullptr;
    if (where == Located::missing) {
        printMessage("Создание %s"_866, run.path);
        const Specification* spec = run.spec;
        if (!spec) {
            putText("Спецификация по умолчанию"_866);
            spec = &defaultSpecification;
        }
        library = run.set->openLibrary(run.path, spec);
        if (!library) return openFailed();
    } else if (!run.spec) {
        currentSink->putLine(run.path);
        return failRun(ErrBadParameter, name);
    } else {
        library = run.set->openLibrary(run.path, nullptr);
        if (!library) return openFailed();
        library->setSpecification(*run.spec);
    }
    if (ErrorCode code = takeStatus(*library)) return failRun(code, name);
    run.lastLibrary = library;
    printLibraryInfo(*library);
    return true;
}

// Cuts the file on standard output at its current position.
void cutOutputFile() {
    if (run.savedOutput >= 0 && dosDup2(1, run.savedOutput) >= 0) {
        dosChangeSize(run.savedOutput, dosTell(run.savedOutput));
        dosClose(run.savedOutput);
    } else {
        dosChangeSize(1, dosTell(1));
    }
    run.savedOutput = -1;
}

bool redirectOutput(const char* name) {
    ManagedFile* file =
        openExisting(name, OpenWriteOnly | OpenText | OpenCreate, PermRead | PermWrite);
    if (!file) {
        currentSink->putLine(name);
        return failRun(ErrNotFound, name);
    }
    // A second -f: nothing has reached the first file, which stays as it was; only the last
    // one receives the output and is cut to it.
    if (!(requestFlags & toFile)) run.savedOutput = dosDup(1);
    dosDup2(file->handle, 1);
    clearfLink(file);
    requestFlags |= toFile;
    return true;
}

bool addSources(char* argument, Arguments& rest) {
    if (argument[0] == '!') {
        const char* name = argument + 1;
        if (*name == '\0') {
            if (rest.atEnd()) return failRun(ErrBadParameter, "");
            name = rest.take();
        }
        readListFile(name, *run.sources);
        if (ErrorCode code = run.sources->status) {
            run.sources->status = 0;
            currentSink->putLine(name);
            return failRun(code, name);
        }
        requestFlags |= haveSources;
        return true;
    }
    Located where = locate(argument);
    if (where == Located::tooLong) return failRun(ErrOutOfRange, argument);
    if (where == Located::missing) {
        currentSink->putLine(argument);
        return failRun(ErrNotFound, argument);
    }
    stripTrailingDot(run.path);
    char* copy = copyText(run.path);
    if (!copy || !run.sources->append(copy)) {
        freeItem(copy);
        // A full list says so in its status; otherwise the copy found no memory.
        const ErrorCode code = run.sources->status ? run.sources->status : ErrorCode{ErrNoMemory};
        run.sources->status = 0;
        return failRun(code, run.path);
    }
    requestFlags |= haveSources;
    return true;
}

// "Ошибка загрузки индексов" and the end of the run with the code of the library that
// failed (the load stops at it, so it is the last one with a status).
void loadFailed() {
    putText("Ошибка загрузки индексов"_866);
    ErrorCode code = takeAllStatuses();
    runStatus = code ? code : static_cast<ErrorCode>(ErrBadFormat);
}

void lookup(const char* word) {
    LibrarySet& set = *run.set;
    if (set.goToKeyword(word)) {
        set.showCurrent(*currentSink, false);
    } else {
        const char* place = (run.lastLibrary && !run.perLibraryRan)
                                ? baseName(run.lastLibrary->fileName.c_str())
                                : "справочнике"_866;
        printMessage("Слово \"%s\" в %s не найдено\n"_866, word, place);
        set.showIndex(*currentSink);
    }
    // A description that could not be read was reported; its code must not linger.
    noteFailure(takeAllStatuses());
}

void merge() {
    failuresDecideStatus = true;
    Library& target = *libraryAt(0);
    target.repairIfNeeded();
    printMessage("%s", builderBanner);
    printMessage("Склеиваем в %s"_866, baseName(target.fileName.c_str()));
    for (std::uint16_t i = 1; i < libraryCount(); ++i) {
        Library& other = *libraryAt(i);
        bool repaired = other.repairIfNeeded() || wasRepairedEarly(&other);
        if (target.mergeFrom(other)) putText(other.fileName.c_str());
        else reportStatus(target, other.fileName.c_str());
        // Its links went with the repair; its sources are in the target now, and its own
        // index is rebuilt as the load would rebuild it.
        if (repaired && !other.refreshAll()) reportStatus(other, other.fileName.c_str());
    }
    putText("Обновление всех ссылок"_866);
    if (!target.refreshAll()) reportStatus(target, target.fileName.c_str());
    printLibraryInfo(target);
}

void refreshAllLibraries() {
    for (std::uint16_t i = 0; i < libraryCount(); ++i) {
        Library& library = *libraryAt(i);
        library.repairIfNeeded();
        putText(library.fileName.c_str());
        putText("Обновление всех ссылок"_866);
        if (!library.refreshAll()) reportStatus(library, library.fileName.c_str());
    }
}

template <typename Action>
void forEachSource(Action action) {
    for (std::uint16_t k = 0; k < run.sources->count(); ++k)
        action(static_cast<const char*>(run.sources->itemAt(k)));
}

void updateSources() {
    for (std::uint16_t i = 0; i < libraryCount(); ++i) {
        Library& library = *libraryAt(i);
        currentSink->putLine(library.fileName.c_str());
        forEachSource([&](const char* source) {
            printMessage("Обработка ссылок \"%s\""_866, baseName(source));
            int before = library.header.keywordCount;
            if (!library.updateSource(source)) reportStatus(library, source);
            int after = library.header.keywordCount;
            if (before > after) printMessage("Удалено %2d"_866, before - after);
            else printMessage("Добавлено %2d"_866, after - before);
        });
    }
}

void deleteSources() {
    for (std::uint16_t i = 0; i < libraryCount(); ++i) {
        Library& library = *libraryAt(i);
        forEachSource([&](const char* source) {
            printMessage("Удаление \"%s\" из \"%s\""_866, baseName(source),
                         baseName(library.fileName.c_str()));
            if (!library.deleteSource(source)) reportStatus(library, source);
        });
    }
}

// The word at line and column of the source named last, or the notice of what is missing.
// False when the run ends here.
bool wordAtCursor() {
    const std::uint16_t all = haveLine | haveColumn | haveSources;
    std::uint16_t given = requestFlags & all;
    // A source list that named no existing file leaves no source to take the word from.
    if (run.sources->count() == 0) given &= static_cast<std::uint16_t>(~haveSources);
    if (given == all) {
        char* last = static_cast<char*>(run.sources->removeLast());
        copyBounded(run.path, last, FullPathSize - 1);
        freeItem(last);
        if (!wordAtPosition(run.path, run.lineNumber, run.columnNumber, run.word, wordLimit))
            return failRun(ErrBadParameter, run.path);
        requestFlags &= static_cast<std::uint16_t>(~all);
        lookup(run.word);
    } else if (!(requestFlags & (doUpdate | doDelete))) {
        putText("Требуется указать:"_866);
        if (!(given & haveLine)) putText("номер строки "_866);
        if (!(given & haveColumn)) putText("номер колонки "_866);
        if (!(given & haveSources)) putText("имя источника"_866);
        writeStdout("\n");
    }
    return true;
}

void printInfo() {
    if (requestFlags & toFile) printMessage("%s", builderBanner);
    int keywords = 0, sources = 0;
    for (std::uint16_t i = 0; i < libraryCount(); ++i) {
        Library& library = *libraryAt(i);
        printLibraryInfo(library);
        keywords += library.header.keywordCount;
        sources += library.header.sourceCount;
    }
    printMessage("Всего справочников  %d"_866, run.set->count);
    printMessage("Всего КС         %4d"_866, keywords);
    printMessage("Всего источников %4d"_866, sources);
}

}  // namespace

void createRunState() {
    run = RunState{};
    specRecord = defaultSpecification;
    run.set = new LibrarySet;
    run.sources = new PtrList(freeItem, true);
}

LibrarySet* runLibrarySet() { return run.set; }

bool handleOption(char letter, char* argument, const char* optionText, Arguments& rest) {
    switch (letter) {
    case '!':
        openLibraryList(argument, *run.set);
        return true;
    case '@':
        run.spec = readSpecification(argument, specRecord);
        return true;
    case 'A':
        return createLibrary(argument);
    case 'B':
        if (clipboardWord(run.word, wordLimit)) requestFlags |= haveWord;
        return true;
    case 'C':
        run.columnNumber = toNumber(argument);
        requestFlags |= haveColumn;
        return true;
    case 'L':
        run.lineNumber = toNumber(argument);
        requestFlags |= haveLine;
        return true;
    case 'F':
        return redirectOutput(argument);
    case 'K': {
        // A word typed in a UTF-8 terminal is taken in the sources' code page.
        const std::string word = cp866::fromArgument(argument);
        if (word.size() >= wordLimit) {
            reportError(ErrOutOfRange, word.c_str());
            return true;
        }
        std::strcpy(run.word, word.c_str());
        requestFlags |= haveWord;
        return true;
    }
    case 'S':
        return addSources(argument, rest);
    default:
        // An unknown letter is a wrong argument, not a library name.
        return failRun(ErrBadParameter, optionText);
    }
}

bool handleLibraryName(char* name) {
    Located where = locate(name);
    if (where == Located::tooLong) return failRun(ErrOutOfRange, name);
    stripTrailingDot(run.path);
    if (where == Located::missing) {
        printMessage("Файл динамической помощи \"%s\" не найден\n"_866, name);
        printMessage("%s \"%s\"\n", errorText(ErrBadParameter), name);
        return false;
    }
    Library* library = run.set->openLibrary(run.path, nullptr);
    if (!library) return openFailed();
    run.lastLibrary = library;
    ErrorCode code = takeStatus(*library);
    if (code == 0) return true;
    if (!library->repairIfNeeded()) return failRun(code, name);
    takeStatus(*library);  // what the repair met is reported; the rescan starts clean
    run.repairedEarly.push_back(library);
    return true;
}

void performOperations(const char* programPath) {
    LibrarySet& set = *run.set;
    if (libraryCount() == 0) {
        printUsage(programPath);
        runStatus = ErrBadParameter;
        return;
    }
    if (requestFlags & doMerge) {
        merge();
        return;
    }
    if (!set.loadAll()) return loadFailed();
    // Indexes the load passed over were reported there; their codes would fail the next
    // operation of the library.
    takeAllStatuses();
    for (Library* library : run.repairedEarly)
        if (!library->refreshAll()) return loadFailed();

    if (requestFlags & doRefresh) {
        refreshAllLibraries();
        run.perLibraryRan = true;
    }
    if (requestFlags & haveSources) {
        if (requestFlags & doUpdate) {
            updateSources();
            run.perLibraryRan = true;
        } else if (requestFlags & doDelete) {
            deleteSources();
            run.perLibraryRan = true;
        }
    }
    if (requestFlags & doListing) {
        for (std::uint16_t i = 0; i < libraryCount(); ++i) printSourceListing(*libraryAt(i));
        run.perLibraryRan = true;
    }
    // Rescans add their links where the collection's cursor stands.
    set.sortKeywords();

    if (requestFlags & haveWord) lookup(run.word);
    if (requestFlags & (haveLine | haveColumn | haveSources))
        if (!wordAtCursor()) return;
    if (requestFlags & doInfo) printInfo();
}

void releaseRunState() {
    if (requestFlags & toFile) cutOutputFile();
    if (run.set) {
        // Closed here rather than by the set so that a failed write-back decides the status.
        takeAllStatuses();
        failuresDecideStatus = true;
        for (std::uint16_t i = 0; i < libraryCount(); ++i) libraryAt(i)->close();
        if (ErrorCode code = takeAllStatuses()) noteFailure(code);
    }
    delete run.set;
    delete run.sources;
    run = RunState{};
    failuresDecideStatus = false;
}
