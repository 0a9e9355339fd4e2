// The help pane: drawing of keyword marks, cursor settling, mark search and the prompt line.
#include "viewer/helppane.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/charset.h"
#include "platform/terminal/video.h"
#include "tui/lineedit.h"
#include "tui/window.h"
#include "viewer/settings.h"

namespace {

std::string_view textOf(const LineRecord& line) { return {line.chars(), line.length}; }

int copyWord(char* word, const char* from, std::size_t n) {
    n = std::min<std::size_t>(n, HelpPane::wordSize - 1);
    std::memcpy(word, from, n);
    word[n] = 0;
    return static_cast<unsigned char>(word[0]);
}

}  // namespace

HelpPane::HelpPane(const ViewerSettings& settings, Window* w, LineEditor* e, int indent,
                   std::uint32_t cap, std::uint32_t gr)
    : TextPane(settings.text, w, e, indent, cap, gr), settings_(settings) {}

Markup HelpPane::readLine(const LineRecord& line, MarkReading reading) const {
    return parseMarkup(textOf(line), settings_.markChars(), reading);
}

HelpPane::~HelpPane() = default;

MarkReading HelpPane::reading() const { return viewMode() ? MarkReading::shown : MarkReading::raw; }

namespace {

// Whether an index lies in one of the matches, asked index by index in order.
class MatchWalk {
public:
    explicit MatchWalk(const std::vector<MatchSpan>& matches) : matches_(matches) {}
    bool operator()(std::size_t i) {
        while (next_ < matches_.size() && matches_[next_].from + matches_[next_].length <= i) ++next_;
        return next_ < matches_.size() && matches_[next_].from <= i;
    }

private:
    const std::vector<MatchSpan>& matches_;
    std::size_t next_ = 0;
};

}  // namespace

void HelpPane::drawLine(std::uint32_t n, const LineRecord& line) {
    Window& w = *window();
    const std::uint8_t normal = w.normalAttr, hilite = w.hiliteAttr;
    const Markup markup = readLine(line, reading());
    const std::uint32_t len = line.length, col = text().col(), hscroll = this->hscroll();
    const bool current = n == text().lineNo();
    const int row = w.outputRow, start = w.outputColumn, room = width() - start;
    // The matches of the search over the line as it stands, marks included.
    std::vector<MatchSpan> matches;
    if (matcher_) matcher_->findAll(textOf(line), matches);
    MatchWalk inMatch(matches);

    std::uint32_t c = 0;
    int written = 0;
    // The characters of a UTF-8 source where CP866 has no form for them.
    std::u32string own;
    shownCharacters(line, own);
    // Cells are stored directly so that control bytes in a text show as their glyphs; color
    // is a mark's, 0 outside marks.
    auto emit = [&](std::size_t i, unsigned char ch, std::uint8_t color) {
        if (c >= hscroll) {
            const auto at = static_cast<std::uint32_t>(i);
            std::uint8_t a = text().inBlock(n, at, len) ? (color ? hilite & ~normal : hilite)
                             : inMatch(i)                ? highlightAttr_
                             : color                     ? color
                                                         : normal;
            const char32_t shown = i < own.size() && ch == static_cast<unsigned char>(line.chars()[i]) ? own[i] : 0;
            putCell(w.top + row, w.left + start + written, Cell(a, ch, shown));
            ++written;
        }
        ++c;
    };
    for (const MarkSpan& span : markup.spans) {
        if (written >= room) break;
        if (!markup.isShown(span)) continue;
        std::uint8_t color = 0;
        if (span.mark != noIndex) {
            const Mark& mark = markup.marks[span.mark];
            const bool atCursor = current && mark.reach != noIndex && col >= mark.open && col < mark.reach;
            color = atCursor ? settings_.hiAttr() : settings_.markAttr();
        }
        for (std::size_t i = span.from; i < span.to && written < room; ++i) {
            const auto ch = static_cast<unsigned char>(markup.line[i]);
            if (ch != '\t' || span.kind == SpanKind::markChar) {
                emit(i, ch, color);
                continue;
            }
            const std::uint32_t stop = c | settings_.text.tabMask;
            while (c <= stop && written < room) emit(i, ' ', color);
        }
    }
    w.setPos(row, start + written);
    // The line break of a block that goes on to the next line shows highlighted.
    w.currentAttr = text().inBlock(n, len, len) ? hilite : normal;
    if (written < room) w.clearLine(0);
    w.useNormal();
}

