// vx check: the checks of vxlsp --check over the run's libraries, in the form compilers use.
#include "engine/library.h"
#include "lsp/check.h"
#include "platform/text/cp866.h"
#include "vx/lookup.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace {

// Opens and loads the run's libraries, then hands checkLibraries a callback that gets one source
// at a time. Text findings are written as they arrive, while JSON ones are gathered and printed
// once at the end.
int runCheck(VxRun& run, const Invocation&) {
    if (!run.openLibraries() || !run.load({})) return statusError;
    // Made an array explicitly, so a run without findings prints [] and not null.
    nlohmann::json findings = nlohmann::json::array();
    long found = 0;
    checkLibraries(run.set(), [&](const CheckedSource& source) {
        // A source without a host path is shown by the path derived from its library name.
        const std::string shown = run.shown(source.hostPath.empty() ? run.hostPathOf(source.name) : source.hostPath);
        if (!source.readable) {
            run.error(shown, VxRun::text("не читается"_866));
            // Leaves only this callback, and found is not raised for the unreadable source.
            return;
        }
        for (const Finding& f : source.findings) {
            // Counted before the output form is chosen, so the status is the same with JSON and
            // text.
            ++found;
            const std::string severity =
                VxRun::text(f.severity == Finding::error ? "ошибка"_866 : "предупреждение"_866);
            const std::string message = cp866::toUtf8Text(f.message);
            if (run.options().json) {
                findings.push_back({{"library", run.shownLibrary(source.library)},
                                    {"source", shown},
                                    {"line", f.line + 1},
                                    {"column", f.column + 1},
                                    {"severity", f.severity == Finding::error ? "error" : "warning"},
                                    {"message", message}});
                continue;
            }
            run.out().line(shown + ":" + std::to_string(f.line + 1) + ":" + std::to_string(f.column + 1) + ": " +
                           severity + ": " + message);
        }
    });
    if (run.options().json) printJson(run, {{"findings", findings}});
    // As vxlsp --check and the compilers: findings fail the check.
    return found > 0 ? statusNothingFound : statusDone;
}

const VerbRegistration check{{
    "check",
    "проверка размеченных источников, как vxlsp --check"_866,
    {"Использование: vx check"_866,
     "",
     "Проверяет источники всех справочников: ссылки на неизвестные слова, объявления без"_866,
     "строки конца, слова за 255-м символом строки, одиночные знаки разметки, повторные"_866,
     "объявления. Каждая находка одной строкой ИСТОЧНИК:СТРОКА:КОЛОНКА: вид: что."_866,
     "Статус: 0 находок нет, 1 есть находки, 2 ошибка."_866},
    {},
    runCheck,
    true,
}};

}  // namespace
