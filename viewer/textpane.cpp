// The text pane: lines, line buffer, movement, redraw, editing, the block clipboard and keys.
#include "viewer/textpane.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/clipboard.h"
#include "tui/lineedit.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::uint32_t trimmedLength(const char* s, std::uint32_t n) {
    while (n > 0 && isBlank(s[n - 1])) --n;
    return n;
}

// Alternative codes of the same key, as some keyboards deliver them.
KeyCode canonicalKey(KeyCode k) {
    switch (k) {
    case 0x001A: return key::CtrlZ;
    case 0x000D: return key::Enter;
    case 0x0009: return key::Tab;
    case 0x0008: return key::Backspace;
    default: return k;
    }
}

}  // namespace

// ---- construction and the line list -------------------------------------------------------

TextPane::TextPane(Window* w, LineEditor* e, int indent, std::uint32_t cap, std::uint32_t gr)
    : window(w), editor(e), capacity(cap), growth(gr ? gr : 1),
      autoIndent(indent ? 1 : 0) {
    takeWindowSize();
    reset(resetText);
}

TextPane::~TextPane() {
    lines.clear();
    delete window;  // puts the screen under it back
    delete editor;
    clipboard.clear();
}

bool TextPane::editMode() const { return editor && editor->editable(); }

void TextPane::takeWindowSize() {
    width = static_cast<std::uint16_t>(std::max(1, window->width()));
    lastRow = static_cast<std::uint16_t>(std::max(0, window->height() - 1));
    if (cursorRow > lastRow) cursorRow = lastRow;
}

bool TextPane::makeRecord(LineRecord& rec, const char* text, std::uint32_t length) {
    char* p = new (std::nothrow) char[length + 1];
    if (!p) return false;
    if (text && length) std::memcpy(p, text, length);
    p[length] = 0;
    rec.text.reset(p);
    rec.length = length;
    return true;
}

void TextPane::fail() { error = errorNoMemory; }

void TextPane::setLength(std::uint32_t length) {
    if (!lineBuf.text) return;
    lineBuf.length = length;
    lineBuf.text[length] = 0;
}

const LineRecord& TextPane::lineAt(std::uint32_t n) const {
    return n == lineNo ? lineBuf : lines[n - 1];
}

void TextPane::reset(int flags) {
    if (flags & resetText) {
        lines.clear();
        clipboard.clear();
        blockOn = 0;
        blockEndLine = blockEndIndex = anchorLine = anchorIndex = 0;
        dirty = error = clipboardLines = 0;
        cursorRow = 0;
        lineCount = lineNo = col = screenCol = hscroll = 0;
        if (!lineBuf.text) {
            lineBuf.text.reset(new (std::nothrow) char[capacity + 1]);
            if (!lineBuf.text) capacity = 0, fail();
        }
        setLength(0);
        try {
            LineRecord empty;
            if (!makeRecord(empty, "", 0)) fail();
            lines.push_back(std::move(empty));
        } catch (const std::bad_alloc&) {
            fail();
        }
        lineCount = static_cast<std::uint32_t>(lines.size());
        lineNo = lineCount ? 1 : 0;
        // The window still shows the previous text.
        redraw = 1;
    }
    if (flags & resetUncover) window->refresh(true, 0);
}

void TextPane::relayout() {
    takeWindowSize();
    window->refresh(false, refreshClear | refreshFrame);
    indicatorWidth = 0;
    adjustHScroll();
    redraw = 1;
    redrawAll(0);
}

void TextPane::loadLine() {
    const LineRecord& rec = lines[lineNo - 1];
    dirty = 0;
    if (!ensureCapacity(rec.length)) {
        setLength(0);
        return;
    }
    std::memcpy(lineBuf.text.get(), rec.chars(), rec.length);
    setLength(rec.length);
}

int TextPane::storeLine() {
    if (!(dirty & dirtyChanged)) return 1;
    if (!lineBuf.text) return fail(), 0;
    if (dirty & dirtyDeferred) {
        dirty &= static_cast<std::uint8_t>(~dirtyDeferred);
        return 1;
    }
    setLength(trimmedLength(lineBuf.text.get(), lineBuf.length));
    LineRecord rec;
    if (!makeRecord(rec, lineBuf.text.get(), lineBuf.length)) {
        fail();
        return 0;
    }
    try {
        lines.set(lineNo - 1, std::move(rec));
    } catch (const std::bad_alloc&) {
        fail();
        return 0;
    }
    dirty &= static_cast<std::uint8_t>(~dirtyChanged);
    return 1;
}