std::uint32_t HelpPane::displayColumn(const LineRecord& line, std::uint32_t index) const {
    return static_cast<std::uint32_t>(readLine(line, reading()).columnOf(index, settings_.text.tabMask));
}

std::uint32_t HelpPane::columnFromDisplay(const LineRecord& line, std::uint32_t column) const {
    if (editMode()) return std::min(column, maxLineLength);
    const std::size_t index = readLine(line, MarkReading::shown).indexAtColumn(column, settings_.text.tabMask);
    return static_cast<std::uint32_t>(std::min<std::size_t>(index, maxLineLength));
}

std::uint32_t HelpPane::settleCursor(const LineRecord& line, std::uint32_t index,
                                     int direction) const {
    if (editMode()) return index;
    const Markup markup = readLine(line, MarkReading::shown);
    const std::size_t len = line.length;
    bool right = direction >= 0;
    std::size_t p = index;
    // Out of a reference part in the direction of travel; one that opens the line is left to
    // the right, there being nothing before it.
    auto across = [&](const MarkSpan& part) {
        if (!right && part.from == 0) right = true;
        p = right ? part.to : part.from - 1;
    };
    for (;;) {
        const std::size_t before = p;
        if (const MarkSpan* part = markup.hiddenAt(p); part && p > part->from) across(*part);
        // On a mark character, but for one that opens the line: one step more.
        if (p > 0 && p < len && markup.spanAt(p)->kind == SpanKind::markChar) p = right ? p + 1 : p - 1;
        // On the reference character that opens a part: across it.
        if (const MarkSpan* part = markup.hiddenAt(p); part && p == part->from) across(*part);
        if (p == before) break;
    }
    return static_cast<std::uint32_t>(p);
}

int HelpPane::plainWordAtCursor(char* word) {
    const char* s = text().lineBuf().chars();
    const std::uint32_t len = text().lineBuf().length, c = text().col();
    if (c >= len) return copyWord(word, s, 0);
    if (settings_.text.isDelimiter(s[c])) return copyWord(word, s + c, 1);
    std::uint32_t from = c, to = c;
    while (from > 0 && !settings_.text.isDelimiter(s[from - 1])) --from;
    while (to < len && !settings_.text.isDelimiter(s[to])) ++to;
    return copyWord(word, s + from, to - from);
}

int HelpPane::wordAtCursor(char* word) {
    const Markup markup = readLine(text().lineBuf(), MarkReading::raw);
    const std::uint32_t c = text().col();
    // The first mark from the cursor's left whose closing character is not left of it.
    for (const Mark& mark : markup.marks) {
        if (mark.open > c) break;
        if (mark.close < c) continue;
        const std::string_view w = mark.hasTarget() ? markup.target(mark) : markup.keyword(mark);
        return copyWord(word, w.data(), w.size());
    }
    return plainWordAtCursor(word);
}

