// One run of vx: the options every verb takes, standard output (the pager, colour, a closed
// pipe), the messages on standard error, host paths as the user types them, the progress line
// and the libraries of the run.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/messages.h"

class Library;
class LibrarySet;
class PagerProcess;

// The exit statuses, as grep has them.
enum : int { statusDone = 0, statusNothingFound = 1, statusError = 2 };

enum class ColorWhen { automatic, always, never };

// The options every verb takes.
struct CommonOptions {
    std::vector<std::string> libraries;  // -L, in the order given
    std::vector<std::string> lists;      // --list
    ColorWhen color = ColorWhen::automatic;
    bool pager = true;
    bool json = false;
};

// Standard output in UTF-8 with LF line ends, gathered into large writes. On a terminal a
// pager may take it (started at the first byte, so that a run that prints nothing starts
// none); a closed pipe ends the output quietly, any other failure is said once.
class Output {
public:
    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Before the first byte: whether this run's output may go through $PAGER.
    void allowPager(bool allowed) { pagerAllowed_ = allowed; }
    void write(std::string_view utf8);
    void line(std::string_view utf8) {
        write(utf8);
        write("\n");
    }
    // Everything gathered reaches standard output (or the pager); the pager is waited for.
    void finish();

    bool terminal() const { return terminal_; }
    bool broken() const { return broken_; }
    // The host's words for a failed write, empty while none failed.
    const std::string& failure() const { return failure_; }

private:
    void flush();
    void startPager();

    std::string buffer_;
    bool terminal_;
    bool pagerAllowed_ = false;
    bool pagerTried_ = false;
    bool broken_ = false;  // the reader is gone: nothing more is written
    std::string failure_;
    std::unique_ptr<PagerProcess> pager_;
};

