// Reading a description line into spans, and what the users of a line ask of them.
#include "engine/markup.h"

#include <algorithm>

#include "common/charset.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Reads the line as the viewer shows it, one span at a time.
class ShownReader {
public:
    // The line and characters are copied out of out, so parseMarkup must set both before the
    // reader is built.
    explicit ShownReader(Markup& out) : out_(out), line_(out.line), chars_(out.chars) {}

    void read() {
        // Each branch returns the index just past what it consumed, at least one character, so the
        // loop ends and the spans leave no gap. The reference test comes first, so a reference
        // part swallows the mark characters inside it.
        for (std::size_t i = 0; i < line_.size();) {
            const char c = line_[i];
            if (c == chars_.reference) i = part(i);
            else if (c == chars_.mark) i = markChar(i);
            else i = text(i);
        }
    }

private:
    std::size_t text(std::size_t i) {
        std::size_t end = i;
        while (end < line_.size() && line_[end] != chars_.mark && line_[end] != chars_.reference) ++end;
        out_.spans.push_back({SpanKind::text, i, end, open_});
        return end;
    }

    std::size_t markChar(std::size_t i) {
        // The closing place is unknown here, so close starts as the line's length, which stands if
        // no partner is found.
        if (open_ == noIndex) {
            open_ = out_.marks.size();
            out_.marks.push_back({i, line_.size()});
            out_.spans.push_back({SpanKind::markChar, i, i + 1, open_});
            return i + 1;
        }
        Mark& mark = out_.marks[open_];
        mark.close = i;
        mark.closed = true;
        // A reach already set by part() is kept: it lies earlier than this closing character.
        if (mark.reach == noIndex) mark.reach = i;
        out_.spans.push_back({SpanKind::markChar, i, i + 1, open_});
        justClosed_ = open_;
        open_ = noIndex;
        return i + 1;
    }

    // A reference part from i: a target right after a mark's closing character, else hidden.
    std::size_t part(std::size_t i) {
        const std::size_t close = line_.find(chars_.reference, i + 1);
        const std::size_t end = close == npos ? line_.size() : close + 1;
        // justClosed_ outlives its mark, so the adjacency test decides. In "@a@$b$$c$" the part at
        // 3 follows the close at 2 and is the target; the part at 6 is hidden.
        const bool target = justClosed_ != noIndex && out_.marks[justClosed_].close + 1 == i;
        MarkSpan span{target ? SpanKind::target : SpanKind::hidden, i, end, target ? justClosed_ : open_};
        span.lone = close == npos;
        if (target) {
            Mark& mark = out_.marks[justClosed_];
            mark.targetFrom = i + 1;
            mark.targetTo = close == npos ? line_.size() : close;
        } else if (open_ != noIndex && out_.marks[open_].reach == noIndex) {
            // A mark character hidden in the mark is the end of the mark for the cursor.
            const std::size_t m = line_.substr(0, end).find(chars_.mark, i + 1);
            // In "@a$b@c$d@" the part from 2 to 6 hides the mark character at 4, so reach becomes
            // 4 while the mark closes at 8.
            if (m != npos) out_.marks[open_].reach = m;
        }
        out_.spans.push_back(span);
        return end;
    }

    Markup& out_;
    std::string_view line_;
    MarkChars chars_;
    std::size_t open_ = noIndex;        // the mark that is open
    std::size_t justClosed_ = noIndex;  // the mark closed last
};

void readRaw(Markup& out) {
    const std::string_view line = out.line;
    std::size_t open = noIndex;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != out.chars.mark) {
            // With no further mark character find gives npos, which min turns into the line's
            // length.
            const std::size_t end = std::min(line.find(out.chars.mark, i), line.size());
            out.spans.push_back({SpanKind::text, i, end, open});
            i = end;
            continue;
        }
        if (open == noIndex) {
            open = out.marks.size();
            out.marks.push_back({i, line.size()});
        } else {
            Mark& mark = out.marks[open];
            mark.close = mark.reach = i;
            mark.closed = true;
            if (i + 1 < line.size() && line[i + 1] == out.chars.reference) {
                // Only the bounds are recorded; i still advances by one, so the target is read
                // again as text and a mark character in it opens a new mark. For "@a@$" both
                // bounds are 4, an empty target.
                mark.targetFrom = i + 2;
                mark.targetTo = std::min(line.find(out.chars.reference, i + 2), line.size());
            }
        }
        out.spans.push_back({SpanKind::markChar, i, i + 1, open});
        // Cleared only after the push, so that the closing character's span still carries its
        // mark.
        if (out.marks[open].closed) open = noIndex;
        ++i;
    }
}