int TextPane::ensureCapacity(std::uint32_t needed) {
    if (needed < capacity && lineBuf.text) return 1;
    std::uint32_t rounded = needed;
    if (rounded % growth) rounded += growth - rounded % growth;
    if (rounded <= capacity && lineBuf.text) return 1;
    char* p = new (std::nothrow) char[rounded + 1];
    if (!p) {
        fail();
        return 0;
    }
    std::uint32_t keep = lineBuf.text ? lineBuf.length : 0;
    if (keep) std::memcpy(p, lineBuf.text.get(), keep);
    p[keep] = 0;
    lineBuf.text.reset(p);
    lineBuf.length = keep;
    capacity = rounded;
    return 1;
}

int TextPane::roomFor(std::uint32_t length) {
    if (length > maxLineLength) return 0;
    return ensureCapacity(length);
}

bool TextPane::startNewLine() {
    LineRecord rec;
    if (!makeRecord(rec, "", 0)) return fail(), false;
    try {
        lines.insert(lineNo, std::move(rec));
    } catch (const std::bad_alloc&) {
        return fail(), false;
    }
    ++lineNo;
    lineCount = static_cast<std::uint32_t>(lines.size());
    setLength(0);
    dirty = 0;
    col = screenCol = 0;
    redraw = 1;
    return true;
}

void TextPane::eraseLines(std::uint32_t from, std::uint32_t to) {
    if (from > to) return;
    lines.erase(from - 1, to);
    lineCount = static_cast<std::uint32_t>(lines.size());
}

std::uint32_t TextPane::appendLine(const char* text) {
    const char* p = text ? text : "";
    std::uint32_t left = static_cast<std::uint32_t>(std::strlen(p));
    bool pad = left > 0;
    do {
        // Text past the longest line continues on the next one.
        std::uint32_t base = pad ? std::max(lineBuf.length, col) : lineBuf.length;
        std::uint32_t take = std::min(left, maxLineLength - std::min(base, maxLineLength));
        if (!ensureCapacity(base + take)) return 0;
        if (base > lineBuf.length) std::memset(lineBuf.text.get() + lineBuf.length, ' ', base - lineBuf.length);
        std::memcpy(lineBuf.text.get() + base, p, take);
        setLength(base + take);
        p += take;
        left -= take;
        dirty = dirtyChanged;
        if (!storeLine() || !startNewLine()) return 0;
    } while (left > 0);
    return lineNo;
}

bool TextPane::canAppendSource(std::uint32_t longestLine) const {
    // appendLine would put the first line into this empty one, and need no larger buffer.
    return lineBuf.text && lineNo == lineCount && lineBuf.length == 0 && col == 0 && longestLine < capacity;
}

void TextPane::appendSource(std::shared_ptr<const LineSource> source) {
    const std::uint32_t n = source ? source->count() : 0;
    if (n == 0) return;
    // The source's lines go before the current empty line, which ends the text as the
    // empty line after the last appendLine would.
    try {
        LineRecord empty;
        if (!makeRecord(empty, "", 0)) return fail();
        lines.makeOwn(lineNo - 1);
        lines.insert(lineNo - 1, std::move(source));
        lines.set(lines.size() - 1, std::move(empty));
    } catch (const std::bad_alloc&) {
        return fail();
    }
    lineCount = lines.size();
    lineNo = lineCount;
    setLength(0);
    dirty = 0;
    col = screenCol = 0;
    redraw = 1;
}

// ---- positions, drawing, block ------------------------------------------------------------

int TextPane::gotoLine(std::uint32_t n) {
    if (n == 0) return 0;
    if (!storeLine()) return 0;
    lineNo = std::min(n, lineCount);
    loadLine();
    redraw = 1;
    columnFromDisplay();
    return 1;
}

void TextPane::goTop() {
    if (!storeLine()) return;
    lineNo = 1;
    loadLine();
    col = screenCol = hscroll = 0;
    cursorRow = 0;
    redraw = 1;
    followBlock();
}

int TextPane::gotoPos(std::uint32_t line, std::uint32_t index) {
    const std::uint32_t old = lineNo;
    gotoLine(line);
    screenCol = displayColumn(std::min(index, maxLineLength));
    adjustHScroll();
    columnFromDisplay();
    settleCursor(col, +1);
    screenCol = displayColumn(col);
    adjustHScroll();
    const std::uint32_t d = lineNo, k = lastRow;
    if ((old > d ? old - d : d - old) > k) {
        cursorRow = static_cast<std::uint16_t>(k < d ? k / 2 : d - 1);
    } else if (d > old) {
        std::uint32_t m = d - old;
        cursorRow = static_cast<std::uint16_t>(cursorRow + m <= k ? cursorRow + m : k / 2);
    } else {
        std::uint32_t m = old - d;
        if (cursorRow >= m) cursorRow = static_cast<std::uint16_t>(cursorRow - m);
        else cursorRow = static_cast<std::uint16_t>(k >= d ? d - 1 : k / 2);
    }
    redraw = 1;
    return 1;
}

