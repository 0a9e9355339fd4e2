// The one model of a description line: lines read into spans, with what each user takes from
// them (the viewer its spans, marks and columns; vxlsp the text shown, the marks and the lone
// ones; the scanner's check the first stray character), and the typed search's test of a mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/markup.h"
#include "platform/text/cp866.h"

namespace {

// The spans, '|' between them: text as it stands, a mark's opening and closing characters as
// [ and ], a target as {text} and a hidden part as (text), without the closer when left open.
std::string spansOf(const Markup& m) {
    std::string out;
    for (const MarkSpan& span : m.spans) {
        if (!out.empty()) out += '|';
        const std::string_view t = m.line.substr(span.from, span.to - span.from);
        switch (span.kind) {
        case SpanKind::text: out += t; break;
        case SpanKind::markChar: out += span.from == m.marks[span.mark].open ? '[' : ']'; break;
        case SpanKind::target:
        case SpanKind::hidden: {
            const bool target = span.kind == SpanKind::target;
            out += target ? '{' : '(';
            out += t.substr(1, t.size() - (span.lone ? 1 : 2));
            if (!span.lone) out += target ? '}' : ')';
            break;
        }
        }
    }
    return out;
}

// The marks, a blank between them: open-close, open- when left open, {target} when named,
// "reach r" when the cursor's end of the mark is not its closing character.
std::string marksOf(const Markup& m) {
    std::string out;
    for (const Mark& mark : m.marks) {
        if (!out.empty()) out += ' ';
        out += std::to_string(mark.open) + "-" + (mark.closed ? std::to_string(mark.close) : "");
        if (mark.hasTarget()) out += "{" + std::string(m.target(mark)) + "}";
        if (mark.reach != (mark.closed ? mark.close : noIndex))
            out += " reach " + (mark.reach == noIndex ? std::string("none") : std::to_string(mark.reach));
    }
    return out;
}

struct Row {
    const char* name;
    std::string line;
    MarkReading reading;
    std::string spans, marks, shown;
    std::size_t stray;                 // the scanner's report; noIndex for none
    std::vector<std::size_t> columns = {};  // of indexes 0 ... the length + 1, when given
    MarkChars chars = {};
};

constexpr MarkReading shown = MarkReading::shown, raw = MarkReading::raw;

TEST(Markup, LinesToSpans) {
    const std::vector<Row> rows = {
        {"a mark with its target, a hidden part after no mark", "see @puts@$fputs$ and $x$", shown,
         "see |[|puts|]|{fputs}| and |(x)", "4-9{fputs}", "see puts and ", 22},
        {"the same as the text stands: the target named, its characters text", "see @puts@$fputs$ and $x$", raw,
         "see |[|puts|]|$fputs$ and $x$", "4-9{fputs}", "see @puts@$fputs$ and $x$", noIndex},
        {"marks as meant", "@a@ b @c@$d$", shown, "[|a|]| b |[|c|]|{d}", "0-2 6-8{d}", "a b c", noIndex},
        {"a mark at the very start and end", "@a@", shown, "[|a|]", "0-2", "a", noIndex},
        {"an empty mark", "a @@ b", shown, "a |[|]| b", "2-3", "a  b", 2},
        {"an empty mark with a target", "@@$x$", shown, "[|]|{x}", "0-1{x}", "", 0},
        {"a mark character in a word, left open to the end", "mail me@host, $hidden$ $open", shown,
         "mail me|[|host, |(hidden)| |(open", "7-", "mail mehost,  ", 7},
        {"a reference character without its pair hides the rest", "x $t @a@", shown, "x |(t @a@", "", "x ", 2},
        {"a target left open", "@a@$b", shown, "[|a|]|{b", "0-2{b}", "a", 3},
        {"an empty target", "@a@$$", shown, "[|a|]|{}", "0-2{}", "a", 3},
        {"a mark character in a target", "@a@$b@c$", shown, "[|a|]|{b@c}", "0-2{b@c}", "a", 5},
        {"a reference part at the start", "$r$@b@", shown, "(r)|[|b|]", "3-5", "b", 0},
        {"a reference part in a mark", "@a$x$b@", shown, "[|a|(x)|b|]", "0-6", "ab", 2},
        {"a reference part in a mark hides a mark character", "@a$x@y$b@", shown, "[|a|(x@y)|b|]",
         "0-8 reach 4", "ab", 2},
        {"the same as the text stands", "@a$x@y$b@", raw, "[|a$x|]|y$b|[", "0-4 8-", "@a$x@y$b@", noIndex},
        {"a mark left open over a part hiding a mark character", "@a$x@y$b", shown, "[|a|(x@y)|b",
         "0- reach 4", "ab", 2},
        {"a mark left open with no mark character after it", "@a$x$b", shown, "[|a|(x)|b", "0-", "ab", 0},
        {"a mark right after a target", "@a@$r$@b@", shown, "[|a|]|{r}|[|b|]", "0-2{r} 6-8", "ab", noIndex},
        {"tabs in the text and in a mark, marks taking no column", "ab\t@c\td@", shown, "ab\t|[|c\td|]", "3-7",
         "ab\tc\td", noIndex, {0, 1, 2, 8, 8, 9, 16, 17, 17, 18}},
        {"the same as the text stands, every character a column", "ab\t@c\td@", raw, "ab\t|[|c\td|]", "3-7",
         "ab\t@c\td@", noIndex, {0, 1, 2, 8, 9, 10, 16, 17, 18, 19}},
        {"a hidden part takes no column, nor does the rest of a line it ends", "a$bc$d$ef", shown, "a|(bc)|d|(ef",
         "", "ad", 1, {0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3}},
        {"other mark characters", "x #y# @z@~t~", shown, "x |[|y|]| @z@|(t)", "2-4", "x y @z@", 9,
         {}, MarkChars{'#', '~'}},
        {"a UTF-8 source's own bytes", "чай @Ёлка@$ёлка$", shown, "чай |[|Ёлка|]|{ёлка}",
         "7-16{ёлка}", "чай Ёлка", noIndex},
        {"the same line in its CP866 form", "чай @Ёлка@$ёлка$"_866, shown,
         "чай |[|Ёлка|]|{ёлка}"_866, std::string("4-9{") + "ёлка"_866 + "}", "чай Ёлка"_866, noIndex},
        {"an empty line", "", shown, "", "", "", noIndex, {0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Markup m = parseMarkup(r.line, r.chars, r.reading);
        EXPECT_EQ(spansOf(m), r.spans);
        EXPECT_EQ(marksOf(m), r.marks);
        EXPECT_EQ(m.shownText(), r.shown);
        EXPECT_EQ(m.firstStray(), r.stray);
        std::vector<std::size_t> columns;
        for (std::size_t i = 0; !r.columns.empty() && i <= r.line.size() + 1; ++i) {
            columns.push_back(m.columnOf(i, 7));
            // The way back reaches the first index of each column.
            const std::size_t back = m.indexAtColumn(columns.back(), 7);
            EXPECT_LE(back, i);
            EXPECT_EQ(m.columnOf(back, 7), columns.back());
        }
        EXPECT_EQ(columns, r.columns);
    }
}

TEST(Markup, TypedSearchOfAMark) {
    struct Case {
        std::string line, typed;
        std::size_t matched, cursor;
    };
    const std::vector<Case> cases = {
        {" @STRCAT@", "str", 3, 5},      // the cursor after the matched part
        {" @strlen@", "STRLEN", 6, 7},   // the whole keyword: on its last letter, inside the mark
        {" @strlen@", "strx", 3, 5},     // as far as it goes
        {" @  spaced@", "spa", 3, 7},    // the keyword's blanks skipped
        {std::string(" @") + "ПРИВЕТ"_866 + "@", "при"_866, 3, 5},
        {" @MOV@", "", 0, 2},            // nothing typed: the keyword's start
        {" @@", "a", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " / " + c.typed);
        const Markup m = parseMarkup(c.line, MarkChars{}, MarkReading::raw);
        ASSERT_EQ(m.marks.size(), 1u);
        const MarkMatch match = matchMark(m, m.marks[0], c.typed);
        EXPECT_EQ(match.matched, c.matched);
        EXPECT_EQ(match.cursor, c.cursor);
    }
}

}  // namespace