namespace {

// The cursor position of a found mark, and its index within a line being scanned.
struct MarkAt {
    std::uint32_t line, index;
};
using MarkIndex = std::optional<std::uint32_t>;

// Visits the text's lines from the current one on, forward (+1) or backward (-1), until
// visit(lineNo, line, first) gives an index in that line. Goes round past the end (the start,
// moving up) only while fewer lines than the text holds have been finished.
template <class Visit>
std::optional<MarkAt> scanLines(const TextBuffer& text, int dir, Visit visit) {
    if (text.lines().empty()) return std::nullopt;
    std::uint32_t n = text.lineNo(), finished = 0;
    for (bool first = true;; first = false) {
        if (const MarkIndex index = visit(n, text.lineAt(n), first))
            return MarkAt{n, *index};
        if (++finished > text.lineCount()) return std::nullopt;
        if (dir > 0 ? n == text.lineCount() : n == 1) {
            if (finished >= text.lineCount()) return std::nullopt;
            n = dir > 0 ? 1 : text.lineCount();
        } else {
            n = dir > 0 ? n + 1 : n - 1;
        }
    }
}

// The typed search in line n, read raw: the index of the first mark whose keyword begins with
// the want characters of text; else none, a partial match longer than best kept in best and
// bestAt.
MarkIndex matchMarks(std::uint32_t n, const Markup& markup, const char* text, std::uint32_t want,
                     std::uint32_t& best, MarkAt& bestAt) {
    for (const Mark& mark : markup.marks) {
        const MarkMatch match = matchMark(markup, mark, std::string_view(text, want));
        const auto at = static_cast<std::uint32_t>(match.cursor);
        if (match.matched == want) return at;
        if (match.matched > best) {
            best = static_cast<std::uint32_t>(match.matched);
            bestAt = MarkAt{n, at};
        }
    }
    return std::nullopt;
}

}  // namespace

bool HelpPane::cursorOnMark() {
    const std::uint32_t c = text().col();
    for (const Mark& mark : readLine(text().lineBuf(), MarkReading::raw).marks) {
        if (mark.open > c) break;
        if (mark.close >= c) return true;
    }
    return false;
}

bool HelpPane::toFirstMark() {
    const Markup markup = readLine(text().lineBuf(), MarkReading::raw);
    if (markup.marks.empty()) return false;
    gotoPos(text().lineNo(), static_cast<std::uint32_t>(markup.marks.front().open + 1));
    return true;
}

void HelpPane::nextMark() {
    const std::uint32_t c = text().col();
    const std::optional<MarkAt> found =
        scanLines(text(), +1, [&](std::uint32_t, const LineRecord& line, bool first) -> MarkIndex {
            // A mark that holds the cursor counts as entered already.
            const std::uint32_t from = first ? std::min(c + 1, line.length) : 0;
            for (const Mark& mark : readLine(line, MarkReading::raw).marks)
                if (mark.open >= from) return static_cast<std::uint32_t>(mark.open + 1);
            return std::nullopt;
        });
    if (found) gotoPos(found->line, found->index);
}

void HelpPane::previousMark() {
    const std::uint32_t c = text().col();
    const std::optional<MarkAt> found =
        scanLines(text(), -1, [&](std::uint32_t, const LineRecord& line, bool first) -> MarkIndex {
            // On the cursor's line only marks before the one that holds the cursor count.
            const Markup markup = readLine(line, MarkReading::raw);
            std::size_t limit = noIndex;
            if (first) {
                limit = c;
                for (const Mark& mark : markup.marks) {
                    if (mark.open > c) break;
                    if (mark.close >= c) {
                        limit = mark.open;
                        break;
                    }
                }
            }
            MarkIndex last;
            for (const Mark& mark : markup.marks) {
                if (mark.open >= limit) break;
                last = static_cast<std::uint32_t>(mark.open + 1);
            }
            return last;
        });
    if (found) gotoPos(found->line, found->index);
}

