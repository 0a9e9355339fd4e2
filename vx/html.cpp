// vx html [-o DIR] [--source-url PATTERN] [LIBRARY...]: the libraries as a static web site.
#include "platform/text/cp866.h"
#include "vx/run.h"
#include "vx/site.h"
#include "vx/verb.h"

namespace {

// Checks the options first, then opens and loads the libraries, and leaves the writing to
// writeSite, whose result becomes the verb's status.
int runHtml(VxRun& run, const Invocation& invocation) {
    SiteOptions options;
    options.directory = run.absolute(invocation.value("output", "html"));
    options.sourceUrl = invocation.value("source-url");
    // has() tells a pattern given empty from one not given: "--source-url=" is refused, since it
    // lacks {path}, while leaving the option out is accepted. {line} is optional and is not
    // checked.
    if (invocation.has("source-url") && options.sourceUrl.find("{path}") == std::string::npos) {
        run.error("--source-url", VxRun::text("ожидается образец с {path} (и {line})"_866));
        return statusError;
    }
    // Libraries named here are the site's; otherwise those of the run.
    if (invocation.operands.empty()) {
        if (!run.openLibraries()) return statusError;
    } else {
        // The result of each opening is not looked at here, so one library that fails does not
        // stop the others. The verb gives up only when the run ends up with none: of two names,
        // one that opens is enough for a site.
        for (const std::string& name : invocation.operands) run.openLibrary(run.absolute(name), false);
        if (run.libraryCount() == 0) return statusError;
    }
    if (!run.load({})) return statusError;
    return writeSite(run, options);
}

// source-url has no letter, so it is reached by its long name only; both options need a value,
// joined or as the next word.
const VerbRegistration html{{
    "html",
    "справочники как сайт для браузера"_866,
    {"Использование: vx html [-o КАТАЛОГ] [--source-url ОБРАЗЕЦ] [СПРАВОЧНИК...]"_866,
     "",
     "Пишет справочники в КАТАЛОГ (по умолчанию html) как сайт без сервера: index.html с"_866,
     "указателем и поиском (по ключевым словам и по полному тексту), страница на источник"_866,
     "с якорем #k-СЛОВО на каждое ключевое слово, ссылками и ИСТОЧНИК:СТРОКА. Пишет только в"_866,
     "новый или пустой каталог или в сайт, сделанный vx html раньше; переписывает только"_866,
     "изменившиеся файлы и удаляет файлы сайта, которые ему больше не принадлежат."_866,
     "",
     "  -o, --output КАТАЛОГ      каталог сайта"_866,
     "      --source-url ОБРАЗЕЦ  ссылка ИСТОЧНИК:СТРОКА по образцу, например"_866,
     "                            'https://host/repo/blob/main/{path}#L{line}' ({path} от"_866,
     "                            каталога справочника); без него ссылка file://"_866},
    {{"output", 'o', true}, {"source-url", 0, true}},
    runHtml,
    false,
}};

}  // namespace
