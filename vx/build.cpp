// The builder's operations: vx new, vx init, vx add, vx remove, vx refresh, vx merge.
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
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

private:
    VxRun& run_;
    Progress& progress_;
    long total_;
    long done_ = 0;
};

// The library a source goes into: the one that lists it already, else the first.
Library& libraryFor(VxRun& run, const std::string& dosName) {
    for (std::uint16_t i = 0; i < run.libraryCount(); ++i) {
        SourceEntry record;
        const bool listed = findSource(run.library(i), dosName.c_str(), record) >= 0;
        run.library(i).status = 0;
        if (listed) return run.library(i);
    }
    return run.library(0);
}

// The DOS name of a source typed here; false, said, when it names no regular file or too
// long a name.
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
    if (dos.size() > 79) {
        run.error(typed, VxRun::text("имя слишком длинное для справочника"_866));
        return false;
    }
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
    // By library, in the order given, so that each library's sources are scanned ahead together.
    std::map<Library*, std::vector<std::string>> sources;
    std::vector<Library*> order;
    long total = 0;
    for (const std::string& name : typed) {
        std::string dos;
        if (!sourceName(run, name, dos)) continue;
        Library& library = libraryFor(run, dos);
        if (!sources.count(&library)) order.push_back(&library);
        sources[&library].push_back(dos);
        ++total;
    }
    Progress progress(VxRun::text("добавление"_866));
    ScanCount count(run, progress, total);
    for (Library* library : order) {
        ScanAheadScope ahead(*library, sources[library]);
        library->scanProgress = &count;
        for (const std::string& dos : sources[library])
            if (!updateSource(*library, dos.c_str())) static_cast<void>(library->takeStatus());  // said by the engine
        library->scanProgress = nullptr;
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
    for (std::uint16_t i = 0; i < run.libraryCount(); ++i) {
        Library& library = run.library(i);
        library.repairIfNeeded();
        library.scanProgress = &count;
        if (!refreshAll(library)) static_cast<void>(library.takeStatus());  // said by the engine
        library.scanProgress = nullptr;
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
