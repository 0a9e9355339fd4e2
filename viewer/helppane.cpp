// The help pane: drawing of keyword marks, cursor settling, mark search and the prompt line.
#include "viewer/helppane.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/charset.h"
#include "tui/lineedit.h"
#include "tui/video.h"
#include "tui/window.h"
#include "viewer/settings.h"

namespace {

// Index of the first byte c in s[from, len), or len.
std::uint32_t findByte(const char* s, std::uint32_t from, std::uint32_t len, unsigned char c) {
    if (from >= len) return len;
    const void* q = std::memchr(s + from, c, len - from);
    return q ? static_cast<std::uint32_t>(static_cast<const char*>(q) - s) : len;
}

std::uint32_t countByte(const char* s, std::uint32_t len, unsigned char c) {
    return static_cast<std::uint32_t>(std::count(s, s + len, static_cast<char>(c)));
}

// Calls f(opening, closing) for each mark of a line in order until f returns true; closing
// is the line's length for a mark left open. Mark characters alternate opening and closing.
template <class F>
bool forEachMark(const LineRecord& line, F f) {
    const char* s = line.chars();
    const unsigned char mark = markByte();
    for (std::uint32_t o = findByte(s, 0, line.length, mark); o < line.length;) {
        const std::uint32_t k = findByte(s, o + 1, line.length, mark);
        if (f(o, k)) return true;
        if (k >= line.length) break;
        o = findByte(s, k + 1, line.length, mark);
    }
    return false;
}

int copyWord(char* word, const char* from, std::uint32_t n) {
    n = std::min<std::uint32_t>(n, HelpPane::wordSize - 1);
    std::memcpy(word, from, n);
    word[n] = 0;
    return static_cast<unsigned char>(word[0]);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Steps through a line by index i, keeping its display column c: in view mode the mark
// characters and whole reference parts take no column; a tab goes to the next stop.
struct ColumnWalk {
    ColumnWalk(const LineRecord& line, bool view)
        : s(line.chars()), len(line.length), view(view), mark(markByte()), ref(refByte()) {}
    void step() {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (view && ch == ref) {
            const std::uint32_t j = findByte(s, i + 1, len, ref);
            i = j < len ? j + 1 : len;
            return;
        }
        if (!(view && ch == mark)) c = ch == '\t' ? (c | tabMask) + 1 : c + 1;
        ++i;
    }
    const char* s;
    std::uint32_t len;
    bool view;
    unsigned char mark, ref;
    std::uint32_t i = 0, c = 0;
};

}  // namespace

HelpPane::HelpPane(Window* w, LineEditor* e, int indent, std::uint32_t cap, std::uint32_t gr)
    : TextPane(w, e, indent, cap, gr) {}

HelpPane::~HelpPane() = default;

void HelpPane::drawLine(std::uint32_t n, const LineRecord& line) {
    Window& w = *window();
    const std::uint8_t normal = w.normalAttr, hilite = w.hiliteAttr;
    const bool view = viewMode();
    const unsigned char mark = markByte(), ref = refByte();
    const char* s = line.chars();
    const std::uint32_t len = line.length, col = text().col(), hscroll = this->hscroll();
    const bool current = n == text().lineNo();
    const int row = w.outputRow, start = w.outputColumn, room = width() - start;

    std::uint32_t i = 0, c = 0;
    int written = 0;
    bool inMark = false;
    std::uint8_t markColor = 0;
    // Cells are stored directly so that control bytes in a text show as their glyphs.
    auto emit = [&](unsigned char ch) {
        if (c >= hscroll) {
            std::uint8_t a = text().inBlock(n, i, len) ? (inMark ? hilite & ~normal : hilite)
                                                : inMark ? markColor : normal;
            putCell(w.top + row, w.left + start + written, static_cast<Cell>(a << 8 | ch));
            ++written;
        }
        ++c;
    };
    while (i < len && written < room) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (view && ch == ref) {
            const std::uint32_t j = findByte(s, i + 1, len, ref);
            if (j >= len) break;
            i = j + 1;
            continue;
        }
        if (ch == mark) {
            if (!inMark) {
                const std::uint32_t k = findByte(s, i + 1, len, mark);
                const bool atCursor = current && k < len && col >= i && col < k;
                markColor = atCursor ? hiAttr() : markAttr();
            }
            const bool closing = inMark;
            inMark = true;
            if (!view) emit(ch);
            inMark = !closing;
            ++i;
            continue;
        }
        if (ch == '\t') {
            const std::uint32_t stop = c | tabMask;
            while (c <= stop && written < room) emit(' ');
        } else {
            emit(ch);
        }
        ++i;
    }
    w.setPos(row, start + written);
    // The line break of a block that goes on to the next line shows highlighted.
    w.currentAttr = text().inBlock(n, len, len) ? hilite : normal;
    if (written < room) w.clearLine(0);
    w.useNormal();
}

