// Lookups and descriptions as vx prints them.
#include "vx/lookup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/texts.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/markup.h"
#include "lsp/libraries.h"
#include "platform/text/cp866.h"
#include "vx/run.h"
#include "vx/verb.h"

namespace {

// Terminal escape sequences: bold yellow for a heading, cyan for a reference, and a reset that
// ends either.
constexpr const char* colourHeading = "\033[1;33m";
constexpr const char* colourReference = "\033[36m";
constexpr const char* colourEnd = "\033[m";

// The references of a line (UTF-8), as the viewer reads them.
std::vector<std::string> referencesOf(const std::string& line) {
    std::vector<std::string> out;
    const Markup markup = parseMarkup(line, MarkChars{});
    for (const Mark& m : markup.marks) {
        if (!m.closed) continue;
        // A mark with a target of its own refers to that target, otherwise to its visible keyword.
        // The views point into markup, so the words are copied into out before it goes.
        const std::string_view word = m.hasTarget() ? markup.target(m) : markup.keyword(m);
        if (!word.empty()) out.emplace_back(word);
    }
    return out;
}

// An empty sourceForm means the source is not UTF-8, and the CP866 line is converted. Otherwise
// the source's own bytes are used, put into terminal form only when the output is a terminal, so a
// file or pipe gets them unchanged.
std::string utf8Line(VxRun& run, const std::string& line, const std::string& sourceForm) {
    if (sourceForm.empty()) return run.data(line);
    return run.out().terminal() ? cp866::terminalForm(sourceForm) : sourceForm;
}

}  // namespace

std::string typedWord(const std::string& argument) { return cp866::fromArgument(argument); }

namespace {

// The column of keyword (CP866) after the open character on a declaration line, from 1; 1
// when it is not found there. In the form the source holds it: its CP866 bytes, or the UTF-8
// ones of a UTF-8 source.
long columnOn(std::string_view declared, const std::string& keyword, char open) {
    for (const std::string& form : {keyword, cp866::toUtf8Text(keyword)}) {
        const std::size_t at = declared.find(std::string(1, open) + form);
        // at counts from 0 and points at the open character; the keyword starts one byte later and
        // columns count from 1, hence 2. In "## *word*" the open character is at 3 and the column
        // is 5.
        if (at != std::string::npos) return static_cast<long>(at) + 2;
    }
    return 1;
}

}  // namespace

// Both ways take position as the start of the declaration line: the column is counted from there.
// Whatever cannot be found leaves its 1 in place.
void SourceTexts::place(const std::string& hostPath, long position, const std::string& keyword, char open,
                        long& line, long& column) {
    line = 1;
    column = 1;
    if (position < 0) return;
    if (!several_) {
        // One lookup: the bytes up to the line and the line itself, in one read.
        std::FILE* file = std::fopen(hostPath.c_str(), "rb");
        if (!file) return;
        // The 1024 bytes past position are room for the declaration line; a keyword further along
        // it is not found and gets column 1. The buffer is then cut to what was really read.
        std::string bytes(static_cast<std::size_t>(position) + 1024, '\0');
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        // A file that has become shorter than position must not be indexed past its end; the rest
        // is then empty and the column stays 1.
        const std::size_t at = std::min(bytes.size(), static_cast<std::size_t>(position));
        line += std::count(bytes.begin(), bytes.begin() + static_cast<long>(at), '\n');
        const std::string_view rest = std::string_view(bytes).substr(at);
        column = columnOn(rest.substr(0, rest.find('\n')), keyword, open);
        return;
    }
    auto [it, fresh] = texts_.try_emplace(hostPath);
    Text& text = it->second;
    if (fresh) {
        std::ifstream in(hostPath, std::ios::binary);
        text.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        text.lineStarts.push_back(0);
        for (std::size_t i = 0; i < text.bytes.size(); ++i)
            if (text.bytes[i] == '\n') text.lineStarts.push_back(static_cast<long>(i) + 1);
    }
    const auto after = std::upper_bound(text.lineStarts.begin(), text.lineStarts.end(), position);
    line = static_cast<long>(after - text.lineStarts.begin());
    if (static_cast<std::size_t>(position) >= text.bytes.size()) return;
    const std::string_view rest = std::string_view(text.bytes).substr(static_cast<std::size_t>(position));
    column = columnOn(rest.substr(0, rest.find('\n')), keyword, open);
}

// Fills everything but the description lines. On false out is untouched, since both checks come
// before the first assignment.
bool declaration(VxRun& run, const KeywordEntry& entry, Description& out, SourceTexts& texts) {
    Library* library = run.set().libraryByNumber(entry.libraryNumber);
    SourceEntry record;
    if (!library || !library->readSource(entry.sourceIndex, record)) return false;
    out.keyword = entry.text;
    out.library = run.shownLibrary(*library);
    out.sourceDos = library->sourceName(record);
    out.sourcePath = run.hostPathOf(out.sourceDos);
    out.source = run.shown(out.sourcePath);
    texts.place(out.sourcePath, entry.position, out.keyword, library->header.spec.KeyWordON, out.line, out.column);
    return true;
}