void TextPane::adjustHScroll() {
    const std::uint32_t old = hscroll;
    if (hscroll > screenCol) hscroll = screenCol;
    else if (screenCol - hscroll > width - 1u) hscroll = screenCol - width + 1u;
    if (hscroll != old) redraw = 1;
}

void TextPane::redrawAll(std::uint16_t startRow) {
    if (!redraw || lines.empty()) return;
    hideCursor();
    // The top line never lies before line 1.
    if (cursorRow > lastRow) cursorRow = lastRow;
    if (cursorRow >= lineNo) cursorRow = static_cast<std::uint16_t>(lineNo ? lineNo - 1 : 0);
    const std::uint32_t top = lineNo - cursorRow;
    for (std::uint32_t r = startRow; r <= lastRow; ++r) {
        const std::uint32_t n = top + r;
        window->setPos(static_cast<int>(r), 0);
        if (n > lineCount) {
            window->clearToEnd();
            break;
        }
        drawLine(n, lineAt(n));
    }
    redraw = 0;
}

void TextPane::showPosition() {
    window->setPos(lastRow + 1, 1);
    int shown = window->printFormat(" %3u:%3u ", static_cast<unsigned>(lineNo),
                                    static_cast<unsigned>(screenCol + 1));
    // A shorter indicator gives the frame back to what the longer one covered.
    if (shown < indicatorWidth) {
        const AreaColors& c = *window->colors;
        const std::uint8_t horizontal = frameTable[std::min<int>(c.frameType, frameTypeCount - 1)][1];
        for (int i = shown; i < indicatorWidth && 1 + i < width; ++i)
            putCell(window->bottom + 1, window->left + 1 + i, static_cast<Cell>(c.frame << 8 | horizontal));
    }
    indicatorWidth = shown;
    setCursor(window->top + cursorRow, window->left + static_cast<int>(screenCol - hscroll));
}

int TextPane::inBlock(std::uint32_t line, std::uint32_t index, std::uint32_t length) const {
    if (!blockOn) return 0;
    std::uint32_t fl = anchorLine, fi = anchorIndex, ll = blockEndLine, li = blockEndIndex;
    if (fl == ll) {
        std::uint32_t lo = std::min(fi, li), hi = std::max(fi, li);
        return line == fl && index < length && index >= lo && index < hi;
    }
    if (fl > ll) std::swap(fl, ll), std::swap(fi, li);
    if (line == fl) return index >= fi || index >= length;
    if (line > fl && line < ll) return 1;
    if (line == ll) return index < li && index < length;
    return 0;
}

// ---- vertical moves -----------------------------------------------------------------------

void TextPane::followBlock() {
    if (blockOn) blockEndLine = lineNo;
}

void TextPane::lineUp() {
    if (lineNo <= 1 || !gotoLine(lineNo - 1)) return;
    if (cursorRow > 0) --cursorRow;
    followBlock();
}

void TextPane::lineDown() {
    if (lineNo >= lineCount || !gotoLine(lineNo + 1)) return;
    if (cursorRow < lastRow) ++cursorRow;
    followBlock();
}

void TextPane::pageUp() {
    std::int64_t target = static_cast<std::int64_t>(lineNo) - lastRow;
    std::uint16_t row = cursorRow;
    if (target <= 1) target = 1, row = 0;
    else if (target <= lastRow) row = static_cast<std::uint16_t>(target - 1);
    if (gotoLine(static_cast<std::uint32_t>(target))) cursorRow = row;
    followBlock();
}

void TextPane::pageDown() {
    const std::uint64_t target = static_cast<std::uint64_t>(lineNo) + lastRow;
    if (lineCount > target) {
        gotoLine(static_cast<std::uint32_t>(target));
    } else {
        const std::uint32_t b = lineCount - lineNo;
        std::uint16_t row = cursorRow;
        if (b > 0) row = static_cast<std::uint16_t>(std::uint32_t(lastRow - cursorRow) >= b ? cursorRow + b : b);
        if (gotoLine(lineCount)) cursorRow = row;
    }
    followBlock();
}

void TextPane::goBottom() {
    const std::uint32_t d = lineCount - lineNo;
    const std::uint16_t row = static_cast<std::uint16_t>(
        d < lastRow && std::uint32_t(lastRow - cursorRow) >= d ? cursorRow + d : lastRow);
    if (!gotoLine(lineCount)) return;
    cursorRow = row;
    col = lineBuf.length;
    screenCol = displayColumn(col);
    adjustHScroll();
    redraw = 1;
    followBlock();
}

