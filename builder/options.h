// One run of vxbuild: its state, the option handlers, library names and the operations.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "engine/library.h"
#include "engine/scanner.h"

class LibrarySet;
class MessageSink;
class PtrList;

// Request flags: operations requested and inputs given while the arguments are read.
enum : std::uint16_t {
    doUpdate = 0x0001,     // -u
    doDelete = 0x0002,     // -d
    haveLine = 0x0008,     // -l
    haveColumn = 0x0010,   // -c
    haveWord = 0x0020,     // -k, or -b when the clipboard was read
    haveSources = 0x0040,  // -s in either form
    doListing = 0x0080,    // -o
    doInfo = 0x0100,       // -i
    doRefresh = 0x0200,    // -r
    toFile = 0x0400,       // -f after standard output was redirected
    doMerge = 0x0800,      // -p
    relativeNames = 0x1000,  // -m: a library that -a creates names its sources relative to itself
};

// The command-line arguments not read yet.
class Arguments {
public:
    Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool atEnd() const { return next_ >= argc_; }
    // The next argument, consumed; null when none is left.
    char* take() { return atEnd() ? nullptr : argv_[next_++]; }
    const char* programPath() const { return argv_[0]; }

private:
    int argc_;
    char** argv_;
    int next_ = 1;
};

// The state of one run, from the first argument to the release. The handlers return false
// to end the argument loop; the status that release() returns tells how the run ended.
class BuilderRun {
public:
    // The empty source list, the set and the inputs of a new run, which reports to messages.
    explicit BuilderRun(MessageSink& messages);
    ~BuilderRun();
    BuilderRun(const BuilderRun&) = delete;
    BuilderRun& operator=(const BuilderRun&) = delete;

    // Records an operation requested by an option letter without argument.
    void request(std::uint16_t flags) { requestFlags_ |= flags; }

    // A failure: the error report with code and text, and the end of the run with the code
    // as its status. Returns false.
    bool fail(ErrorCode code, const char* text);

    // Acts on an option letter (upper-cased) that takes an argument. optionText is the
    // option from its letter on, as typed; rest gives -s! its list file when "!" stands alone.
    bool option(char letter, char* argument, const char* optionText, Arguments& rest);

    // Opens a library named on the command line.
    bool libraryName(char* name);

    // The operations after the last argument, in their fixed order.
    void performOperations(const char* programPath);
    bool loadForOperations();

    // Undoes the output redirection (cutting the output file to this run's output), closes
    // every library and frees the run state. Returns the run's 16-bit status; the process
    // exits with its low byte. Done once; the destructor does it when the frame has not.
    std::int16_t release();

private:
    enum class Located { found, missing };

    // An option letter (upper case) and its handler, which gets the option's argument and
    // the arguments after it.
    struct OptionRule {
        char letter;
        bool (BuilderRun::*take)(char* argument, Arguments& rest);
    };
    static const OptionRule optionRules[];

    // Option handlers.
    bool listOption(char* list, Arguments& rest);
    bool specificationOption(char* file, Arguments& rest);
    bool createLibrary(char* name, Arguments& rest);
    bool clipboardOption(char* argument, Arguments& rest);
    bool columnOption(char* number, Arguments& rest);
    bool lineOption(char* number, Arguments& rest);
    bool redirectOutput(char* name, Arguments& rest);
    bool wordOption(char* argument, Arguments& rest);
    bool addSources(char* argument, Arguments& rest);

    // Operations.
    void merge();
    void refreshAllLibraries();
    void updateSources();
    void deleteSources();
    void listSources();
    // The scans of -u, -r and -p report what the checks find; a rescan for a lookup and a
    // repair on loading do not.
    void checkScans(bool on);
    void lookup(const char* word);
    bool wordAtCursor();
    void printInfo();
    // One line at the end of the operations, when sources were refused for want of room:
    // how many, and how much a library holds.
    void sayRefusedForRoom();

    // Helpers.
    Located locate(char* name);
    Located locateSourceName(char* name);
    // The source cannot be stored by the library in any form: reported, and the run ends
    // with ErrOutOfRange once the rest is done.
    bool refuseUnstorable(const Library& library, const char* source);
    bool openFailed();
    bool refuseReadOnly(const Library& library);
    void loadFailed();
    void cutOutputFile();
    Library* libraryAt(std::uint16_t index) const;
    std::uint16_t libraryCount() const;
    ErrorCode takeAllStatuses();
    void reportStatus(Library& library, const char* subject);
    void noteFailure(ErrorCode code);
    bool wasRepairedEarly(const Library* library) const;
    // Whether the rescans of -r (all) and -u (the sources given) would find every source
    // as it was scanned, so that they would link what the library holds already: the
    // library is then left as it is, neither loaded nor written. Never so for a library
    // whose specification this run set, or that needs a repair.
    bool rescanChangesNothing(Library& library, bool all, bool given);
    std::vector<bool> unchanged_;  // per library: what rescanChangesNothing found
    template <typename Action>
    void forEachSource(Action action);

    static constexpr int wordLimit = 65;  // a word has at most 64 characters

    MessageSink& messages_;
    std::unique_ptr<LibrarySet> set_;
    std::unique_ptr<PtrList> sources_;  // owned full paths, in the order given
    std::uint16_t requestFlags_ = 0;
    std::int16_t status_ = 0;
    std::int16_t lineNumber_ = -1;
    std::int16_t columnNumber_ = -1;
    char word_[wordLimit] = {};      // the word of -k or -b
    std::string path_;               // full path of the file located last
    // The record -@ reads into, so that a second file starts from what the first left.
    Specification specRecord_;
    const Specification* spec_ = nullptr;  // set by -@: the record, or none
    Library* lastLibrary_ = nullptr;
    int savedOutput_ = -1;  // standard output before -f
    // Repaired while the arguments were read: rescanned before the operations, as the
    // load does with a library it repairs itself.
    std::vector<Library*> repairedEarly_;
    std::vector<const Library*> specificationSet_;  // given a specification by -a
    ScanChecks scanChecks_;
    bool perLibraryRan_ = false;  // refresh, update/delete or listing ran
    // The operations report a failure and go on with status 0, except where the run's one
    // product is at stake: a merge that failed ends with the failure's code, and so does a
    // library that could not be written back at the end.
    bool failuresDecideStatus_ = false;
};
