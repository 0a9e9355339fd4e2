// Full-text search in the descriptions of a library set: the pattern (fixed text or an
// extended regular expression, through PCRE2), the reading of every source's description
// blocks in parallel, and the ranked results. engine/searchoutput.h writes them as text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"

class LibrarySet;

struct SearchOptions {
    std::string pattern;      // as typed: UTF-8 text is taken in its CP866 form, as a -k word is
    bool wholeWords = false;  // a match neither follows nor is followed by a letter, digit or '_'
    bool regex = false;       // an extended regular expression rather than fixed text
    bool matchCase = false;   // by default letters of either case match, folded as toUpper866
};

// Where a match lies in a line: [from, from + length) of its CP866 text.
struct MatchSpan {
    std::uint32_t from;
    std::uint32_t length;
    bool operator==(const MatchSpan&) const = default;
};

// How a keyword's name matches; the order of the results.
enum class SearchRank : std::uint8_t {
    equal,     // the name is the pattern (the whole name matches)
    prefix,    // the name begins with it
    contains,  // the name holds it
    text,      // only the description's text does
};

// A compiled pattern. The compiled form is shared by every thread; each thread matches
// through a Matcher of its own.
class SearchPattern {
public:
    SearchPattern();
    ~SearchPattern();
    SearchPattern(const SearchPattern&) = delete;
    SearchPattern& operator=(const SearchPattern&) = delete;

    // False, with error() saying what is wrong (in the language of the run, CP866), for an
    // empty pattern, one longer than a description line holds, or a regular expression the
    // library refuses (its own message and the position).
    bool compile(const SearchOptions& options);
    bool valid() const { return code_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& text() const { return text_; }  // the pattern in CP866
    const SearchOptions& options() const { return options_; }
    // Fixed text: a match never holds a line end, so a whole block of lines can be searched
    // at once for the lines worth reading.
    bool literal() const { return !options_.regex; }

    class Matcher {
    public:
        explicit Matcher(const SearchPattern& pattern);
        ~Matcher();
        Matcher(const Matcher&) = delete;
        Matcher& operator=(const Matcher&) = delete;

        // The first match in subject[from, length): its start (and its length), or npos.
        std::size_t find(std::string_view subject, std::size_t from, std::size_t* length = nullptr);
        // Every match of a line, left to right (after an empty one the search goes on a
        // character later), appended to spans; how many.
        std::size_t findAll(std::string_view line, std::vector<MatchSpan>& spans);
        // How a keyword's name matches; false when it does not.
        bool rankName(std::string_view name, SearchRank& rank);

    private:
        int match(std::string_view subject, std::size_t from, std::uint32_t options);
        const SearchPattern& pattern_;
        void* data_;  // the library's match data
    };

private:
    bool fail(std::string message);

    SearchOptions options_;
    std::string text_;
    std::string error_;
    void* code_ = nullptr;          // the library's compiled pattern
    const unsigned char* tables_ = nullptr;  // its character tables: the system's letters and cases
};

// One line of a description that holds matches.
struct MatchedLine {
    std::uint32_t line = 0;  // in its source, from 1, as an editor counts them
    std::string text;        // CP866, as the description shows it (a piece of at most 255 characters)
    std::vector<MatchSpan> spans;
};

// A source that results come from.
struct SearchSource {
    std::string library;   // the library's file name
    std::string name;      // the source's file name, DOS form
    std::string hostPath;  // the same as the host names it
    bool utf8 = false;     // the source is UTF-8 text
    Specification spec{};  // its library's marking
};

struct SearchResult {
    const KeywordEntry* entry = nullptr;  // valid while the set's keywords stay as they are
    std::string keyword;
    std::shared_ptr<const SearchSource> source;
    std::uint32_t line = 0;  // of the declaration; 0 when the description could not be read
    SearchRank rank = SearchRank::text;
    std::uint32_t matches = 0;  // in the description's text
    std::vector<MatchedLine> lines;
    // False when the lines were counted but not kept (more than the search keeps in memory):
    // readResultLines reads them again.
    bool linesKept = true;
    std::size_t order = 0;       // in the index
    std::int32_t position = 0;   // of the declaration in the source
};

struct SearchOutcome {
    std::vector<SearchResult> results;    // ranked
    std::vector<std::string> unreadable;  // sources (DOS names) that could not be read
    std::string error;                    // the pattern's error: then nothing was searched
};

struct SearchLimits {
    // Bytes of matched lines kept in memory over all results; past them lines are counted only.
    std::size_t keptLineBytes = 4u << 20;
    // Lines kept of each result (the first ones), 0 for all; the others are counted only, and
    // the result's lines count as kept.
    std::uint32_t linesPerResult = 0;
    unsigned threads = 0;  // 0: one per processor
};

// Searches the descriptions of every keyword of the set: each source that changed since its
// scan is rescanned first, as for a lookup; then every source is read, all at once on a pool
// of threads, block by block. Results: the keywords whose name or description text matches,
// a name equal to the pattern first, then names beginning with it, names holding it, and
// then descriptions by the number of their matches (most first); ties in index order.
void searchDescriptions(LibrarySet& set, const SearchPattern& pattern, SearchOutcome& out,
                        const SearchLimits& limits = {});
// Over the links as they stand, without the rescan; false when a source changed since its
// scan (the outcome is then not to be used).
bool searchLoadedUnchanged(LibrarySet& set, const SearchPattern& pattern, SearchOutcome& out,
                           const SearchLimits& limits = {});
// The same without the rescan, over the links as they stand.
void searchLoaded(LibrarySet& set, const SearchPattern& pattern, SearchOutcome& out,
                  const SearchLimits& limits = {});
// The matched lines of a result whose lines were not kept, read again from its source; false
// when the source cannot be read.
bool readResultLines(const SearchPattern& pattern, SearchResult& result);
// The same for several at once, on a pool of threads.
void readResultLines(const SearchPattern& pattern, const std::vector<SearchResult*>& results);
