// vx grep PATTERN: the descriptions that say it, ranked, a line for each matching line.
#include "engine/search.h"
#include "engine/searchoutput.h"
#include "platform/text/cp866.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace {

int runGrep(VxRun& run, const Invocation& invocation) {
    if (invocation.operands.size() != 1) {
        run.error("grep", VxRun::text("ожидается один образец"_866));
        return statusError;
    }
    SearchOptions options;
    options.pattern = invocation.operands[0];
    options.wholeWords = invocation.has("word-regexp");
    options.regex = invocation.has("extended-regexp");
    // A pattern refused is said before any library is opened: nothing is searched.
    SearchPattern pattern;
    if (!pattern.compile(options)) {
        run.error("grep", VxRun::cause(pattern.error()));
        return statusError;
    }
    if (!run.openLibraries() || !run.loadWhole()) return statusError;
    SearchOutcome outcome;
    searchDescriptions(run.set(), pattern, outcome);
    GrepFormat format;
    format.keywordsOnly = invocation.has("keywords");
    format.json = run.options().json;
    format.jsonDocument = true;
    format.terminal = run.out().terminal();
    format.colour = run.colour();
    format.shownName = [&run](const std::string& dosName) { return run.shown(run.hostPathOf(dosName)); };
    // A source that cannot be read is said as vx says things; the search went on without it.
    return writeGrepOutput(
        outcome, pattern, format, [&run](std::string_view bytes) { run.out().write(bytes); },
        [&run](std::string_view line) {
            if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
            run.note(std::string(line));
        });
}

const VerbRegistration grep{{
    "grep",
    "поиск в тексте описаний"_866,
    {"Использование: vx grep [-w] [-E] [-l] ОБРАЗЕЦ"_866,
     "",
     "Описания, в которых есть ОБРАЗЕЦ (регистр букв не различается), по строке на каждую"_866,
     "строку с ним: \"СЛОВО  ИСТОЧНИК:СТРОКА: строка\". Сначала ключевые слова, равные"_866,
     "образцу, затем начинающиеся с него, содержащие его, затем описания с большим числом"_866,
     "совпадений. Статус: 0 найдено, 1 не найдено, 2 ошибка."_866,
     "",
     "  -w, --word-regexp      только целые слова"_866,
     "  -E, --extended-regexp  ОБРАЗЕЦ - расширенное регулярное выражение (PCRE2)"_866,
     "  -l, --keywords         только ключевые слова, по одному в строке"_866},
    {{"word-regexp", 'w'}, {"extended-regexp", 'E'}, {"keywords", 'l'}},
    runGrep,
    true,
}};

}  // namespace