// Moves the set to the word, captures what the viewer would show, then adds the place. out gets
// its lines only when everything has succeeded.
Lookup describe(VxRun& run, const std::string& word, Description& out) {
    LibrarySet& set = run.set();
    set.clearHistory();
    // A word added to a source since its scan is found once the changed sources are rescanned.
    if (word.empty() || !(set.goToKeyword(word.c_str()) || (set.rescanChangedSources() && set.goToKeyword(word.c_str()))))
        return Lookup::missing;
    LineCapture capture(set);
    const bool shown = set.showCurrent(capture, false) != 0;
    set.takeStatuses();
    // The keyword left its changed source: the index would have followed.
    if (capture.entries > 0 || !set.current.entry) return Lookup::missing;
    if (!shown) return Lookup::failed;
    SourceTexts texts(false);
    if (!declaration(run, *set.current.entry, out, texts)) return Lookup::failed;
    // The two lists run in parallel, one source form for each line; the printing below relies on
    // equal lengths.
    out.lines = std::move(capture.lines);
    out.sourceForms = std::move(capture.sourceForms);
    return Lookup::found;
}

std::vector<std::string> sayNotFound(VxRun& run, const std::string& word) {
    run.warning(run.data(word), VxRun::text("такого ключевого слова нет"_866));
    // The status is set before the loading, so it holds even when the loading fails and no near
    // words can be offered.
    run.nothingFound();
    // The nearest words are sought among all keywords of the set, so the whole of it has to be in
    // memory first.
    if (!run.loadWhole()) return {};
    std::vector<std::string> keywords;
    const Collection& all = run.set().keywords;
    keywords.reserve(static_cast<std::size_t>(all.count()));
    for (void* item : all.items()) keywords.emplace_back(static_cast<const KeywordEntry*>(item)->text);
    std::vector<std::string> nearest = nearestWords(word, keywords, 5);
    if (!nearest.empty()) {
        std::string list;
        for (const std::string& n : nearest) list += (list.empty() ? "" : ", ") + run.data(n);
        run.note(VxRun::format("ближайшие: %s"_866, {list}));
    }
    return nearest;
}

// Colours the closed marks of a line from left to right. The marks are parsed from the very text
// that is cut, so their offsets fit it.
std::string shownLine(VxRun& run, const std::string& line, const std::string& sourceForm) {
    const std::string text = utf8Line(run, line, sourceForm);
    if (!run.colour()) return text;
    const Markup markup = parseMarkup(text, MarkChars{});
    std::string out;
    std::size_t at = 0;
    for (const Mark& m : markup.marks) {
        // A mark that begins inside a part already coloured is passed over; otherwise text would
        // be written twice.
        if (!m.closed || m.open < at) continue;
        // The end lies one past the last byte of the mark, target included if it has one: open 4
        // and close 9 give end 10, and bytes 4 to 9 are coloured.
        const std::size_t end = (m.hasTarget() ? std::min(m.targetTo + 1, text.size()) : m.close + 1);
        out += text.substr(at, m.open - at) + colourReference + text.substr(m.open, end - m.open) + colourEnd;
        at = end;
    }
    return out + text.substr(at);
}

std::string heading(VxRun& run, const Description& d) {
    const std::string keyword = run.data(d.keyword);
    const std::string place = " (" + d.source + ":" + std::to_string(d.line) + ")";
    return run.colour() ? colourHeading + keyword + colourEnd + place : keyword + place;
}

void printDescription(VxRun& run, const Description& d) {
    run.out().line(heading(run, d));
    for (std::size_t i = 0; i < d.lines.size(); ++i) run.out().line(shownLine(run, d.lines[i], d.sourceForms[i]));
}

// Takes the text without terminal forms or colour, so the JSON is the same wherever it goes.
// References come in reading order, and one that occurs twice is listed twice.
nlohmann::json descriptionJson(VxRun& run, const Description& d) {
    nlohmann::json lines = nlohmann::json::array(), references = nlohmann::json::array();
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
        const std::string text = d.sourceForms[i].empty() ? cp866::toUtf8Text(d.lines[i]) : d.sourceForms[i];
        lines.push_back(text);
        for (std::string& r : referencesOf(text)) references.push_back(std::move(r));
    }
    return {{"keyword", cp866::toUtf8Text(d.keyword)},
            {"library", d.library},
            {"source", d.source},
            {"line", d.line},
            {"column", d.column},
            {"description", lines},
            {"references", references}};
}

void printJson(VxRun& run, const nlohmann::json& document) {
    // Indents by 2 and leaves Cyrillic as UTF-8 instead of escaping it. The replace handler puts
    // U+FFFD for invalid bytes, where the default would throw.
    run.out().line(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}