void HelpPane::searchMark(const char* text) {
    const std::uint32_t want = static_cast<std::uint32_t>(std::strlen(text));
    std::uint32_t best = 0;
    MarkAt bestAt{0, 0};
    auto visit = [&](std::uint32_t n, const LineRecord& line) {
        return matchMarks(n, readLine(line, MarkReading::raw), text, want, best, bestAt);
    };
    const TextBuffer& t = this->text();
    const MarkQuery query{settings_.markByte(), text, want};
    // Lines first ... last in order; a run of a source's lines (the current line is never
    // among them) is searched by the source when it can tell the outcome without its lines.
    auto scan = [&](std::uint32_t first, std::uint32_t last) -> std::optional<MarkAt> {
        for (std::uint32_t n = first; n <= last;) {
            const std::optional<SourceRun> run = n != t.lineNo() ? t.lines().runAt(n - 1) : std::nullopt;
            if (!run) {
                if (const MarkIndex index = visit(n, t.lineAt(n))) return MarkAt{n, *index};
                ++n;
                continue;
            }
            const std::uint32_t upTo = std::min(last, run->start + run->count - 1);
            const std::uint32_t from = run->first + (n - run->start);
            std::optional<MarkHit> hit;
            if (run->source->searchMarks(query, from, from + (upTo - n + 1), best, hit)) {
                if (hit) {
                    const MarkAt at{run->start + (hit->line - run->first), hit->index};
                    if (hit->matched == want) return at;
                    best = hit->matched;
                    bestAt = at;
                }
            } else {
                for (std::uint32_t k = n; k <= upTo; ++k)
                    if (const MarkIndex index = visit(k, t.lineAt(k))) return MarkAt{k, *index};
            }
            n = upTo + 1;
        }
        return std::nullopt;
    };
    // From the start of the current line to the end of the text, then from the first line.
    std::optional<MarkAt> found;
    if (!t.lines().empty()) {
        found = scan(t.lineNo(), t.lineNo());
        if (!found) found = scan(t.lineNo() + 1, t.lineCount());
        if (!found) found = scan(1, t.lineNo() - 1);
    }
    if (!found && best > 0) found = bestAt;
    if (found) gotoPos(found->line, found->index);
}

void HelpPane::redrawPrompt() {
    const std::string text = promptText;
    showPrompt(text.c_str());
}

void HelpPane::showPrompt(const char* text) {
    promptText = text ? text : "";
    Window& w = *window();
    const std::uint8_t saved = w.normalAttr;
    w.setColor(settings_.hiAttr());
    const int row = lastRow() + 1, width = this->width(), n = std::max(0, width - 14);
    const std::uint32_t have = text ? static_cast<std::uint32_t>(std::strlen(text)) : 0;
    auto put = [&](int column, char ch) {
        if (column < width)
            putCell(w.top + row, w.left + column, Cell(w.currentAttr, static_cast<unsigned char>(ch)));
    };
    put(12, '[');
    for (int i = 0; i < n; ++i) put(13 + i, static_cast<std::uint32_t>(i) < have ? text[i] : ' ');
    put(13 + n, ']');
    w.setColor(saved);
    w.setPos(row, std::min(14 + n, static_cast<int>(width)));
}

void HelpPane::setHighlight(const SearchPattern* pattern, std::uint8_t attribute) {
    if (pattern == highlight_ && attribute == highlightAttr_) return;
    matcher_.reset();
    highlight_ = pattern && pattern->valid() ? pattern : nullptr;
    highlightAttr_ = attribute;
    if (highlight_) matcher_ = std::make_unique<SearchPattern::Matcher>(*highlight_);
    invalidate();
}

bool HelpPane::gotoMatch(int direction) {
    if (!matcher_) return false;
    const TextBuffer& t = text();
    const std::uint32_t c = t.col();
    std::vector<MatchSpan> spans;
    const std::optional<MarkAt> found =
        scanLines(t, direction, [&](std::uint32_t, const LineRecord& line, bool first) -> MarkIndex {
            spans.clear();
            matcher_->findAll(textOf(line), spans);
            MarkIndex at;
            for (const MatchSpan& s : spans) {
                // On the cursor's line only matches after (before) the cursor count.
                if (direction > 0 && (!first || s.from > c)) return s.from;
                if (direction < 0 && (!first || s.from < c)) at = s.from;
            }
            return at;
        });
    // Round the end: the cursor's own line from its other side.
    std::optional<MarkAt> target = found;
    if (!target) {
        spans.clear();
        matcher_->findAll(textOf(t.lineAt(t.lineNo())), spans);
        if (spans.empty()) return false;
        target = MarkAt{t.lineNo(), direction > 0 ? spans.front().from : spans.back().from};
    }
    gotoPos(target->line, target->index);
    return true;
}
