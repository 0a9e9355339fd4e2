// vx index [PREFIX]: the keywords in the order of the index, one a line, for pickers.
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/text/cp866.h"
#include "vx/lookup.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace {

// Whether text begins with prefix, Latin and Cyrillic letters folded as the index order folds
// them, so that the keywords listed stand together in the index.
bool beginsWith(const char* text, const std::string& prefix) {
    // Both texts hold one byte a letter (CP866), so the same index means the same letter in each.
    // An empty prefix fits every keyword.
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // A text shorter than the prefix ends here: "AB" against "abc" stops at the third step.
        if (!text[i]) return false;
        // The comparison takes whole strings, so each letter is made into a string of one.
        const char a[2] = {text[i], 0}, b[2] = {prefix[i], 0};
        if (compareKeywordTexts(a, b) != 0) return false;
    }
    return true;
}

// Walks the loaded keywords in collection order and writes each that fits as a bare word, a tabbed
// line or a JSON entry. JSON wins over --long and does not use the end byte.
int runIndex(VxRun& run, const Invocation& invocation) {
    if (invocation.operands.size() > 1) {
        run.error("index", VxRun::text("ожидается не больше одного начала слова"_866));
        return statusError;
    }
    if (!run.openLibraries() || !run.load({})) return statusError;
    const std::string prefix = invocation.operands.empty() ? "" : typedWord(invocation.operands[0]);
    const bool long_ = invocation.has("long"), json = run.options().json;
    const char end = invocation.has("null") ? '\0' : '\n';
    // Many keywords share a source, so each source is read once and kept for the whole listing.
    SourceTexts texts(true);
    nlohmann::json entries = nlohmann::json::array();
    long listed = 0;
    for (void* item : run.set().keywords.items()) {
        const auto& entry = *static_cast<const KeywordEntry*>(item);
        if (!beginsWith(entry.text, prefix)) continue;
        // Counted before the declaration is sought: a keyword whose source record cannot be read
        // is left out of the long and JSON forms but still counts as found.
        ++listed;
        // The plain list needs no places, so no source file is opened for it.
        if (!long_ && !json) {
            run.out().write(run.data(entry.text));
            // The explicit length 1 matters for --null: as a C string the NUL byte would be an
            // empty text.
            run.out().write(std::string_view(&end, 1));
            continue;
        }
        Description d;
        if (!declaration(run, entry, d, texts)) continue;
        if (json) {
            entries.push_back({{"keyword", cp866::toUtf8Text(d.keyword)},
                               {"library", d.library},
                               {"source", d.source},
                               {"line", d.line},
                               {"column", d.column}});
            continue;
        }
        run.out().write(run.data(entry.text) + "\t" + d.library + "\t" + d.source + ":" + std::to_string(d.line));
        run.out().write(std::string_view(&end, 1));
    }
    // Written even when nothing fits, so a reader of the JSON gets an empty array rather than no
    // document.
    if (json) printJson(run, {{"keywords", entries}});
    if (listed == 0) run.nothingFound();
    return statusDone;
}

const VerbRegistration index{{
    "index",
    "ключевые слова по порядку указателя, по одному в строке"_866,
    {"Использование: vx index [НАЧАЛО]"_866,
     "",
     "Ключевые слова всех справочников в порядке указателя (регистр букв не различается),"_866,
     "по одному в строке; с НАЧАЛОМ только начинающиеся с него. Для выбора из списка:"_866,
     "  vx index | fzf --preview 'vx {}'",
     "",
     "  -0, --null   каждое слово заканчивается байтом NUL, а не концом строки"_866,
     "      --long   ещё справочник и ИСТОЧНИК:СТРОКА, через табуляцию"_866},
    {{"null", '0'}, {"long"}},
    runIndex,
    true,
}};

}  // namespace
