// One run of vx: output, messages, host paths, progress and the libraries.
#include "vx/run.h"

#include <algorithm>
#include <filesystem>

#include "common/texts.h"
#include "engine/libraryset.h"
#include "platform/files/dosfs.h"
#include "platform/host/process.h"
#include "platform/text/cp866.h"
#include "vx/places.h"

namespace fs = std::filesystem;

// Asked once, so terminal() gives the same answer before and after a pager starts.
Output::Output() : terminal_(isTerminal(1)) {}
Output::~Output() { finish(); }

void Output::write(std::string_view utf8) {
    if (broken_) return;
    buffer_.append(utf8);
    // The size is looked at only after the whole piece is appended, so a piece is never split and
    // the buffer may pass 64 KiB before it goes out.
    if (buffer_.size() >= 65536) flush();
}

void Output::startPager() {
    // Set before anything can fail, so a pager is tried once per run and cannot take over in the
    // middle of the output.
    pagerTried_ = true;
    bool set = false;
    std::string command = environmentValue("PAGER", &set);
    // Only an unset PAGER gets this default; one that is set but empty means no pager, which the
    // next test catches.
    if (!set) command = "less -FRX";
    // As git has it: an empty pager, or cat, is none.
    if (command.find_first_not_of(" \t") == std::string::npos || command == "cat") return;
    std::vector<std::string> environment;
    // The user's own LESS wins, even an empty one, since the test is whether it is set and not
    // what it holds.
    if (bool lessSet = false; environmentValue("LESS", &lessSet), !lessSet) environment.emplace_back("LESS=FRX");
    pager_ = std::make_unique<PagerProcess>();
    // When the start fails the output is not lost: flush writes to descriptor 1 with or without a
    // pager.
    if (!pager_->start(command, environment)) pager_.reset();
}

void Output::flush() {
    if (broken_ || buffer_.empty()) return;
    if (pagerAllowed_ && terminal_ && !pagerTried_) startPager();
    // After either failure broken_ makes write drop its text and flush return at once. VxRun::end
    // later reports failure_ if it holds any words.
    switch (writeBytes(1, buffer_.data(), buffer_.size(), &failure_)) {
    case WriteEnd::done: break;
    case WriteEnd::brokenPipe: broken_ = true; break;
    case WriteEnd::failed: broken_ = true; break;
    }
    buffer_.clear();
}

void Output::finish() {
    // The last bytes must go out before the pager is waited for. A second call finds an empty
    // buffer and no pager, so both VxRun::end and the destructor may call this.
    flush();
    if (pager_) pager_->finish();
    pager_.reset();
}

Progress::Progress(std::string what)
    : what_(std::move(what)), start_(std::chrono::steady_clock::now()), terminal_(isTerminal(2)) {
    const std::string delay = environmentValue("VX_PROGRESS_DELAY_MS");
    // atol gives 0 for text that is no number, and then the line shows at the first update.
    delay_ = std::chrono::milliseconds(delay.empty() ? 500 : std::atol(delay.c_str()));
}

