// One model of a description line: its keyword marks, reference parts and stray marks, and
// the display columns of its characters, for the viewer, the scanner's checks and vxlsp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The characters that mark a line: the viewer's Char and RefChar.
struct MarkChars {
    char mark = '@';       // opens and closes a keyword mark
    char reference = '$';  // opens and closes a reference part
};

enum class MarkReading : std::uint8_t {
    // As the viewer shows the line: a reference part, from a reference character to the
    // next one or to the end of the line, is hidden with all it holds, mark characters
    // included; the mark characters outside such parts open and close marks in turn and are
    // hidden themselves.
    shown,
    // As the text stands (edit mode, and the marks the cursor moves between and looks up):
    // every character is shown and every mark character opens or closes a mark in turn. A
    // closed mark's target is named, its characters staying text of the spans after it.
    raw,
};

enum class SpanKind : std::uint8_t {
    text,      // characters shown: a mark's keyword when the span lies in a mark
    markChar,  // a mark's opening or closing character; hidden when the line is shown
    target,    // a reference part right after a mark's closing character; hidden
    hidden,    // a reference part anywhere else; hidden
};

inline constexpr std::size_t noIndex = static_cast<std::size_t>(-1);

struct MarkSpan {
    SpanKind kind;
    std::size_t from, to;         // [from, to) of the line
    std::size_t mark = noIndex;   // the mark it lies in or belongs to (into Markup::marks)
    // The shown reading only: the first character of the span that the viewer takes for a
    // mark where the text means none (a mark character without its pair or around nothing,
    // a reference character anywhere but right after a mark or around nothing, either one
    // inside the other's part).
    std::size_t stray = noIndex;
    bool lone = false;  // a mark or reference part opened here and never closed on the line
};

struct Mark {
    std::size_t open;   // its opening character
    std::size_t close;  // its closing character; the line's length when left open
    bool closed = false;
    // The mark holds the cursor from open up to reach: the first mark character after open
    // wherever it stands (close, but for one a reference part in the mark hides); noIndex
    // when none follows.
    std::size_t reach = noIndex;
    // The target: the text after a reference character right after close, up to the next
    // reference character or the end of the line. targetFrom is noIndex when there is none.
    std::size_t targetFrom = noIndex, targetTo = noIndex;

    bool hasTarget() const { return targetFrom != noIndex; }
};

// A line read into spans, which follow each other from index 0 to the line's end. Valid
// while the line it was read from is. Example, shown:
//   see @puts@$fputs$ and $x$
//   text "see ", markChar "@", text "puts", markChar "@", target "$fputs$" (the three of
//   mark 0: open 4, close 9, target "fputs"), text " and ", hidden "$x$" (stray at 22).
struct Markup {
    std::string_view line;
    MarkChars chars;
    MarkReading reading = MarkReading::shown;
    std::vector<MarkSpan> spans;
    std::vector<Mark> marks;

    // Whether the characters of the span are displayed.
    bool isShown(const MarkSpan& span) const {
        return span.kind == SpanKind::text || (span.kind == SpanKind::markChar && reading == MarkReading::raw);
    }
    // The span that holds index; null at or past the end of the line.
    const MarkSpan* spanAt(std::size_t index) const;
    // The reference part that hides index: the one that holds it or, for an index at or past
    // the end, the one left open at the end of the line. Null when none does.
    const MarkSpan* hiddenAt(std::size_t index) const;
    // The first stray character of the line (the shown reading), or noIndex.
    std::size_t firstStray() const;
    // The characters displayed, in order.
    std::string shownText() const;
    std::string_view keyword(const Mark& mark) const { return line.substr(mark.open + 1, mark.close - mark.open - 1); }
    std::string_view target(const Mark& mark) const {
        return line.substr(mark.targetFrom, mark.targetTo - mark.targetFrom);
    }
    // The display column of index: hidden characters take none, a tab at column c goes to
    // (c | tabMask) + 1, and past the end of the line each index is one column more.
    std::size_t columnOf(std::size_t index, unsigned tabMask) const;
    // The first index whose display column reaches column; past the end of the line each
    // missing column is one index more.
    std::size_t indexAtColumn(std::size_t column, unsigned tabMask) const;
};

// Reads line with chars into out, whose room is kept for the next line.
void parseMarkup(std::string_view line, MarkChars chars, MarkReading reading, Markup& out);
Markup parseMarkup(std::string_view line, MarkChars chars, MarkReading reading = MarkReading::shown);

// The typed search's test of a mark: how many characters of typed its keyword begins with
// (after the keyword's leading blanks and tabs), in either case in code page 866, and where
// the cursor goes for that match.
struct MarkMatch {
    std::size_t matched;
    std::size_t cursor;
};
MarkMatch matchMark(const Markup& markup, const Mark& mark, std::string_view typed);
// How many characters of typed text begins with, in either case.
std::size_t typedMatch(std::string_view text, std::string_view typed);
// Where the cursor goes for a match of matched characters of the keyword [from, end): after
// the matched part; on its last letter when the whole keyword matched, so that the mark
// stays the one pointed at.
std::size_t matchCursor(std::size_t from, std::size_t end, std::size_t matched);