// The progress line of long work: shown on standard error only when it is a terminal and the
// work has taken longer than about half a second, rewritten in place, and left with its last
// count when the work is done.
class Progress {
public:
    explicit Progress(std::string what);
    ~Progress() { done(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void update(long done, long total, long keywords);
    void done();

private:
    void show(bool last);
    std::string what_;
    std::chrono::steady_clock::time_point start_, shown_;
    long done_ = 0, total_ = 0, keywords_ = 0;
    bool terminal_;
    bool visible_ = false;
    bool ended_ = false;
    std::chrono::milliseconds delay_;
};

class VxRun {
public:
    explicit VxRun(CommonOptions options);
    ~VxRun();
    VxRun(const VxRun&) = delete;
    VxRun& operator=(const VxRun&) = delete;

    const CommonOptions& options() const { return options_; }
    Output& out() { return out_; }
    bool colour() const { return colour_; }

    // "vx: SUBJECT: WHAT" on standard error (UTF-8), SUBJECT left out when empty. error
    // makes the run's status 2; warning leaves it.
    void error(const std::string& subject, const std::string& what);
    void warning(const std::string& subject, const std::string& what);
    // A line of its own on standard error: "vx: TEXT".
    void note(const std::string& text);
    // Nothing was found: status 1, unless an error made it 2.
    void nothingFound();
    int status() const;

    // A host path as the user would type it: relative to the working directory when below
    // it, else absolute.
    std::string shown(const std::string& hostPath) const;
    // The host path of a DOS name (a source or library as a library stores it).
    std::string hostPathOf(const std::string& dosName) const;
    // An absolute host path of a name typed here ("-" is no name).
    std::string absolute(const std::string& name) const;
    const std::string& workingDirectory() const { return cwd_; }

    // The libraries of the run, found as the options, VXLIBS, the nearest .vexor or the
    // user's configuration say, each opened under its lock. False, said, when none could be
    // had; a library that cannot be opened is said and left out.
    bool openLibraries();
    // Opens (creating it, when create) one library given by host path into the set; one
    // created takes like's marking and naming when like is given.
    Library* openLibrary(const std::string& hostPath, bool create, const Library* like = nullptr);
    // The DOS name a library at the host path is opened under; false, said, when it cannot
    // be one (missing, no file, a name too long to store; existing, for one to create).
    bool libraryName(const std::string& hostPath, bool create, std::string& dosName);
    // Closes every library (written back, its lock let go) and starts an empty set.
    void closeLibraries();
    LibrarySet& set() { return *set_; }
    std::uint16_t libraryCount() const;
    Library& library(std::uint16_t index) const;
    // The library's host path as shown.
    std::string shownLibrary(const Library& library) const;
    // The library's host path, absolute.
    std::string libraryPath(const Library& library) const;
    // The names file (absolute) that named the library in this run; "" for -L, VXLIBS or
    // standard input, and for a library opened otherwise until setNamesFile tells.
    std::string namesFileOf(const Library& library) const;
    void setNamesFile(const Library& library, const std::string& file);
    // The keyword indexes loaded: for words.size() == 1 as far as the lookup of that word
    // needs, else whole. loadWhole loads them whole after a load of one word. False, said,
    // when the load failed.
    bool load(const std::vector<std::string>& words);
    bool loadWhole();

    // The end of the run: the libraries closed (written back), the output finished; the
    // exit status.
    int end();

    // The text of the engine's error report for code, in the run's language (UTF-8), its
    // first letter in lower case as a cause after a colon is written.
    static std::string cause(ErrorCode code);
    // The same for any text of the engine (CP866).
    static std::string cause(const std::string& systemText);
    // A system text (CP866) in the run's language, as UTF-8.
    static std::string text(const char* systemText);
    // Lines of system texts, each with its line end.
    static std::string lines(const std::vector<const char*>& systemLines);
    // The same for a format with UTF-8 arguments (%s only).
    static std::string format(const char* systemFormat, const std::vector<std::string>& args);
    // CP866 data (a keyword, a description line) in UTF-8: for a terminal with its control
    // bytes as glyphs, else as they are.
    std::string data(std::string_view cp866) const;

private:
    // The engine's reports, as vx says them.
    class ReportSink : public MessageSink {
    public:
        explicit ReportSink(VxRun& run) : run_(run) {}
        int putLine(const char* text) override;
        int putEntry(const KeywordEntry&) override { return 1; }
        int show() override { return 1; }
        bool putReport(ErrorCode code, const char* subject) override;
        void lockWaited(const char* dosName) override;

    private:
        VxRun& run_;
    };
    friend class ReportSink;
    std::unique_ptr<LibrarySet> newSet();  // a set of the run's, its headings vx's own
    // A subject of the engine (CP866, DOS names in it) as vx shows it.
    std::string shownSubject(const std::string& subject) const;

    CommonOptions options_;
    Output out_;
    bool colour_ = false;
    std::string cwd_;
    int status_ = statusDone;
    ReportSink sink_;
    std::unique_ptr<LibrarySet> set_;
    std::vector<std::string> libraryPaths_;  // host path of each library, by its number
    std::vector<std::string> namesFiles_;    // the names file of each library, by its number
    bool loaded_ = false;
};

// Takes every line and report, and tells whether a report came: given to a call, or standing
// in for the set's sink while it lives. The run says in its own words what went wrong.
class ReportCatch : public MessageSink {
public:
    ReportCatch() = default;
    explicit ReportCatch(LibrarySet& set);
    ~ReportCatch() override;
    ReportCatch(const ReportCatch&) = delete;
    ReportCatch& operator=(const ReportCatch&) = delete;
    int putLine(const char*) override { return 1; }
    int putEntry(const KeywordEntry&) override { return 1; }
    int show() override { return 1; }
    bool putReport(ErrorCode, const char*) override {
        reported = true;
        return true;
    }
    // A wait for a lock is no failure: the sink stood in for says it.
    void lockWaited(const char* dosName) override {
        if (saved_) saved_->lockWaited(dosName);
        else MessageSink::lockWaited(dosName);
    }
    bool reported = false;

private:
    LibrarySet* set_ = nullptr;
    MessageSink* saved_ = nullptr;
};
