// vx html [-o DIR] [--source-url PATTERN] [LIBRARY...]: the libraries as a static web site.
#include "platform/text/cp866.h"
#include "vx/run.h"
#include "vx/site.h"
#include "vx/verb.h"

namespace {

int runHtml(VxRun& run, const Invocation& invocation) {
    SiteOptions options;
    options.directory = run.absolute(invocation.value("output", "html"));
    options.sourceUrl = invocation.value("source-url");
    if (invocation.has("source-url") && options.sourceUrl.find("{path}") == std::string::npos) {
        run.error("--source-url", VxRun::text("ожидается образец с {path} (и {line})"_866));
        return statusError;
    }
    // Libraries named here are the site's; otherwise those of the run.
    if (invocation.operands.empty()) {
        if (!run.openLibraries()) return statusError;
    } else {
        for (const std::string& name : invocation.operands) run.openLibrary(run.absolute(name), false);
        if (run.libraryCount() == 0) return statusError;
    }
    if (!run.load({})) return statusError;
    return writeSite(run, options);
}

const VerbRegistration html{{
    "html",
    "справочники как сайт для браузера"_866,
    "Использование: vx html [-o КАТАЛОГ] [--source-url ОБРАЗЕЦ] [СПРАВОЧНИК...]\n\n"
    "Пишет справочники в КАТАЛОГ (по умолчанию html) как сайт без сервера: index.html с\n"
    "указателем и поиском (по ключевым словам и по полному тексту), страница на источник\n"
    "с якорем #k-СЛОВО на каждое ключевое слово, ссылками и ИСТОЧНИК:СТРОКА. Пишет только в\n"
    "новый или пустой каталог или в сайт, сделанный vx html раньше; переписывает только\n"
    "изменившиеся файлы и удаляет файлы сайта, которые ему больше не принадлежат.\n\n"
    "  -o, --output КАТАЛОГ      каталог сайта\n"
    "      --source-url ОБРАЗЕЦ  ссылка ИСТОЧНИК:СТРОКА по образцу, например\n"
    "                            'https://host/repo/blob/main/{path}#L{line}' ({path} от\n"
    "                            каталога справочника); без него ссылка file://\n"_866,
    {{"output", 'o', true}, {"source-url", 0, true}},
    runHtml,
    false,
}};

}  // namespace