void TextPane::windowTop() {
    if (gotoLine(lineNo - cursorRow)) cursorRow = 0;
    followBlock();
}

void TextPane::windowBottom() {
    if (lineNo >= lineCount) return;
    const std::uint32_t r = lastRow - cursorRow, m = lineCount - lineNo;
    if (m < r) {
        if (gotoLine(lineCount)) cursorRow = static_cast<std::uint16_t>(cursorRow + m);
    } else if (gotoLine(lineNo + r)) {
        cursorRow = lastRow;
    }
    followBlock();
}

void TextPane::scrollTextDown() {
    if (cursorRow + 1u < lineNo) gotoLine(lineNo - 1);
    redraw = 1;
    followBlock();
}

void TextPane::scrollTextUp() {
    if (lineNo < lineCount) gotoLine(lineNo + 1);
    redraw = 1;
    followBlock();
}

void TextPane::toggleBlock() {
    if (!blockEndLine && !blockEndIndex && !anchorLine && !anchorIndex) return;
    blockOn = !blockOn;
    redraw = 1;
    BlockSpan b;
    if (blockOn && normalizedBlock(b)) {
        blockEndLine = b.startLine, blockEndIndex = b.startIndex;
        anchorLine = b.endLine, anchorIndex = b.endIndex;
        gotoPos(b.startLine, b.startIndex);
    }
}

// ---- editing ------------------------------------------------------------------------------

std::uint32_t TextPane::leadingWidth(const LineRecord& line) {
    std::uint32_t c = 0;
    for (std::uint32_t i = 0; i < line.length; ++i) {
        if (line.text[i] == ' ') ++c;
        else if (line.text[i] == '\t') c = (c | tabMask) + 1;
        else break;
    }
    return c;
}

std::uint32_t TextPane::indentOf() {
    for (std::uint32_t n = lineNo; n >= 1; --n)
        if (std::uint32_t w = leadingWidth(lineAt(n))) return w;
    return 0;
}

void TextPane::markEdited() {
    setLength(trimmedLength(lineBuf.text.get(), lineBuf.length));
    // The deferral only spares the store of this key; the next move stores the line.
    dirty |= dirtyChanged | dirtyDeferred;
    storeLine();
    redraw = 1;
}

int TextPane::splitLine(std::uint32_t at) {
    std::uint32_t k = 0;
    if (autoIndent) {
        if (!storeLine()) return 0;
        k = indentOf();
    }
    if (!storeLine()) return 0;
    const std::uint32_t len = lineBuf.length;
    const char* s = lineBuf.text.get();
    LineRecord first, second;
    bool ok;
    if (at >= len) {
        ok = makeRecord(first, s, len) && makeRecord(second, "", 0);
    } else if (k > at) {
        ok = makeRecord(first, "", 0) && makeRecord(second, s, len);
    } else {
        const std::uint32_t rest = len - at;
        ok = makeRecord(first, s, trimmedLength(s, at)) && makeRecord(second, nullptr, k + rest);
        if (ok) {
            std::memset(second.text.get(), ' ', k);
            std::memcpy(second.text.get() + k, s + at, rest);
        }
    }
    if (!ok) return fail(), 0;
    try {
        lines.makeOwn(lineNo - 1);
        lines.insert(lineNo, std::move(second));
    } catch (const std::bad_alloc&) {
        return fail(), 0;
    }
    lines.set(lineNo - 1, std::move(first));
    lineCount = static_cast<std::uint32_t>(lines.size());
    ++lineNo;
    loadLine();
    screenCol = k;
    columnFromDisplay();
    redraw = 1;
    return 1;
}

int TextPane::joinNext() {
    if (lineNo >= lineCount) return 0;
    const LineRecord& next = lines[lineNo];
    const std::uint32_t at = std::max(lineBuf.length, col);
    if (!roomFor(at + next.length)) return 0;
    if (at > lineBuf.length) std::memset(lineBuf.text.get() + lineBuf.length, ' ', at - lineBuf.length);
    std::memcpy(lineBuf.text.get() + at, next.chars(), next.length);
    setLength(at + next.length);
    dirty = dirtyChanged;
    if (!storeLine()) return 0;
    eraseLines(lineNo + 1, lineNo + 1);
    redraw = 1;
    return 1;
}