std::uint32_t HelpPane::displayColumn(const LineRecord& line, std::uint32_t index) const {
    ColumnWalk w(line, viewMode());
    while (w.i < index && w.i < line.length) w.step();
    return index > line.length ? w.c + (index - line.length) : w.c;
}

std::uint32_t HelpPane::columnFromDisplay(const LineRecord& line, std::uint32_t column) const {
    if (editMode()) return std::min(column, maxLineLength);
    ColumnWalk w(line, true);
    while (w.i < line.length && w.c < column) w.step();
    // Beyond the end of the line each missing column is one more index.
    return std::min(w.c < column ? w.i + (column - w.c) : w.i, maxLineLength);
}

std::uint32_t HelpPane::settleCursor(const LineRecord& line, std::uint32_t index,
                                     int direction) const {
    if (editMode()) return index;
    const char* s = line.chars();
    const std::uint32_t len = line.length;
    const unsigned char mark = markByte(), ref = refByte();
    int dir = direction < 0 ? -1 : 1;
    std::uint32_t p = index;
    // Just past the first RefChar at or after q; the line's end when there is none. A part
    // that opens the line is also left this way, there being nothing before it.
    auto acrossRight = [&](std::uint32_t q) {
        const std::uint32_t j = findByte(s, q, len, ref);
        return j < len ? j + 1 : len;
    };
    for (;;) {
        const std::uint32_t before = p;
        if (countByte(s, std::min(p, len), ref) % 2) {
            if (dir > 0) {
                p = acrossRight(p);
            } else {
                const char* end = s + std::min(p, len);
                const std::uint32_t j = static_cast<std::uint32_t>(
                    std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(s),
                              static_cast<char>(ref)).base() - s) - 1;
                if (j > 0) p = j - 1;
                else dir = 1, p = acrossRight(1);
            }
        }
        if (p > 0 && p < len && static_cast<unsigned char>(s[p]) == mark) p += dir;
        if (p < len && static_cast<unsigned char>(s[p]) == ref) {
            if (dir > 0) p = acrossRight(p + 1);
            else if (p > 0) --p;
            else dir = 1, p = acrossRight(1);
        }
        if (p == before) break;
    }
    return p;
}

int HelpPane::plainWordAtCursor(char* word) {
    const char* s = text().lineBuf().chars();
    const std::uint32_t len = text().lineBuf().length, c = text().col();
    if (c >= len) return copyWord(word, s, 0);
    if (isDelimiter(s[c])) return copyWord(word, s + c, 1);
    std::uint32_t from = c, to = c;
    while (from > 0 && !isDelimiter(s[from - 1])) --from;
    while (to < len && !isDelimiter(s[to])) ++to;
    return copyWord(word, s + from, to - from);
}