void Progress::update(long done, long total, long keywords) {
    // The counts are kept before any early return, so the closing line from done() has the latest
    // ones even if their update was not drawn.
    done_ = done;
    total_ = total;
    keywords_ = keywords;
    if (!terminal_ || ended_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < delay_) return;
    // At most one redraw in 100 ms. visible_ is tested first because shown_ holds no real time
    // until the line has been drawn once.
    if (visible_ && now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    show(false);
}

void Progress::show(bool last) {
    std::string line = "\r" + VxRun::format("%s: %s из %s источников, %s КС"_866,
                                             {what_, std::to_string(done_), std::to_string(total_),
                                              std::to_string(keywords_)});
    if (last) line += VxRun::text(", готово"_866);
    // The "\r" in front returns to the start of the line, and this sequence erases what a longer
    // earlier text left behind it. Only the last drawing ends the line, so that later messages
    // start on their own.
    line += "\033[K";
    if (last) line += "\n";
    writeBytes(2, line.data(), line.size());
    visible_ = true;
}

void Progress::done() {
    if (ended_) return;
    ended_ = true;
    // Work that ended before the line appeared stays silent. ended_ turns the destructor's call
    // into nothing after an explicit done().
    if (visible_) show(true);
}

namespace {

}  // namespace

// The set is given sink_ by reference to report through, so sink_ must be declared before set_ in
// the class: it is then built earlier and destroyed later.
std::unique_ptr<LibrarySet> VxRun::newSet() {
    auto set = std::make_unique<LibrarySet>(sink_);
    set->flags &= static_cast<std::uint16_t>(~LibrarySet::banner);  // the heading is vx's own
    return set;
}

VxRun::VxRun(CommonOptions options)
    : options_(std::move(options)), cwd_(::workingDirectory()), sink_(*this), set_(newSet()) {
    switch (options_.color) {
    case ColorWhen::always: colour_ = true; break;
    case ColorWhen::never: colour_ = false; break;
    case ColorWhen::automatic:
        // An empty NO_COLOR counts as unset. Colour chosen by "always" skips these tests and so
        // also reaches a file or a pipe.
        colour_ = out_.terminal() && environmentValue("NO_COLOR").empty() && environmentValue("TERM") != "dumb";
        break;
    }
}

VxRun::~VxRun() {
    end();
}

int VxRun::end() {
    // The libraries close first, since a report from the write-back goes through the sink to
    // error() and must change status_ before it is returned. set_ is null afterwards: a second
    // call, such as the destructor's, skips this step, and no method that uses the set may be
    // called any more.
    if (set_) {
        set_->closeLibraries();  // a failed write-back is reported through the sink
        set_.reset();
    }
    // Finished before status_ is read, because a failed write raises it to 2.
    out_.finish();
    if (!out_.failure().empty()) {
        error(text("стандартный вывод"_866), out_.failure());
        // Said once.
        const_cast<std::string&>(out_.failure()).clear();
    }
    return status_;
}

namespace {

// Goes straight to descriptor 2, past Output's buffer, so a message can appear ahead of output
// that was produced before it.
void writeError(const std::string& line) { writeBytes(2, line.data(), line.size()); }

}  // namespace

void VxRun::error(const std::string& subject, const std::string& what) {
    warning(subject, what);
    // Nothing lowers this again: nothingFound changes the status only while it is still
    // statusDone.
    status_ = statusError;
}

void VxRun::warning(const std::string& subject, const std::string& what) {
    writeError("vx: " + (subject.empty() ? "" : subject + ": ") + what + "\n");
}

void VxRun::note(const std::string& text) { writeError("vx: " + text + "\n"); }

void VxRun::nothingFound() {
    if (status_ == statusDone) status_ = statusNothingFound;
}

int VxRun::status() const { return status_; }

std::string VxRun::shown(const std::string& hostPath) const {
    if (cwd_.empty() || hostPath.empty() || hostPath[0] != '/') return hostPath;
    if (hostPath == cwd_) return ".";
    // The closing slash keeps neighbours apart: with "/home/u/p" as working directory,
    // "/home/u/proj/x" is not below it. The root already ends in a slash and gets no second one.
    const std::string below = cwd_ == "/" ? cwd_ : cwd_ + "/";
    if (hostPath.compare(0, below.size(), below) == 0 && hostPath.size() > below.size())
        return hostPath.substr(below.size());
    return hostPath;
}

std::string VxRun::hostPathOf(const std::string& dosName) const {
    std::string host;
    if (dosResolve(dosName.c_str(), host)) return host;
    // Gone from the disk: its name as the library keeps it, in the host's form.
    std::string name = dosName.size() >= 2 && dosName[1] == ':' ? dosName.substr(2) : dosName;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string VxRun::absolute(const std::string& name) const {
    const fs::path path = name;
    // Normalizes the text only: "../x" typed in "/a/b" gives "/a/x", whether or not it exists.
    return (path.is_absolute() ? path : fs::path(cwd_) / path).lexically_normal().string();
}

std::string VxRun::cause(ErrorCode code) { return cause(std::string(errorText(code))); }

std::string VxRun::cause(const std::string& systemText) {
    std::string words = cp866::toUtf8Text(systemText);
    // Lowers only a Latin capital that no second capital follows: "Disk full" becomes "disk full",
    // while "CRC error" keeps its abbreviation. Words that begin with a Cyrillic letter stay as
    // they are.
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z' && !(words.size() > 1 && words[1] >= 'A' && words[1] <= 'Z'))
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words;
}

std::string VxRun::text(const char* systemText) { return cp866::toUtf8Text(localText(systemText)); }

std::string VxRun::lines(const std::vector<const char*>& systemLines) {
    std::string out;
    for (const char* line : systemLines) out += text(line) + "\n";
    return out;
}

std::string VxRun::format(const char* systemFormat, const std::vector<std::string>& args) {
    // The pattern is put into the run's language before it is filled, so a translation must keep
    // the order of its %s. Arguments are copied in without being scanned, and a '%' inside one
    // stays plain text.
    const std::string pattern = text(systemFormat);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            // A %s with no argument left yields nothing, and surplus arguments are ignored.
            if (next < args.size()) out += args[next++];
            ++i;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string VxRun::data(std::string_view cp866) const {
    return out_.terminal() ? cp866::toUtf8(cp866) : cp866::toUtf8Text(cp866);
}

std::string VxRun::shownSubject(const std::string& subject) const {
    std::string text = cp866::toUtf8Text(subject);
    // The engine names files in their DOS form: each such name is shown as the host's.
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find("C:\\", at)) != std::string::npos;) {
        // A DOS name counts only at the start of the text or after a blank or a quote. Elsewhere,
        // as in "ABC:\X", the text is copied through the backslash and the search goes on behind
        // it, which also keeps the loop moving.
        if (found > 0 && text[found - 1] != ' ' && text[found - 1] != '\'' && text[found - 1] != '"') {
            out += text.substr(at, found + 3 - at);
            at = found + 3;
            continue;
        }
        // A name runs to the next blank, quote or comma. That character is not consumed: at stops
        // on it, so it is copied with the text that follows.
        std::size_t end = text.find_first_of(" '\",", found);
        if (end == std::string::npos) end = text.size();
        out += text.substr(at, found - at);
        // The subject is UTF-8 now: the name is taken back into CP866 for its lookup.
        out += shown(hostPathOf(cp866::fromUtf8Text(text.substr(found, end - found))));
        at = end;
    }
    return out + text.substr(at);
}

int VxRun::ReportSink::putLine(const char* text) {
    if (*text) run_.note(run_.shownSubject(text));
    return 1;
}

bool VxRun::ReportSink::putReport(ErrorCode code, const char* subject) {
    std::string shown;
    std::string rest = subject;
    // The subject may have several lines; the non-empty ones are joined with ": ", so "a", an
    // empty line and "b" become "a: b" in one message.
    for (std::size_t lf; !rest.empty();) {
        lf = rest.find('\n');
        const std::string line = rest.substr(0, lf);
        if (!line.empty()) shown += (shown.empty() ? "" : ": ") + run_.shownSubject(line);
        rest = lf == std::string::npos ? "" : rest.substr(lf + 1);
    }
    run_.error(shown, cause(code));
    return true;
}

void VxRun::ReportSink::lockWaited(const char* dosName) {
    // A warning and not an error: waiting for another program's lock leaves the exit status alone.
    run_.warning(run_.shown(run_.hostPathOf(dosName)), VxRun::text("ожидание: занят другой программой"_866));
}

ReportCatch::ReportCatch(LibrarySet& set) : set_(&set), saved_(&set.messages()) {
    nameForm = saved_->nameForm;
    set.setMessages(*this);
}
ReportCatch::~ReportCatch() {
    if (set_) set_->setMessages(*saved_);
}

bool VxRun::libraryName(const std::string& hostPath, bool create, std::string& dos) {
    const std::string name = shown(hostPath);
    std::error_code failed;
    const fs::file_status state = fs::status(hostPath, failed);
    if (create && fs::exists(state)) {
        error(name, text("уже существует"_866));
        return false;
    }
    if (!create && !fs::exists(state)) {
        error(name, text("нет такого справочника"_866));
        return false;
    }
    if (!create && !fs::is_regular_file(state)) {
        error(name, text("не справочник"_866));
        return false;
    }
    // A name the host spells, in the DOS form the libraries store: a created file keeps the
    // spelling given.
    if (!create) {
        dos = dosFormOf(hostPath);
        return true;
    }
    dos = "C:" + hostPath;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return true;
}

void VxRun::closeLibraries() {
    set_->closeLibraries();
    set_ = newSet();
    // Both vectors are indexed by library number. Left filled, they would give the paths of the
    // old set to libraries of the new one that get the same numbers.
    libraryPaths_.clear();
    namesFiles_.clear();
    loaded_ = false;
}

Library* VxRun::openLibrary(const std::string& hostPath, bool create, const Library* like) {
    const std::string name = shown(hostPath);
    std::string dos;
    if (!libraryName(hostPath, create, dos)) return nullptr;
    Library* library = nullptr;
    ErrorCode code = ErrOk;
    {
        // Silences the engine while it opens the library, so that the failure is told once, in the
        // words chosen below. The block ends the catch, and later operations report through the
        // set's own sink again.
        ReportCatch quiet(*set_);
        // Every library vx makes names its sources relative to itself, so that a project
        // moved or cloned elsewhere keeps its lookups.
        const SourceNaming naming = like && !like->namesRelative() ? SourceNaming::fullNames
                                                                    : SourceNaming::relativeToLibrary;
        // A null specification opens an existing library; a new one takes that of like, or the
        // default.
        library = set_->openLibrary(dos.c_str(), create ? (like ? &like->header.spec : &defaultSpecification) : nullptr,
                                    naming);
        if (library) code = library->takeStatus();
    }
    if (!library) {
        error(name, text(create ? "не создаётся"_866 : "не открывается"_866));
        return nullptr;
    }
    switch (code) {
    case ErrOk:
    case ErrBadMode:  // damaged: the load repairs it
        break;
    case ErrBadParameter:
    case ErrBadFormat:
        // Not kept in the set: no later operation is to meet it.
        if (set_->libraries.count() > 0 && set_->libraries.itemAt(set_->libraries.count() - 1) == library) {
            delete static_cast<Library*>(set_->libraries.removeLast());
            --set_->count;
        }
        error(name, text("не справочник"_866));
        return nullptr;
    case ErrNotFound: error(name, text(create ? "не создаётся"_866 : "не открывается"_866)); return nullptr;
    default: error(name, cause(code)); return nullptr;
    }
    // Numbers skipped by the resize get empty strings, which libraryPath takes as unknown and
    // answers from the library's stored file name instead.
    if (libraryPaths_.size() <= library->number) libraryPaths_.resize(library->number + 1u);
    libraryPaths_[library->number] = hostPath;
    return library;
}

bool VxRun::openLibraries() {
    std::vector<std::string> paths, files;
    if (!findLibraries(*this, paths, &files)) return false;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (const Library* library = openLibrary(paths[i], false)) setNamesFile(*library, files[i]);
    // One opened library is enough to go on. Those that failed were already reported by
    // openLibrary, so the status is 2 even if the rest of the run succeeds.
    return libraryCount() > 0;
}

std::string VxRun::libraryPath(const Library& library) const {
    if (library.number < libraryPaths_.size() && !libraryPaths_[library.number].empty())
        return libraryPaths_[library.number];
    return absolute(hostPathOf(library.fileName));
}

std::string VxRun::namesFileOf(const Library& library) const {
    return library.number < namesFiles_.size() ? namesFiles_[library.number] : std::string();
}

void VxRun::setNamesFile(const Library& library, const std::string& file) {
    if (namesFiles_.size() <= library.number) namesFiles_.resize(library.number + 1u);
    namesFiles_[library.number] = file;
}

std::uint16_t VxRun::libraryCount() const { return set_->libraries.count(); }

Library& VxRun::library(std::uint16_t index) const { return *static_cast<Library*>(set_->libraries.itemAt(index)); }

std::string VxRun::shownLibrary(const Library& library) const { return shown(libraryPath(library)); }

bool VxRun::load(const std::vector<std::string>& words) {
    bool repairs = false;
    // One library in need of repair is enough to rule out the partial load for the whole set.
    for (std::uint16_t i = 0; i < libraryCount(); ++i) repairs = repairs || library(i).needsRepair();
    // The short way needs exactly one word, not empty, and no pending repair; any other case, an
    // empty list included, loads everything.
    const int loaded = words.size() == 1 && !repairs && !words[0].empty() ? set_->loadForLookup(words[0].c_str())
                                                                          : set_->loadAll();
    set_->takeStatuses();
    if (!loaded) {
        error("", text("Ошибка загрузки индексов"_866));
        return false;
    }
    loaded_ = true;
    return true;
}

bool VxRun::loadWhole() {
    // An earlier load for one word leaves the set partial and does not count as whole. The empty
    // list below makes load take its loadAll branch.
    if (loaded_ && !set_->partialLoad()) return true;
    return load({});
}