// The stray character of a span once the whole line has been read.
std::size_t strayOf(const Markup& m, const MarkSpan& span) {
    // Needs the finished marks, as close, reach and the target bounds are filled in after a mark's
    // opening span is pushed.
    switch (span.kind) {
    case SpanKind::text: return noIndex;
    case SpanKind::hidden: return span.from;
    case SpanKind::markChar: {
        const Mark& mark = m.marks[span.mark];
        // Only the opening character answers for the mark, so a stray pair such as "@@" is
        // reported once, at its first character.
        if (span.from != mark.open) return noIndex;
        // Left open with no mark character after it, or around nothing.
        const bool stray = mark.reach == noIndex || (mark.closed && mark.close == mark.open + 1);
        return stray ? span.from : noIndex;
    }
    case SpanKind::target: {
        const Mark& mark = m.marks[span.mark];
        if (span.lone || mark.targetTo == mark.targetFrom) return span.from;
        // In "@a@$b@c$" the target starts at 4 and holds the mark character at offset 1, so the
        // stray is at 5.
        const std::size_t at = m.target(mark).find(m.chars.mark);
        return at == npos ? noIndex : mark.targetFrom + at;
    }
    }
    return noIndex;
}

}  // namespace

void parseMarkup(std::string_view line, MarkChars chars, MarkReading reading, Markup& out) {
    out.line = line;
    out.chars = chars;
    out.reading = reading;
    out.spans.clear();
    out.marks.clear();
    if (reading == MarkReading::raw) readRaw(out);
    else ShownReader(out).read();
    // A second pass, because whether a mark closes is known only once the line has been read. The
    // raw reading leaves stray at noIndex.
    for (MarkSpan& span : out.spans) {
        if (span.kind == SpanKind::markChar) span.lone = !out.marks[span.mark].closed;
        if (reading == MarkReading::shown) span.stray = strayOf(out, span);
    }
}

Markup parseMarkup(std::string_view line, MarkChars chars, MarkReading reading) {
    Markup out;
    parseMarkup(line, chars, reading, out);
    return out;
}

const MarkSpan* Markup::spanAt(std::size_t index) const {
    if (index >= line.size()) return nullptr;
    // Finds the first span starting after index; the one before it holds index. The spans cover
    // the line from 0, so there is always one before.
    const auto at = std::upper_bound(spans.begin(), spans.end(), index,
                                     [](std::size_t i, const MarkSpan& s) { return i < s.from; });
    return &*(at - 1);
}

const MarkSpan* Markup::hiddenAt(std::size_t index) const {
    const MarkSpan* span = spanAt(index);
    if (!span && !spans.empty() && spans.back().lone) span = &spans.back();
    // The kind test also turns away a lone mark character that ends the line. A raw reading has
    // neither kind, so the result is then null.
    return span && (span->kind == SpanKind::target || span->kind == SpanKind::hidden) ? span : nullptr;
}

std::size_t Markup::firstStray() const {
    for (const MarkSpan& span : spans)
        if (span.stray != noIndex) return span.stray;
    return noIndex;
}

std::string Markup::shownText() const {
    std::string out;
    for (const MarkSpan& span : spans)
        if (isShown(span)) out.append(line.substr(span.from, span.to - span.from));
    return out;
}

namespace {

std::size_t nextColumn(std::size_t column, char c, unsigned tabMask) {
    // With tabMask 7 a tab at column 3 leads to 8, and one at column 8 to 16. Even stops need a
    // mask one below a power of two.
    return c == '\t' ? (column | tabMask) + 1 : column + 1;
}

}  // namespace

std::size_t Markup::columnOf(std::size_t index, unsigned tabMask) const {
    std::size_t column = 0;
    for (const MarkSpan& span : spans) {
        // An index inside a hidden span gets the column at which the next shown character stands.
        if (span.from >= index) break;
        if (!isShown(span)) continue;
        for (std::size_t i = span.from; i < span.to && i < index; ++i) column = nextColumn(column, line[i], tabMask);
    }
    return index > line.size() ? column + (index - line.size()) : column;
}

std::size_t Markup::indexAtColumn(std::size_t column, unsigned tabMask) const {
    std::size_t c = 0, i = 0;
    for (const MarkSpan& span : spans) {
        if (c >= column) break;
        if (isShown(span)) {
            // A tab can overshoot: in "<tab>x" with tabMask 7, column 3 gives index 1, whose
            // column is 8.
            for (i = span.from; i < span.to && c < column; ++i) c = nextColumn(c, line[i], tabMask);
            if (c >= column) break;
        }
        // Steps over a hidden span, so that the next shown span or the count past the end starts
        // from the right index.
        i = span.to;
    }
    return c < column ? i + (column - c) : i;
}

MarkMatch matchMark(const Markup& markup, const Mark& mark, std::string_view typed) {
    // An open mark's close is the line's length, so the blanks are skipped within the line. For "@
    // puts@" and typed "pu" p is 2, matched 2 and the cursor 4.
    std::size_t p = mark.open + 1;
    while (p < mark.close && (markup.line[p] == ' ' || markup.line[p] == '\t')) ++p;
    const std::size_t matched = typedMatch(markup.line.substr(p, mark.close - p), typed);
    return {matched, matchCursor(p, mark.close, matched)};
}

std::size_t typedMatch(std::string_view text, std::string_view typed) {
    std::size_t m = 0;
    while (m < typed.size() && m < text.size() && toUpper866(text[m]) == toUpper866(typed[m])) ++m;
    return m;
}

std::size_t matchCursor(std::size_t from, std::size_t end, std::size_t matched) {
    // With from 1 and end 5, two matched give 3 and all four give 4, not the closing character at
    // 5. Testing matched first keeps an empty keyword's cursor from falling before from.
    return matched > 0 && from + matched >= end ? end - 1 : from + matched;
}
