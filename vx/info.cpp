// vx info: each library's marking and counts; vx sources: the sources of the libraries.
#include <cstring>

#include "engine/library.h"
#include "platform/text/cp866.h"
#include "vx/lookup.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace {

// Header texts sit in fixed arrays that may be filled to the last byte without a terminator, so
// the length is searched for only within size.
std::string field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// Shows what the opened headers hold, so no keywords are loaded. Each library becomes either a
// block of lines or one JSON object; the objects are gathered and written as one document after
// the loop.
int runInfo(VxRun& run, const Invocation&) {
    if (!run.openLibraries()) return statusError;
    nlohmann::json libraries = nlohmann::json::array();
    for (std::uint16_t i = 0; i < run.libraryCount(); ++i) {
        const Library& library = run.library(i);
        const Specification& spec = library.header.spec;
        const std::string mark = run.data(field(spec.BeginMark, sizeof spec.BeginMark));
        // Each of these is a single character in the header, made into a string of one before it
        // is converted for output.
        const std::string on = run.data(std::string(1, spec.KeyWordON)), off = run.data(std::string(1, spec.KeyWordOFF));
        const std::string comment = run.data(field(spec.RefComment, sizeof spec.RefComment));
        if (run.options().json) {
            libraries.push_back({{"library", run.shownLibrary(library)},
                                 {"comment", comment},
                                 {"mark", mark},
                                 {"keywordOn", on},
                                 {"keywordOff", off},
                                 {"keywords", library.header.keywordCount},
                                 {"sources", library.header.sourceCount}});
            continue;
        }
        // An empty line between the blocks, none before the first.
        if (i > 0) run.out().line("");
        run.out().line(VxRun::format("справочник:   %s"_866, {run.shownLibrary(library)}));
        run.out().line(VxRun::format("комментарий:  %s"_866, {comment}));
        // Shows the marking by example, with a sample word between the characters themselves: for
        // the mark "#", on "*" and off "-" the line reads # *word* -word-.
        run.out().line(VxRun::format("разметка:     %s"_866, {mark + " " + on + VxRun::text("слово"_866) + on + " " + off +
                                                               VxRun::text("слово"_866) + off}));
        run.out().line(VxRun::format("ключевых слов: %s"_866, {std::to_string(library.header.keywordCount)}));
        run.out().line(VxRun::format("источников:   %s"_866, {std::to_string(library.header.sourceCount)}));
    }
    if (run.options().json) printJson(run, {{"libraries", libraries}});
    return statusDone;
}

// Lists names from the libraries' own records and opens none of the sources, so a source that no
// longer exists is listed too. A source held by two libraries appears once for each.
int runSources(VxRun& run, const Invocation& invocation) {
    if (!run.openLibraries()) return statusError;
    const char end = invocation.has("null") ? '\0' : '\n';
    nlohmann::json sources = nlohmann::json::array();
    long listed = 0;
    for (std::uint16_t i = 0; i < run.libraryCount(); ++i) {
        Library& library = run.library(i);
        for (const std::string& name : library.sourceNames()) {
            const std::string source = run.shown(run.hostPathOf(name));
            // Counted ahead of the JSON branch, so both forms agree on whether anything was found.
            ++listed;
            if (run.options().json) {
                sources.push_back({{"library", run.shownLibrary(library)}, {"source", source}});
                continue;
            }
            // With --long the library comes first and a tab parts it from the source; JSON carries
            // both in any case.
            run.out().write(invocation.has("long") ? run.shownLibrary(library) + "\t" + source : source);
            // Written by length, so that the NUL of --null goes out as a real byte.
            run.out().write(std::string_view(&end, 1));
        }
        library.status = 0;
    }
    if (run.options().json) printJson(run, {{"sources", sources}});
    // The verb still returns statusDone; the run keeps the "nothing found" status, and runVx takes
    // the larger of the two.
    if (listed == 0) run.nothingFound();
    return statusDone;
}

const VerbRegistration info{{
    "info",
    "разметка и число ключевых слов и источников каждого справочника"_866,
    {"Использование: vx info"_866,
     "",
     "Для каждого справочника: его файл, комментарий, разметка описаний, число ключевых"_866,
     "слов и источников."_866},
    {},
    runInfo,
    true,
}};

const VerbRegistration sources{{
    "sources",
    "источники справочников, по одному в строке"_866,
    {"Использование: vx sources"_866,
     "",
     "Источники всех справочников, по одному в строке."_866,
     "",
     "  -0, --null   каждое имя заканчивается байтом NUL, а не концом строки"_866,
     "      --long   ещё справочник, через табуляцию перед источником"_866},
    {{"null", '0'}, {"long"}},
    runSources,
    true,
}};

}  // namespace