int TextPane::joinPrevious() {
    if (lineNo <= 1) return 0;
    const LineRecord& prev = lines[lineNo - 2];
    const std::uint32_t join = prev.length, tail = lineBuf.length;
    if (join + tail > maxLineLength || !ensureCapacity(join + tail)) return 0;
    char* s = lineBuf.text.get();
    std::memmove(s + join, s, tail);
    std::memcpy(s, prev.chars(), join);
    setLength(join + tail);
    eraseLines(lineNo, lineNo);
    --lineNo;
    dirty = dirtyChanged;
    if (!storeLine()) return 0;
    col = join;
    screenCol = displayColumn(col);
    if (cursorRow > 0) --cursorRow;
    redraw = 1;
    return 1;
}

int TextPane::deleteLine() {
    if (lineNo < lineCount) {
        eraseLines(lineNo, lineNo);
        loadLine();
        redraw = 1;
        return 1;
    }
    if (lineBuf.length) {
        setLength(0);
        dirty = dirtyChanged;
        if (!storeLine()) return 0;
    }
    window->setPos(cursorRow, 0);
    window->clearLine(0);
    col = 0;
    return 1;
}

int TextPane::deleteWord() {
    const std::uint32_t len = lineBuf.length;
    if (col >= len) return joinNext();
    char* s = lineBuf.text.get();
    std::uint32_t p = col;
    if (isDelimiter(s[p])) ++p;
    else while (p < len && !isDelimiter(s[p])) ++p;
    while (p < len && isBlank(s[p])) ++p;
    std::memmove(s + col, s + p, len - p);
    setLength(len - (p - col));
    markEdited();
    return 1;
}

int TextPane::deleteToEnd() {
    if (col >= lineBuf.length) return 0;
    setLength(col);
    markEdited();
    return 1;
}

int TextPane::deleteToStart() {
    if (col == 0) return 0;
    const std::uint32_t len = lineBuf.length;
    if (col >= len) {
        setLength(0);
    } else {
        std::memmove(lineBuf.text.get(), lineBuf.text.get() + col, len - col);
        setLength(len - col);
    }
    col = 0;
    markEdited();
    return 1;
}

int TextPane::normalizedBlock(BlockSpan& b) const {
    if (!blockOn) return 0;
    // Lines removed while the block was on leave it ending at the last line.
    const std::uint32_t endLine = std::clamp(blockEndLine, 1u, lineCount);
    const std::uint32_t anchor = std::clamp(anchorLine, 1u, lineCount);
    if (endLine > anchor) {
        b = {anchor, anchorIndex, endLine, blockEndIndex};
    } else if (endLine == anchor) {
        if (blockEndIndex == anchorIndex) return 0;
        b = {anchor, std::min(anchorIndex, blockEndIndex), anchor,
             std::max(anchorIndex, blockEndIndex)};
    } else {
        b = {endLine, blockEndIndex, anchor, anchorIndex};
    }
    return 1;
}

