// A word looked up as vxbuild's lookup looks it up, its description printed for people or as
// JSON, and the nearest keywords to a word that is none.
#pragma once
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class VxRun;
class KeywordEntry;

// Where a keyword is declared, and its description.
struct Description {
    std::string keyword;     // CP866
    std::string library;     // as shown
    std::string source;      // as shown
    std::string sourcePath;  // absolute host path
    std::string sourceDos;   // as the library stores it
    long line = 0;           // of the declaration, from 1
    long column = 0;         // of the keyword on it, in bytes from 1
    std::vector<std::string> lines;        // CP866
    std::vector<std::string> sourceForms;  // per line: the source's own UTF-8 bytes, or empty
};

// The places of keywords in their sources: for many keywords (several), each source read
// once and kept; for one, only the bytes before it and its line.
class SourceTexts {
public:
    explicit SourceTexts(bool several) : several_(several) {}
    // The line of a byte offset of the file (from 1), and the column of keyword (CP866) on
    // that line after the open character (bytes from 1; 1 when it is not found there).
    void place(const std::string& hostPath, long position, const std::string& keyword, char open, long& line,
               long& column);

private:
    struct Text {
        std::string bytes;
        std::vector<long> lineStarts;
    };
    bool several_;
    std::map<std::string, Text> texts_;
};

enum class Lookup { found, missing, failed };

// Looks word (CP866) up in the loaded set: a changed source is rescanned first, as the
// lookup of vxbuild does. failed: the description could not be read (said).
Lookup describe(VxRun& run, const std::string& word, Description& out);
// Where entry is declared, without its description; false when its source is not listed.
bool declaration(VxRun& run, const KeywordEntry& entry, Description& out, SourceTexts& texts);

// Says on standard error that word (CP866) is no keyword, with the nearest keywords; the
// run's status becomes 1. Returns those keywords (CP866).
std::vector<std::string> sayNotFound(VxRun& run, const std::string& word);

// A description line in UTF-8 as vx shows it: the source's own bytes for a UTF-8 source, its
// references coloured when the run colours.
std::string shownLine(VxRun& run, const std::string& line, const std::string& sourceForm);
// The heading of a description: "KEYWORD (SOURCE:LINE)".
std::string heading(VxRun& run, const Description& d);
// Heading and lines, for people.
void printDescription(VxRun& run, const Description& d);
// keyword, library, source, line, column, description (lines) and references.
nlohmann::json descriptionJson(VxRun& run, const Description& d);
// The document of a run's JSON output, written whole.
void printJson(VxRun& run, const nlohmann::json& document);

// A word typed on the command line (UTF-8, or CP866 already) as the libraries hold it.
std::string typedWord(const std::string& argument);
