// The checks of a marked source: what would keep a description from being found or followed.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library.h"

struct Finding {
    enum Severity { error = 1, warning = 2 };
    long line;            // from 0
    long column;          // from 0, in bytes of the source's line
    Severity severity;
    std::string message;  // CP866
};

// text: the source's bytes, lines ending in LF or CR LF; the lines of a UTF-8 source
// (cp866::isUtf8Source) are checked in their CP866 form, as the scan takes them, those of any
// other as CP866. isKeyword tells whether a word is a keyword of the open libraries. Findings
// come in line order.
std::vector<Finding> checkSource(std::string_view text, const Specification& spec,
                                 const std::function<bool(const std::string&)>& isKeyword);

class LibrarySet;

// One source of a library as the check takes it.
struct CheckedSource {
    const Library& library;
    std::string name;      // as the library stores it (DOS form)
    std::string hostPath;  // empty when the name resolves to no file
    bool readable;         // its text could be read: the findings are those of that text
    std::vector<Finding> findings;
};

// Checks every source of every library of a loaded set, in order, references taken against
// every keyword of the set; each is handed to each in turn.
void checkLibraries(LibrarySet& set, const std::function<void(const CheckedSource&)>& each);