int TextPane::copyBlock() {
    BlockSpan b;
    if (!normalizedBlock(b) || !storeLine()) return 0;
    clipboard.clear();
    auto part = [this](const LineRecord& l, std::uint32_t from, std::uint32_t to) {
        from = std::min(from, l.length);
        to = std::min(to, l.length);
        LineRecord rec;
        if (!makeRecord(rec, l.chars() + from, to > from ? to - from : 0)) return false;
        clipboard.push_back(std::move(rec));
        return true;
    };
    bool ok = true;
    try {
        if (b.startLine == b.endLine) {
            clipboardLines = 0;
            const LineRecord& l = lineAt(b.startLine);
            if (b.startIndex > l.length) {
                blockOn = 0;
                redraw = 1;
                return 0;
            }
            ok = part(l, b.startIndex, b.endIndex);
        } else {
            clipboardLines = 1;
            clipboard.reserve(b.endLine - b.startLine + 1);
            ok = part(lineAt(b.startLine), b.startIndex, UINT32_MAX);
            for (std::uint32_t n = b.startLine + 1; ok && n < b.endLine; ++n)
                ok = part(lineAt(n), 0, UINT32_MAX);
            ok = ok && part(lineAt(b.endLine), 0, b.endIndex);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        fail();
        clipboard.clear();
        return 0;
    }
    offerClipboard();
    return 1;
}

void TextPane::offerClipboard() const {
    std::string text;
    for (const LineRecord& rec : clipboard) {
        if (&rec != &clipboard.front()) text += '\n';
        text.append(rec.chars(), rec.length);
    }
    clipboardOffer(text);
}

int TextPane::deleteBlock() {
    BlockSpan b;
    if (!normalizedBlock(b)) return 0;
    // Over several lines the first line's kept part (stored, so without trailing blanks),
    // its indentation as blanks and the last line's kept part become one line.
    std::uint32_t head = 0, indent = 0;
    if (b.startLine != b.endLine) {
        const LineRecord& first = lineAt(b.startLine);
        const std::uint32_t cut = std::min(b.startIndex, first.length);
        head = trimmedLength(first.chars(), cut);
        while (indent < b.startIndex && indent < first.length && isBlank(first.text[indent])) ++indent;
        const LineRecord& last = lineAt(b.endLine);
        const std::uint32_t tail = last.length - std::min(b.endIndex, last.length);
        // Refused before anything changes when the joined line would be too long.
        if (head + indent + tail > maxLineLength) return 0;
    }
    blockOn = 0;
    blockEndLine = blockEndIndex = anchorLine = anchorIndex = 0;
    redraw = 1;
    if (!gotoLine(b.startLine)) return 0;
    char* s = lineBuf.text.get();
    const std::uint32_t len = lineBuf.length;
    if (b.startLine == b.endLine) {
        if (b.startIndex < len) {
            const std::uint32_t to = std::min(b.endIndex, len);
            std::memmove(s + b.startIndex, s + to, len - to);
            setLength(trimmedLength(s, len - (to - b.startIndex)));
            dirty = dirtyChanged;
            return storeLine();
        }
        return 1;
    }
    const LineRecord& last = lines[b.endLine - 1];
    const std::uint32_t from = std::min(b.endIndex, last.length);
    const std::uint32_t tail = last.length - from;
    if (!ensureCapacity(head + indent + tail)) return 0;
    s = lineBuf.text.get();
    std::memset(s + head, ' ', indent);
    std::memcpy(s + head + indent, last.chars() + from, tail);
    setLength(head + indent + tail);
    dirty = dirtyChanged;
    if (!storeLine()) return 0;
    eraseLines(b.startLine + 1, b.endLine);
    col = head;
    hscroll = 0;
    screenCol = displayColumn(col);
    return 1;
}

int TextPane::insertText(const char* text) {
    const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(text));
    const std::uint32_t len = lineBuf.length;
    if (!roomFor(std::max(len, col) + n)) return 0;
    char* s = lineBuf.text.get();
    if (col > len) {
        std::memset(s + len, ' ', col - len);
        std::memcpy(s + col, text, n);
        setLength(col + n);
    } else {
        std::memmove(s + col + n, s + col, len - col);
        std::memcpy(s + col, text, n);
        setLength(len + n);
    }
    dirty = dirtyChanged;
    redraw = 1;
    return storeLine();
}

