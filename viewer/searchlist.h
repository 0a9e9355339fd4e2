// The full-text search in the viewer: the search the history keeps, and its results as pane
// lines made when they are drawn, one a keyword with its first matching line.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/search.h"
#include "viewer/linestore.h"

// A search as the history keeps it: the pattern, and what the list shows.
struct HistorySearch {
    std::shared_ptr<const SearchPattern> pattern;
    struct Entry {
        std::string keyword;
        std::string excerpt;  // the first matching line as the description shows it
    };
    std::vector<Entry> entries;
    std::vector<std::string> notes;  // lines before the list: its heading, sources not read
};

// Makes the search of typed (fixed text, either case) over the set's descriptions; null,
// with error set, when the pattern is refused.
std::shared_ptr<const HistorySearch> runViewerSearch(LibrarySet& set, const std::string& typed, std::string& error);

// The list's lines: a blank, the keyword between mark characters (so that Enter and Tab take
// it as the index's), two blanks and the excerpt.
class SearchLines : public LineSource {
public:
    static constexpr std::uint32_t longestLine = 200;

    SearchLines(std::shared_ptr<const HistorySearch> search, char mark, char reference);
    std::uint32_t count() const override;
    void line(std::uint32_t i, std::string& out) const override;

private:
    std::shared_ptr<const HistorySearch> search_;
    char mark_, reference_;
};