int HelpPane::wordAtCursor(char* word) {
    const char* s = text().lineBuf().chars();
    const std::uint32_t len = text().lineBuf().length, c = text().col();
    const unsigned char ref = refByte();
    int result = -1;
    forEachMark(text().lineBuf(), [&](std::uint32_t o, std::uint32_t k) {
        if (o > c) return true;
        if (k < c) return false;
        if (k + 1 < len && static_cast<unsigned char>(s[k + 1]) == ref) {
            const std::uint32_t e = findByte(s, k + 2, len, ref);
            result = copyWord(word, s + k + 2, e - (k + 2));
        } else {
            result = copyWord(word, s + o + 1, k - o - 1);
        }
        return true;
    });
    return result >= 0 ? result : plainWordAtCursor(word);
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

// The typed search in line n: the index of the first mark whose keyword begins with the want
// characters of text; else none, a partial match longer than best kept in best and bestAt.
MarkIndex matchMarks(std::uint32_t n, const LineRecord& line, const char* text, std::uint32_t want,
                     std::uint32_t& best, MarkAt& bestAt) {
    const char* s = line.chars();
    MarkIndex whole;
    forEachMark(line, [&](std::uint32_t o, std::uint32_t k) {
        std::uint32_t p = o + 1, m = 0;
        while (p < k && isBlank(s[p])) ++p;
        while (m < want && p + m < k && toUpper866(s[p + m]) == toUpper866(text[m])) ++m;
        // A match that covers the whole keyword leaves the cursor on its last letter,
        // so that the mark stays the one pointed at.
        const std::uint32_t at = m > 0 && p + m >= k ? k - 1 : p + m;
        if (m == want) {
            whole = at;
            return true;
        }
        if (m > best) {
            best = m;
            bestAt = MarkAt{n, at};
        }
        return false;
    });
    return whole;
}

}  // namespace

void HelpPane::nextMark() {
    const std::uint32_t c = text().col();
    const std::optional<MarkAt> found =
        scanLines(text(), +1, [&](std::uint32_t, const LineRecord& line, bool first) -> MarkIndex {
            const char* s = line.chars();
            const unsigned char mark = markByte();
            // A mark that holds the cursor counts as entered already.
            const std::uint32_t from = first ? std::min(c + 1, line.length) : 0;
            std::uint32_t parity = countByte(s, from, mark);
            for (std::uint32_t j = findByte(s, from, line.length, mark); j < line.length;
                 j = findByte(s, j + 1, line.length, mark)) {
                if (parity++ % 2 == 0) return j + 1;
            }
            return std::nullopt;
        });
    if (found) gotoPos(found->line, found->index);
}

void HelpPane::previousMark() {
    const std::uint32_t c = text().col();
    const std::optional<MarkAt> found =
        scanLines(text(), -1, [&](std::uint32_t, const LineRecord& line, bool first) -> MarkIndex {
            // On the cursor's line only marks before the one that holds the cursor count.
            std::uint32_t limit = UINT32_MAX;
            if (first) {
                limit = c;
                forEachMark(line, [&](std::uint32_t o, std::uint32_t k) {
                    if (o > c) return true;
                    if (k >= c) limit = o;
                    return k >= c;
                });
            }
            MarkIndex last;
            forEachMark(line, [&](std::uint32_t o, std::uint32_t) {
                if (o >= limit) return true;
                last = o + 1;
                return false;
            });
            return last;
        });
    if (found) gotoPos(found->line, found->index);
}

void HelpPane::searchMark(const char* text) {
    const std::uint32_t want = static_cast<std::uint32_t>(std::strlen(text));
    std::uint32_t best = 0;
    MarkAt bestAt{0, 0};
    auto visit = [&](std::uint32_t n, const LineRecord& line) {
        return matchMarks(n, line, text, want, best, bestAt);
    };
    const TextBuffer& t = this->text();
    const MarkQuery query{markByte(), text, want};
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
    w.setColor(hiAttr());
    const int row = lastRow() + 1, width = this->width(), n = std::max(0, width - 14);
    const std::uint32_t have = text ? static_cast<std::uint32_t>(std::strlen(text)) : 0;
    auto put = [&](int column, char ch) {
        if (column < width)
            putCell(w.top + row, w.left + column,
                    static_cast<Cell>(w.currentAttr << 8 | static_cast<unsigned char>(ch)));
    };
    put(12, '[');
    for (int i = 0; i < n; ++i) put(13 + i, static_cast<std::uint32_t>(i) < have ? text[i] : ' ');
    put(13 + n, ']');
    w.setColor(saved);
    w.setPos(row, std::min(14 + n, static_cast<int>(width)));
}
