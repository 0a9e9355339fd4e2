// vx edit WORD: the editor at the description; vx view: the viewer on the same libraries.
#include <filesystem>

#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "platform/host/process.h"
#include "platform/text/cp866.h"
#include "vx/lookup.h"
#include "vx/places.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace fs = std::filesystem;

namespace {

int runEdit(VxRun& run, const Invocation& invocation) {
    if (invocation.operands.size() != 1) {
        run.error("edit", VxRun::text("ожидается одно слово"_866));
        return statusError;
    }
    const std::string word = typedWord(invocation.operands[0]);
    if (!run.openLibraries() || !run.load({word})) return statusError;
    Description d;
    switch (describe(run, word, d)) {
    case Lookup::found: break;
    case Lookup::missing: sayNotFound(run, word); return statusDone;
    case Lookup::failed: return statusError;
    }
    Library& library = *run.set().libraryByNumber(run.set().current.entry->libraryNumber);
    const std::string libraryPath = run.absolute(run.shownLibrary(library));
    // No library stays locked while the user edits: a build beside waits for none.
    run.closeLibraries();
    std::string editor = environmentValue("VISUAL");
    if (editor.empty()) editor = environmentValue("EDITOR");
    if (editor.empty()) editor = "vi";
    const int status = runShellCommand(editor + " \"$@\"", {"+" + std::to_string(d.line), d.sourcePath});
    if (status != 0) {
        run.error(editor, VxRun::format("завершился со статусом %s"_866, {std::to_string(status)}));
        return statusError;
    }
    // The edited source is scanned again, as the next lookup would have it.
    Library* again = run.openLibrary(libraryPath, false);
    if (!again || !run.load({})) return statusError;
    if (!updateSource(*again, d.sourceDos.c_str())) static_cast<void>(again->takeStatus());  // said by the engine
    return statusDone;
}

// The viewer beside this program (installed), in the build tree, or on the PATH.
std::string viewerProgram() {
    const std::string here = programDirectory();
    for (const char* relative : {"/vxview", "/../viewer/vxview"})
        if (!here.empty() && fs::exists(here + relative)) return fs::path(here + relative).lexically_normal().string();
    return "vxview";
}

int runView(VxRun& run, const Invocation& invocation) {
    if (invocation.operands.size() > 1) {
        run.error("view", VxRun::text("ожидается не больше одного слова"_866));
        return statusError;
    }
    std::vector<std::string> paths;
    if (!findLibraries(run, paths)) return statusError;
    std::vector<std::string> argv{viewerProgram()};
    if (!invocation.operands.empty()) argv.push_back("-k" + invocation.operands[0]);
    // The DOS names of the libraries: never taken for options, whatever their path.
    for (const std::string& path : paths) {
        std::string dos;
        if (run.libraryName(path, false, dos)) argv.push_back(dos);
    }
    if (argv.size() == 1 + invocation.operands.size()) return statusError;
    run.end();
    replaceProcess(argv);
    run.error(argv[0], VxRun::text("не запускается"_866));
    return statusError;
}

const VerbRegistration edit{{
    "edit",
    "открыть описание слова в редакторе"_866,
    {"Использование: vx edit СЛОВО"_866,
     "",
     "Открывает источник в $VISUAL, иначе в $EDITOR, иначе в vi на строке объявления"_866,
     "(+СТРОКА ФАЙЛ) и, когда редактор закончит, просматривает источник заново."_866},
    {},
    runEdit,
}};

const VerbRegistration view{{
    "view",
    "vxview на тех же справочниках"_866,
    {"Использование: vx view [СЛОВО]"_866,
     "",
     "Запускает полноэкранный vxview на справочниках этого запуска, на СЛОВЕ, если оно дано."_866},
    {},
    runView,
}};

}  // namespace