int TextPane::pasteClipboard() {
    if (clipboard.empty()) return 0;
    if (clipboardLines == 0 || clipboard.size() == 1) {
        const LineRecord& rec = clipboard.front();
        if (!insertText(rec.chars())) return 0;
        blockOn = 1;
        anchorLine = blockEndLine = lineNo;
        anchorIndex = col + rec.length;
        blockEndIndex = col;
        return 1;
    }
    // Lines: head + first record, the middle records, last record + tail.
    if (!storeLine()) return 0;
    const std::uint32_t len = lineBuf.length;
    const std::uint32_t head = col, cut = std::min(col, len), tail = len - cut;
    const LineRecord& first = clipboard.front();
    const LineRecord& last = clipboard.back();
    // The last pasted line is stored before the rest of the split line joins it.
    const std::uint32_t lastKept = trimmedLength(last.chars(), last.length);
    if (head + first.length > maxLineLength || lastKept + tail > maxLineLength) return 0;
    std::vector<LineRecord> added;
    bool ok = true;
    try {
        added.resize(clipboard.size());
        ok = makeRecord(added.front(), nullptr, head + first.length);
        if (ok) {
            char* p = added.front().text.get();
            std::memcpy(p, lineBuf.text.get(), cut);
            std::memset(p + cut, ' ', head - cut);
            std::memcpy(p + head, first.chars(), first.length);
            added.front().length = trimmedLength(p, head + first.length);
            p[added.front().length] = 0;
        }
        for (std::size_t i = 1; ok && i + 1 < clipboard.size(); ++i)
            ok = makeRecord(added[i], clipboard[i].chars(), clipboard[i].length);
        if (ok) ok = makeRecord(added.back(), nullptr, lastKept + tail);
        if (ok) {
            char* p = added.back().text.get();
            std::memcpy(p, last.chars(), lastKept);
            std::memcpy(p + lastKept, lineBuf.text.get() + cut, tail);
            added.back().length = trimmedLength(p, lastKept + tail);
            p[added.back().length] = 0;
        }
        if (ok) {
            lines.makeOwn(lineNo - 1);
            LineRecord front = std::move(added.front());
            added.erase(added.begin());
            lines.insert(lineNo, std::move(added));
            lines.set(lineNo - 1, std::move(front));
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) return fail(), 0;
    const std::uint32_t more = static_cast<std::uint32_t>(clipboard.size() - 1);
    lineCount = static_cast<std::uint32_t>(lines.size());
    blockOn = 1;
    blockEndLine = lineNo, blockEndIndex = head;
    anchorLine = lineNo + more, anchorIndex = lastKept;
    if (cursorRow + more > lastRow) cursorRow = 0;
    loadLine();
    col = head;
    screenCol = displayColumn(col);
    redraw = 1;
    return 1;
}

// ---- keys ---------------------------------------------------------------------------------

bool TextPane::goBlockStart() {
    BlockSpan b;
    if (!normalizedBlock(b)) return false;
    gotoPos(b.startLine, b.startIndex);
    return true;
}

bool TextPane::dispatchKey(KeyCode k, int& direction) {
    using Handler = bool (*)(TextPane&, KeyCode, int&);
    struct Binding {
        KeyCode key;
        Handler view, edit;
    };
    static constexpr Handler giveBack = [](TextPane&, KeyCode, int&) { return false; };
    static constexpr Handler editorStep = [](TextPane& p, KeyCode k, int& d) {
        return p.lineEditorStep(k, d);
    };
// A handler that runs the member op and keeps the key, whatever op reports.
#define VX_HANDLED_BY(op) [](TextPane& p, KeyCode, int&) { p.op(); return true; }
    static const Binding table[] = {
        {key::Up, VX_HANDLED_BY(lineUp), VX_HANDLED_BY(lineUp)},
        {key::Down, VX_HANDLED_BY(lineDown), VX_HANDLED_BY(lineDown)},
        {key::PgUp, VX_HANDLED_BY(pageUp), VX_HANDLED_BY(pageUp)},
        {key::PgDn, VX_HANDLED_BY(pageDown), VX_HANDLED_BY(pageDown)},
        {key::CtrlPgUp, VX_HANDLED_BY(goTop), VX_HANDLED_BY(goTop)},
        {key::CtrlPgDn, VX_HANDLED_BY(goBottom), VX_HANDLED_BY(goBottom)},
        {key::CtrlHome, VX_HANDLED_BY(windowTop), VX_HANDLED_BY(windowTop)},
        {key::CtrlEnd, VX_HANDLED_BY(windowBottom), VX_HANDLED_BY(windowBottom)},
        {key::CtrlW, VX_HANDLED_BY(scrollTextDown), VX_HANDLED_BY(scrollTextDown)},
        {key::CtrlZ, VX_HANDLED_BY(scrollTextUp), VX_HANDLED_BY(scrollTextUp)},
        {key::CtrlH, VX_HANDLED_BY(toggleBlock), VX_HANDLED_BY(toggleBlock)},
        {key::CtrlC, [](TextPane& p, KeyCode, int&) { p.copyBlock(); return p.error != 0; },
         VX_HANDLED_BY(copyBlock)},
        {key::Enter, giveBack,
         [](TextPane& p, KeyCode, int&) {
             if (p.splitLine(p.col) && p.cursorRow < p.lastRow) ++p.cursorRow;
             return true;
         }},
        {key::Tab, giveBack, editorStep},
        {key::Backspace, giveBack,
         [](TextPane& p, KeyCode k, int& d) {
             if (!p.goBlockStart()) return p.lineEditorStep(k, d);
             p.deleteBlock();
             return true;
         }},
        {key::Del, giveBack,
         [](TextPane& p, KeyCode k, int& d) {
             if (!p.goBlockStart()) return p.lineEditorStep(k, d);
             if (p.copyBlock() && !p.error) p.deleteBlock();
             return true;
         }},
        {key::Ins, giveBack,
         [](TextPane& p, KeyCode k, int& d) {
             if (!p.blockOn) return p.lineEditorStep(k, d);
             if (p.goBlockStart()) p.deleteBlock();
             p.pasteClipboard();
             return true;
         }},
        {key::CtrlX, giveBack,
         [](TextPane& p, KeyCode, int&) {
             if (p.goBlockStart() && p.copyBlock() && !p.error) p.deleteBlock();
             return true;
         }},
        {key::CtrlV, giveBack, VX_HANDLED_BY(pasteClipboard)},
        {key::CtrlY, giveBack, VX_HANDLED_BY(deleteLine)},
        {key::CtrlT, giveBack, VX_HANDLED_BY(deleteWord)},
        {key::CtrlE, giveBack, VX_HANDLED_BY(deleteToEnd)},
        {key::CtrlB, giveBack, VX_HANDLED_BY(deleteToStart)},
    };
#undef VX_HANDLED_BY
    const bool edit = editMode();
    for (const Binding& b : table)
        if (b.key == k) return (edit ? b.edit : b.view)(*this, k, direction);
    return lineEditorStep(k, direction);
}

bool TextPane::lineEditorStep(KeyCode k, int& direction) {
    const bool edit = editMode();
    const unsigned ch = k & 0xFF;
    // Control characters are commands for the caller, never text.
    if (edit && ch != 0 && (ch < 0x20 || ch == 0x7F) && k != key::Tab && k != key::Backspace &&
        k != key::Esc)
        return false;
    if (edit) {
        const std::uint32_t need =
            std::min(std::max(lineBuf.length, col) + growth / 4, maxLineLength);
        if (!ensureCapacity(need)) return true;
    }
    // The editor keeps the text below its buffer size, so no edit passes the longest line.
    const std::uint32_t room = edit ? std::min(capacity, maxLineLength) : capacity;
    const EditResult r = editor->applyKey(lineBuf.text.get(), static_cast<int>(room + 1), k,
                                          static_cast<int>(col));
    col = editor->position;
    // Nothing is written in view mode: the cursor goes right as far as the buffer's size.
    if (!edit && col > capacity) col = capacity;
    return takeEditorResult(r, k, direction);
}

bool TextPane::takeEditorResult(EditResult r, KeyCode k, int& direction) {
    const bool edit = editMode();
    switch (r) {
    case EditResult::changed:
        setLength(editor->length);
        dirty |= dirtyChanged | dirtyDeferred;
        storeLine();
        return true;
    case EditResult::backspaceAtStart:
        if (edit) joinPrevious();
        return true;
    case EditResult::delAtEnd:
        if (edit) joinNext();
        return true;
    case EditResult::beforeStart:
        if (lineNo > 1) {
            lineUp();
            col = lineBuf.length;
        }
        return true;
    case EditResult::afterEnd:
        if (lineNo < lineCount) {
            lineDown();
            col = 0;
            while (col < lineBuf.length && isDelimiter(lineBuf.text[col])) ++col;
        }
        return true;
    case EditResult::moved:
    case EditResult::insertToggled:
    case EditResult::notMine:
        break;
    default:
        return false;  // Esc, Enter, Up, Down: the caller's keys
    }
    switch (k) {
    case key::Left:
    case key::Home:
    case key::CtrlLeft:
    case key::Backspace:
        direction = -1;
        return true;
    case key::Right:
    case key::End:
    case key::CtrlRight:
        return true;
    case key::Ins:
        if (!edit) return false;
        setCursorShape(editor->insert ? 0x0607 : 0x000D);
        return true;
    default:
        // A character or Tab that found no room: dropped, the line stays as it is.
        return edit && ((k & 0xFF) >= 0x20 || k == key::Tab);
    }
}

void TextPane::afterKey(int direction) {
    settleCursor(std::min(col, maxLineLength), direction);
    screenCol = displayColumn(col);
    if (blockOn) {
        blockEndLine = lineNo;
        blockEndIndex = col;
        redraw = 1;
    }
    adjustHScroll();
    if (!redraw) {
        window->setPos(cursorRow, 0);
        drawLine(lineNo, lineBuf);
    }
    redrawAll(0);
}

KeyCode TextPane::runKeys(int flags) {
    for (;;) {
        if (!lineBuf.text) return keysFailed;
        if (flags & showPositionFirst) showPosition();
        setCursor(window->top + cursorRow, window->left + static_cast<int>(screenCol - hscroll));
        const KeyCode k = canonicalKey(editor->readKey());
        hideCursor();
        const std::uint8_t shift = shiftState();
        if (shift & shiftEither) {
            if (blockOn) {
                redraw = 1;
            } else if ((k & 0xFF) == 0) {
                blockOn = 1;
                anchorLine = blockEndLine = lineNo;
                blockEndIndex = col;
                anchorIndex = std::min(col, lineBuf.length);
                redraw = 1;
            }
        } else if (!(shift & shiftCtrl) && blockOn) {
            blockOn = 0;
            redraw = 1;
        }
        int direction = +1;
        if (!dispatchKey(k, direction) && !error && storeLine()) return k;
        afterKey(direction);
        if (error) {
            loadLine();
            dirty &= static_cast<std::uint8_t>(~dirtyChanged);
            redraw = 1;
            redrawAll(0);
            return keysFailed;
        }
        if (!editMode()) return keyHandled;
    }
}
