// The builder's operations: vx new, vx init, vx add, vx remove, vx refresh, vx merge.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "engine/scanner.h"
#include "platform/files/dosfs.h"
#include "platform/text/cp866.h"
#include "vx/lookup.h"
#include "vx/places.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace fs = std::filesystem;

namespace {

// A library that may only be read takes no change.
bool writable(VxRun& run, const Library& library) {
    if (!library.readOnly()) return true;
    run.error(run.shownLibrary(library), VxRun::text("только для чтения"_866));
    return false;
}

bool allWritable(VxRun& run) {
    bool all = true;
    for (std::uint16_t i = 0; i < run.libraryCount(); ++i) all = writable(run, run.library(i)) && all;
    return all;
}

int runNew(VxRun& run, const Invocation& invocation) {
    if (invocation.operands.empty()) {
        run.error("new", VxRun::text("не указан справочник"_866));
        return statusError;
    }
    for (const std::string& name : invocation.operands) createProjectLibrary(run, run.absolute(name));
    return statusDone;
}

int runInit(VxRun& run, const Invocation& invocation) {
    if (invocation.operands.size() > 1) {
        run.error("init", VxRun::text("ожидается не больше одного справочника"_866));
        return statusError;
    }
    const fs::path project = fs::path(run.workingDirectory()) / projectFileName;
    if (fs::exists(project)) {
        run.error(projectFileName, VxRun::text("уже существует"_866));
        return statusError;
    }
    const std::string name = invocation.operands.empty() ? "vexor.qz" : invocation.operands[0];
    const std::string path = run.absolute(name);
    // An existing library becomes the project's; otherwise one is made.
    Library* library = fs::exists(path) ? run.openLibrary(path, false) : createProjectLibrary(run, path);
    if (!library) return statusError;
    const fs::path relative = fs::path(path).lexically_relative(run.workingDirectory());
    std::ofstream out(project, std::ios::binary);
    out << "# The libraries of this project, one a line, relative to this file.\n"
        << (relative.empty() ? path : relative.string()) << "\n";
    if (!out.flush()) {
        run.error(projectFileName, VxRun::text("не записывается"_866));
        return statusError;
    }
    return statusDone;
}

// Counts the scans of a run of sources onto a progress line.
class ScanCount : public ScanProgress {
public:
    ScanCount(VxRun& run, Progress& progress, long total) : run_(run), progress_(progress), total_(total) {}
    void sourceScanned(const Library&) override {
        ++done_;
        long keywords = 0;
        for (std::uint16_t i = 0; i < run_.libraryCount(); ++i) keywords += run_.library(i).header.keywordCount;
        progress_.update(done_, total_, keywords);
    }
    // The last scan is made again in another library.
    void again() { --done_; }

private:
    VxRun& run_;
    Progress& progress_;
    long total_;
    long done_ = 0;
};

// The library that lists a source already, or null.
Library* libraryListing(VxRun& run, const std::string& dosName) {
    for (std::uint16_t i = 0; i < run.libraryCount(); ++i) {
        SourceEntry record;
        const bool listed = findSource(run.library(i), dosName.c_str(), record) >= 0;
        run.library(i).status = 0;
        if (listed) return &run.library(i);
    }
    return nullptr;
}

// Holds what the scan of one source reports, standing in for the set's sink while it lives,
// until it is known whether the source found room: one that goes on into another library is
// said there, not here.
class HeldReports : public MessageSink {
public:
    explicit HeldReports(LibrarySet& set) : set_(set), saved_(set.messages()) {
        nameForm = saved_.nameForm;
        set.setMessages(*this);
    }
    ~HeldReports() override { set_.setMessages(saved_); }
    HeldReports(const HeldReports&) = delete;
    HeldReports& operator=(const HeldReports&) = delete;
    int putLine(const char* text) override {
        held_.push_back({ErrOk, text});
        return 1;
    }
    int putEntry(const KeywordEntry& entry) override { return saved_.putEntry(entry); }
    int show() override { return 1; }
    bool putReport(ErrorCode code, const char* subject) override {
        held_.push_back({code, subject});
        return true;
    }
    void lockWaited(const char* dosName) override { saved_.lockWaited(dosName); }
    // Says what was held, but the refusals for room of the sources passedOver (full names).
    void release(const std::vector<std::string>& passedOver = {}) {
        std::vector<std::string> refusals;
        for (const std::string& name : passedOver) refusals.push_back(shownName(*this, name));
        for (const auto& [code, text] : held_) {
            if (code == ErrOutOfRange && std::find(refusals.begin(), refusals.end(), text) != refusals.end()) continue;
            if (code == ErrOk) saved_.putLine(text.c_str());
            else if (!saved_.putReport(code, text.c_str())) reportError(saved_, code, text.c_str());
        }
        held_.clear();
    }

private:
    LibrarySet& set_;
    MessageSink& saved_;
    std::vector<std::pair<ErrorCode, std::string>> held_;
};

// Where vx add and vx refresh put sources: the first library of the run and the libraries of
// its set, side by side and named in the same file: NAME.qz, NAME-2.qz, NAME-3.qz ... A new
// source goes into the first of them with room; when none has, the next is made and named
// after the last.
class SpreadSet {
public:
    SpreadSet(VxRun& run, ScanCount& count) : run_(run), count_(count) {
        Library& first = run.library(0);
        first_ = run.libraryPath(first);
        std::vector<std::pair<long, Library*>> numbered;
        const std::string stem = first_.stem().string() + "-", extension = first_.extension().string();
        for (std::uint16_t i = 1; i < run.libraryCount(); ++i) {
            const fs::path path = run.libraryPath(run.library(i));
            const std::string name = path.filename().string();
            if (path.parent_path() != first_.parent_path() || name.size() <= stem.size() + extension.size() ||
                name.compare(0, stem.size(), stem) != 0 ||
                name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
                continue;
            const std::string digits = name.substr(stem.size(), name.size() - stem.size() - extension.size());
            if (digits.size() > 4 || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            if (const long number = std::stol(digits); number >= 2) numbered.emplace_back(number, &run.library(i));
        }
        std::sort(numbered.begin(), numbered.end());
        members_.push_back(&first);
        for (const auto& [number, library] : numbered) {
            members_.push_back(library);
            lastNumber_ = number;
        }
        full_.assign(members_.size(), false);
    }

    bool member(const Library& library) const {
        return std::find(members_.begin(), members_.end(), &library) != members_.end();
    }

    // A source of the set: updated in listedIn (the library of the set that lists it) while it
    // fits there, else moved into the first library with room, or added there when new.
    void add(const std::string& dos, Library* listedIn, ScanAhead* ahead) {
        if (listedIn && scanInto(*listedIn, dos, ahead, false)) return;
        const bool placed = listedIn ? moveOut(*listedIn, dos, ahead) : place(dos, ahead) != nullptr;
        // No room in the whole set: said as the library says it.
        if (!placed) scanInto(listedIn ? *listedIn : *members_.back(), dos, ahead, true);
    }

    // A source of from (a library of the set) that found no room there, moved into the first
    // library of the set with room; false, where it stays, when none has.
    bool moveOut(Library& from, const std::string& dos, ScanAhead* ahead) {
        full_[index(from)] = true;
        if (!place(dos, ahead)) return false;
        ReportCatch quiet(run_.set());
        static_cast<void>(deleteSource(from, dos.c_str()));
        from.status = 0;
        return true;
    }

    // A source updated in a library of the run outside the set, as it is.
    void update(Library& library, const std::string& dos, ScanAhead* ahead) { scanInto(library, dos, ahead, true); }

private:
    std::size_t index(const Library& library) const {
        return static_cast<std::size_t>(std::find(members_.begin(), members_.end(), &library) - members_.begin());
    }

    Library* place(const std::string& dos, ScanAhead* ahead) {
        for (std::size_t m = 0;; ++m) {
            if (m == members_.size() && !grow()) return nullptr;
            if (full_[m]) continue;
            Library& library = *members_[m];
            if (library.header.sourceCount < maxSources && scanInto(library, dos, ahead, false)) return &library;
            // Full for new sources for the rest of this run.
            full_[m] = true;
        }
    }

    // Scans the source into the library; false when it found no room there, which is said
    // only when sayNoRoom.
    bool scanInto(Library& library, const std::string& dos, ScanAhead* ahead, bool sayNoRoom) {
        HeldReports held(run_.set());
        ScanAhead* aheadBefore = library.scanAhead;
        if (ahead) library.scanAhead = ahead;  // taken only under the marking it was made with
        library.scanProgress = &count_;
        const int added = updateSource(library, dos.c_str());
        library.scanAhead = aheadBefore;
        library.scanProgress = nullptr;
        const bool noRoom = !added && library.status == ErrOutOfRange && !library.refusedForRoom.empty();
        if (noRoom && !sayNoRoom) {
            library.status = 0;
            count_.again();
            return false;
        }
        held.release();
        if (!added) static_cast<void>(library.takeStatus());  // said by the engine
        return !noRoom;
    }

    // The next library of the set, made beside the first with its marking and naming, and
    // named in the file that names the first; null, said once, when the set cannot grow.
    Library* grow() {
        if (cannotGrow_) return nullptr;
        cannotGrow_ = true;
        Library& first = *members_.front();
        Library& last = *members_.back();
        const std::string file = run_.namesFileOf(first);
        if (file.empty()) {
            run_.error(run_.shownLibrary(last),
                       VxRun::text(
                "полон, а набор справочников не может расти: их называет не файл (назовите их в .vexor или в списке --list)"_866));
            return nullptr;
        }
        fs::path path;
        do {
            path = first_.parent_path() / (first_.stem().string() + "-" + std::to_string(++lastNumber_) +
                                           first_.extension().string());
        } while (fs::exists(path));
        Library* made = createProjectLibrary(run_, path.string(), &first);
        if (!made || !addToNamesFile(run_, file, run_.libraryPath(last), path.string())) return nullptr;
        run_.setNamesFile(*made, file);
        if (!run_.set().loadLibrary(*made)) return nullptr;
        static_cast<void>(made->takeStatus());
        run_.note(VxRun::format("%s полон: новые источники идут в %s, добавленный в %s"_866,
                                {run_.shownLibrary(last), run_.shownLibrary(*made), run_.shown(file)}));
        members_.push_back(made);
        full_.push_back(false);
        cannotGrow_ = false;
        return made;
    }

    VxRun& run_;
    ScanCount& count_;
    fs::path first_;                // host path of the first library
    std::vector<Library*> members_;  // the first, then by number
    std::vector<bool> full_;        // refused a source in this run: no new source is tried there
    long lastNumber_ = 1;
    bool cannotGrow_ = false;
};

// The DOS name of a source typed here; false, said, when it names no regular file.
bool sourceName(VxRun& run, const std::string& typed, std::string& dos) {
    const std::string path = run.absolute(typed);
    std::error_code failed;
    const fs::file_status state = fs::status(path, failed);
    if (!fs::exists(state)) {
        run.error(typed, VxRun::text("нет такого файла"_866));
        return false;
    }
    if (!fs::is_regular_file(state)) {
        run.error(typed, VxRun::text("не обычный файл"_866));
        return false;
    }
    dos = dosFormOf(path);
    return true;
}

int runAdd(VxRun& run, const Invocation& invocation) {
    std::vector<std::string> typed = invocation.operands;
    if (invocation.has("from")) {
        std::vector<std::string> listed;
        for (const std::string& list : invocation.options.at("from"))
            if (!readNamesFile(run, list, listed)) return statusError;
        typed.insert(typed.end(), listed.begin(), listed.end());
    }
    if (typed.empty()) {
        run.error("add", VxRun::text("не указаны источники"_866));
        return statusError;
    }
    if (!run.openLibraries() || !allWritable(run) || !run.load({})) return statusError;
    // By library, in the order given, so that each library's sources are scanned ahead
    // together: new ones with the first library's.
    struct Source {
        std::string dos;
        bool listed;
    };
    std::map<Library*, std::vector<Source>> sources;
    std::vector<Library*> order;
    long total = 0;
    for (const std::string& name : typed) {
        std::string dos;
        if (!sourceName(run, name, dos)) continue;
        Library* listedIn = libraryListing(run, dos);
        Library& library = listedIn ? *listedIn : run.library(0);
        if (std::string stored; !library.storedName(dos.c_str(), stored)) {
            run.error(name, VxRun::text("имя слишком длинное для справочника"_866));
            continue;
        }
        if (!sources.count(&library)) order.push_back(&library);
        sources[&library].push_back({dos, listedIn != nullptr});
        ++total;
    }
    Progress progress(VxRun::text("добавление"_866));
    ScanCount count(run, progress, total);
    SpreadSet set(run, count);
    for (Library* library : order) {
        std::vector<std::string> names;
        for (const Source& source : sources[library]) names.push_back(source.dos);
        ScanAhead ahead(library->header.spec, names);
        for (const Source& source : sources[library]) {
            if (source.listed && !set.member(*library)) set.update(*library, source.dos, &ahead);
            else set.add(source.dos, source.listed ? library : nullptr, &ahead);
        }
    }
    progress.done();
    run.set().sortIfLinksAdded();
    return statusDone;
}

int runRemove(VxRun& run, const Invocation& invocation) {
    if (invocation.operands.empty()) {
        run.error("remove", VxRun::text("не указаны источники"_866));
        return statusError;
    }
    if (!run.openLibraries() || !allWritable(run) || !run.load({})) return statusError;
    for (const std::string& name : invocation.operands) {
        // A source gone from the disk is still named as the library lists it.
        const std::string dos = dosFormOf(run.absolute(name));
        bool removed = false;
        for (std::uint16_t i = 0; i < run.libraryCount() && !removed; ++i) {
            Library& library = run.library(i);
            SourceEntry record;
            if (findSource(library, dos.c_str(), record) < 0) {
                library.status = 0;
                continue;
            }
            if (!deleteSource(library, dos.c_str())) static_cast<void>(library.takeStatus());  // said by the engine
            removed = true;
        }
        if (!removed) run.error(name, VxRun::text("не источник ни одного справочника"_866));
    }
    return statusDone;
}

int runRefresh(VxRun& run, const Invocation&) {
    if (!run.openLibraries() || !allWritable(run) || !run.load({})) return statusError;
    long total = 0;
    for (std::uint16_t i = 0; i < run.libraryCount(); ++i) total += run.library(i).header.sourceCount;
    Progress progress(VxRun::text("обновление"_866));
    ScanCount count(run, progress, total);
    SpreadSet set(run, count);
    const std::uint16_t libraries = run.libraryCount();  // not those the set grows by
    for (std::uint16_t i = 0; i < libraries; ++i) {
        Library& library = run.library(i);
        library.repairIfNeeded();
        HeldReports held(run.set());
        library.scanProgress = &count;
        if (!refreshAll(library)) static_cast<void>(library.takeStatus());  // said by the engine
        library.scanProgress = nullptr;
        // A source grown past the room of its library moves within the set, and is said there.
        std::vector<std::string> moved;
        if (set.member(library))
            for (const std::string& name : library.refusedForRoom) {
                count.again();
                if (set.moveOut(library, name, nullptr)) moved.push_back(name);
            }
        held.release(moved);
    }
    progress.done();
    run.set().sortIfLinksAdded();
    return statusDone;
}

int runMerge(VxRun& run, const Invocation&) {
    if (!run.openLibraries() || !allWritable(run)) return statusError;
    if (run.libraryCount() < 2) {
        run.error("merge", VxRun::text("нужны хотя бы два справочника: первый принимает источники остальных"_866));
        return statusError;
    }
    // As vxbuild -p merges: the sources of the others into the first, which is rescanned.
    Library& target = run.library(0);
    target.repairIfNeeded();
    for (std::uint16_t i = 1; i < run.libraryCount(); ++i) {
        Library& other = run.library(i);
        const bool repaired = other.repairIfNeeded() != 0;
        if (!mergeFrom(target, other)) static_cast<void>(target.takeStatus());  // said by the engine
        if (repaired && !refreshAll(other)) static_cast<void>(other.takeStatus());
    }
    Progress progress(VxRun::text("обновление"_866));
    ScanCount count(run, progress, target.header.sourceCount);
    target.scanProgress = &count;
    if (!refreshAll(target)) static_cast<void>(target.takeStatus());
    target.scanProgress = nullptr;
    progress.done();
    return statusDone;
}

const VerbRegistration newVerb{{
    "new",
    "создать справочник"_866,
    {"Использование: vx new СПРАВОЧНИК..."_866,
     "",
     "Создаёт каждый справочник с разметкой по умолчанию (<!-- ~слово~ #слово#)."_866},
    {},
    runNew,
}};

const VerbRegistration init{{
    "init",
    "сделать текущий каталог проектом: .vexor и новый справочник"_866,
    {"Использование: vx init [СПРАВОЧНИК]"_866,
     "",
     "Создаёт справочник (по умолчанию vexor.qz) и файл .vexor, который его называет, так"_866,
     "что vx в этом каталоге и под ним находит справочник сам:"_866,
     "  vx init && vx add *.c && cd sub && vx show СЛОВО"_866,
     "Существующий справочник становится справочником проекта."_866},
    {},
    runInit,
}};

const VerbRegistration add{{
    "add",
    "добавить или обновить ссылки источников"_866,
    {"Использование: vx add ФАЙЛ... | -@СПИСОК"_866,
     "",
     "Просматривает источники и добавляет их ключевые слова: в справочник, где источник"_866,
     "уже есть, иначе в первый справочник."_866,
     "Полный справочник (744 источника или 65535 КС) продолжает следующий справочник"_866,
     "набора: vexor-2.qz рядом с vexor.qz, названный в том же файле (.vexor, --list)."_866,
     "",
     "  -@, --from СПИСОК   источники, названные в файле, по одному в строке (- стандартный ввод)"_866},
    {{"from", '@', true}},
    runAdd,
}};

const VerbRegistration remove{{
    "remove",
    "удалить источники и их ссылки"_866,
    {"Использование: vx remove ФАЙЛ..."_866,
     "",
     "Убирает источники из справочника, где они есть, вместе с их ключевыми словами."_866},
    {},
    runRemove,
}};

const VerbRegistration refresh{{
    "refresh",
    "просмотреть заново все источники"_866,
    {"Использование: vx refresh"_866,
     "",
     "Просматривает заново все источники всех справочников; исчезнувшие убираются."_866},
    {},
    runRefresh,
}};

const VerbRegistration merge{{
    "merge",
    "влить источники справочников в первый"_866,
    {"Использование: vx merge"_866,
     "",
     "Источники второго и следующих справочников добавляются в первый, который затем"_866,
     "просматривается заново (как vxbuild -p):"_866,
     "  vx -L all.qz -L c.qz -L asm.qz merge"},
    {},
    runMerge,
}};

}  // namespace
