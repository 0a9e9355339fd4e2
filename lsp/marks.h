// Keyword marks in description text: @word@ with an optional $target$ after it, as the
// viewer reads them (engine/markup).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/markup.h"

// The viewer's default marking characters.
inline constexpr char markChar = MarkChars{}.mark;
inline constexpr char refChar = MarkChars{}.reference;

struct MarkedLine {
    struct Reference {
        std::size_t at;    // index of the opening mark
        std::string word;  // the target when one follows, else the marked keyword
    };
    std::string shown;                 // the line as the viewer shows it: marks and targets hidden
    std::vector<Reference> references;
    std::vector<std::size_t> loneMarks;  // a mark or target opened and never closed on the line
};

// Example: "see @puts@$fputs$ and @gets@" shows "see puts and gets" and refers to fputs
// (at 4) and gets (at 22).
MarkedLine parseMarks(std::string_view line, char mark = markChar, char ref = refChar);
