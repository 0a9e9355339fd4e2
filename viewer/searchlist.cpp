// The viewer's full-text search: the results kept for the history and listed line by line.
#include "viewer/searchlist.h"

#include <algorithm>
#include <cstring>

#include "common/messages.h"
#include "common/texts.h"
#include "engine/markup.h"
#include "platform/text/cp866.h"

// Runs a full-text search once, reduces its outcome to plain strings, and later turns those
// strings into pane lines one at a time. runViewerSearch compiles the pattern first, so a refused
// one costs no search, then moves each result's keyword and first line into a HistorySearch.
// SearchLines shares that object and builds a line afresh from its entry at each call. It uses the
// pointer without a test, so a null result must not reach it.
std::shared_ptr<const HistorySearch> runViewerSearch(LibrarySet& set, const std::string& typed, std::string& error) {
    auto pattern = std::make_shared<SearchPattern>();
    SearchOptions options;
    options.pattern = typed;
    if (!pattern->compile(options)) {
        error = pattern->error();
        return nullptr;
    }
    SearchOutcome outcome;
    // Only the first line of each result is shown: the rest need not be kept.
    SearchLimits limits;
    limits.linesPerResult = 1;
    searchDescriptions(set, *pattern, outcome, limits);
    auto search = std::make_shared<HistorySearch>();
    char line[256];
    formatMessage(line, localText("Найдено по \"%s\": %u"_866), pattern->text().c_str(),
                  static_cast<unsigned>(outcome.results.size()));
    search->notes.emplace_back(line);
    for (const std::string& name : outcome.unreadable) {
        formatMessage(line, localText("%s: не удаётся прочитать"_866), name.c_str());
        search->notes.emplace_back(line);
    }
    search->entries.reserve(outcome.results.size());
    for (SearchResult& r : outcome.results) {
        // A matching result that came back without its lines is read here, before the next
        // statement moves its keyword and first line out.
        if (!r.linesKept && r.matches) readResultLines(*pattern, r);
        search->entries.push_back({std::move(r.keyword), r.lines.empty() ? std::string() : std::move(r.lines.front().text)});
        // Swapping with an empty vector gives the storage back at once, where clear() would keep
        // the capacity until outcome goes.
        std::vector<MatchedLine>().swap(r.lines);
    }
    search->pattern = std::move(pattern);
    return search;
}

SearchLines::SearchLines(std::shared_ptr<const HistorySearch> search, char mark, char reference)
    : search_(std::move(search)), mark_(mark), reference_(reference) {}

std::uint32_t SearchLines::count() const { return static_cast<std::uint32_t>(search_->entries.size()); }

void SearchLines::line(std::uint32_t i, std::string& out) const {
    const HistorySearch::Entry& e = search_->entries[i];
    out.assign(" ");
    out += mark_;
    out += e.keyword;
    out += mark_;
    // The excerpt as it is shown, with nothing in it that the pane would take for a mark.
    std::string shown = parseMarkup(e.excerpt, MarkChars{mark_, reference_}).shownText();
    for (char& c : shown)
        if (c == mark_ || c == reference_ || c == '\t' || c == '\n') c = ' ';
    // For a blank or empty excerpt the search gives npos, which min turns into the size, so
    // neither the two blanks nor an excerpt is added.
    const std::size_t from = std::min(shown.find_first_not_of(' '), shown.size());
    if (from < shown.size()) out += "  " + shown.substr(from);
    // The cut comes before the trim, so a blank left last by the cut goes too, as LineSource::line
    // requires.
    if (out.size() > longestLine) out.resize(longestLine);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
}
