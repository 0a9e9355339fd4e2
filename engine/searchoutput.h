// The results of a full-text search as a command line prints them: a line per matching line,
// the keywords alone, or JSON; and the status of the run. Bytes only: the program that
// calls it decides where they go.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/search.h"

struct GrepFormat {
    bool keywordsOnly = false;  // one keyword a line, each once (for pickers)
    bool json = false;          // one JSON object a line per result
    bool jsonDocument = false;  // with json: those lines the array "results" of one document
    // Text for a terminal: control characters as their PC glyphs. Otherwise the characters
    // as they are.
    bool terminal = false;
    bool colour = false;        // the keyword and the matches coloured
    bool utf8 = true;           // texts in UTF-8; otherwise CP866 bytes as the sources hold them
    const char* lineEnd = "\n";
    // The name a file goes by, from its DOS name: a source in the lines, the messages and
    // JSON, a library in JSON. Unset: a source's host path in the lines and JSON (its DOS
    // name in CP866 text and in the messages), the library's DOS name.
    std::function<std::string(const std::string& dosName)> shownName;
};

// Takes bytes to write.
using ByteWriter = std::function<void(std::string_view)>;

// Statuses of a search run.
inline constexpr int grepFound = 0;
inline constexpr int grepNothing = 1;
inline constexpr int grepError = 2;

// Writes outcome to out as format says: by default "keyword  source:line: text" for every
// matching line (a keyword whose name alone matches: its declaration's line, no text); a
// line on err for the pattern's error (then nothing else) and for each source that could not
// be read. Lines the search did not keep are read again here, one result at a time. Returns
// grepFound, grepNothing, or grepError (a bad pattern, or sources unreadable and nothing found).
int writeGrepOutput(SearchOutcome& outcome, const SearchPattern& pattern, const GrepFormat& format,
                    const ByteWriter& out, const ByteWriter& err);
