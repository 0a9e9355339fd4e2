// The text of a pane: lines, line buffer, cursor, block, clipboard and the edits.
#include "viewer/textbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tui/lineedit.h"

namespace {

// Blank means a space or a tab here, so trimming stops at any other character, control characters
// included.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Scans back from the end and changes nothing itself; a text of blanks alone gives 0. Callers
// apply the result with setLength or as a record's length.
std::uint32_t trimmedLength(const char* s, std::uint32_t n) {
    while (n > 0 && isBlank(s[n - 1])) --n;
    return n;
}

}  // namespace

// ---- construction and the line list -------------------------------------------------------

TextBuffer::TextBuffer(const ColumnMap& columns, int indent, std::uint32_t cap, std::uint32_t gr,
                       const TextRules& rules)
    : columns_(columns), rules_(rules), capacity_(cap), growth_(gr ? gr : 1), autoIndent_(indent ? 1 : 0) {
    // lines_ holds the stored records and lineBuf_ is the working copy of line lineNo_, counted
    // from 1. growth_ is at least 1 by now, since ensureCapacity takes a remainder by it.
    reset();
}

// Allocates one byte more than length for the terminator. With a null text the characters stay
// unset and the caller must fill them. On failure rec is untouched, and rec.own is for the caller
// to set.
bool TextBuffer::makeRecord(LineRecord& rec, const char* text, std::uint32_t length) {
    char* p = new (std::nothrow) char[length + 1];
    if (!p) return false;
    if (text && length) std::memcpy(p, text, length);
    p[length] = 0;
    rec.text.reset(p);
    rec.length = length;
    return true;
}

// The caller must have made room first: length may reach capacity_, because the buffer has one
// further byte for the terminator.
void TextBuffer::setLength(std::uint32_t length) {
    if (!lineBuf_.text) return;
    lineBuf_.length = length;
    lineBuf_.text[length] = 0;
}

// The current line is read from lineBuf_, because its latest edit may not have reached lines_ yet.
const LineRecord& TextBuffer::lineAt(std::uint32_t n) const {
    return n == lineNo_ ? lineBuf_ : lines_[n - 1];
}

// Reading the flag clears it, so a change is handed out once and a second call gives false until
// something sets it again.
bool TextBuffer::takeWideChange() {
    const bool changed = wideChange_;
    wideChange_ = false;
    return changed;
}

void TextBuffer::reset() {
    lines_.clear();
    clipboard_.clear();
    blockOn_ = 0;
    blockEndLine_ = blockEndIndex_ = anchorLine_ = anchorIndex_ = 0;
    dirty_ = error_ = clipboardLines_ = 0;
    lineCount_ = lineNo_ = col_ = screenCol_ = 0;
    lineBuf_.own.reset();
    // The buffer survives a reset at whatever size it has grown to; it is allocated here on the
    // first call or after an earlier allocation failed.
    if (!lineBuf_.text) {
        lineBuf_.text.reset(new (std::nothrow) char[capacity_ + 1]);
        if (!lineBuf_.text) capacity_ = 0, fail();
    }
    setLength(0);
    try {
        // An empty text is one empty line, not zero lines, so lineNo_ can be 1 and the other
        // methods have a record to work on.
        LineRecord empty;
        if (!makeRecord(empty, "", 0)) fail();
        lines_.push_back(std::move(empty));
    } catch (const std::bad_alloc&) {
        fail();
    }
    lineCount_ = static_cast<std::uint32_t>(lines_.size());
    lineNo_ = lineCount_ ? 1 : 0;
    // A view still shows the previous text.
    wideChange_ = true;
}

// Overwrites the buffer and its dirty flags, so a caller that wants to keep the current edit must
// call storeLine before changing lineNo_.
void TextBuffer::loadLine() {
    const LineRecord& rec = lines_[lineNo_ - 1];
    dirty_ = 0;
    if (!ensureCapacity(rec.length)) {
        // With no room the buffer becomes empty, but dirty_ is already 0, so the next storeLine
        // does not write that emptiness over the record.
        setLength(0);
        return;
    }
    std::memcpy(lineBuf_.text.get(), rec.chars(), rec.length);
    setLength(rec.length);
    lineBuf_.own = rec.own;
}

// Gives 1 when the line is stored, unchanged or deferred, and 0 on failure. A deferred change
// takes two calls: the first drops dirtyDeferred and returns, the second writes the record.
int TextBuffer::storeLine() {
    if (!(dirty_ & dirtyChanged)) return 1;
    if (!lineBuf_.text) return fail(), 0;
    if (dirty_ & dirtyDeferred) {
        dirty_ &= static_cast<std::uint8_t>(~dirtyDeferred);
        return 1;
    }
    // The buffer is trimmed along with the record, so after a store col_ may lie beyond
    // lineBuf_.length. The editing methods allow for that by padding with blanks.
    setLength(trimmedLength(lineBuf_.text.get(), lineBuf_.length));
    LineRecord rec;
    if (!makeRecord(rec, lineBuf_.text.get(), lineBuf_.length)) {
        fail();
        return 0;
    }
    rec.own = lineBuf_.own;
    try {
        lines_.set(lineNo_ - 1, std::move(rec));
    } catch (const std::bad_alloc&) {
        fail();
        return 0;
    }
    // Cleared after the record is in place; on the failure paths above the flag stays set, so a
    // later call tries again.
    dirty_ &= static_cast<std::uint8_t>(~dirtyChanged);
    return 1;
}

// Rounds the size up to a multiple of growth_: with growth_ 64, a need of 130 leaves remainder 2,
// adds 62 and gives 192. The current text is kept, but the buffer may move, so pointers into it
// taken before the call must be fetched again.
int TextBuffer::ensureCapacity(std::uint32_t needed) {
    if (needed < capacity_ && lineBuf_.text) return 1;
    std::uint32_t rounded = needed;
    if (rounded % growth_) rounded += growth_ - rounded % growth_;
    if (rounded <= capacity_ && lineBuf_.text) return 1;
    char* p = new (std::nothrow) char[rounded + 1];
    if (!p) {
        fail();
        return 0;
    }
    std::uint32_t keep = lineBuf_.text ? lineBuf_.length : 0;
    if (keep) std::memcpy(p, lineBuf_.text.get(), keep);
    p[keep] = 0;
    lineBuf_.text.reset(p);
    lineBuf_.length = keep;
    capacity_ = rounded;
    return 1;
}

// A length above maxLineLength is refused without calling fail(), which is left for a failed
// allocation.
int TextBuffer::roomFor(std::uint32_t length) {
    if (length > maxLineLength) return 0;
    return ensureCapacity(length);
}

// Opens an empty line below the current one and moves to it. The current line must be stored
// already, because the buffer is emptied without a look at dirty_.
bool TextBuffer::startNewLine() {
    LineRecord rec;
    if (!makeRecord(rec, "", 0)) return fail(), false;
    try {
        // lineNo_ counts from 1 and lines_ from 0, so lineNo_ is the index just after the current
        // line.
        lines_.insert(lineNo_, std::move(rec));
    } catch (const std::bad_alloc&) {
        return fail(), false;
    }
    ++lineNo_;
    lineCount_ = static_cast<std::uint32_t>(lines_.size());
    setLength(0);
    lineBuf_.own.reset();
    dirty_ = 0;
    col_ = screenCol_ = 0;
    wideChange_ = true;
    return true;
}

// Both ends are line numbers from 1 and both are removed; an empty range does nothing. lineNo_ and
// the buffer are not adjusted, so callers must see to them.
void TextBuffer::eraseLines(std::uint32_t from, std::uint32_t to) {
    if (from > to) return;
    lines_.erase(from - 1, to);
    lineCount_ = static_cast<std::uint32_t>(lines_.size());
}

// Adds text to the current line, ends that line and returns the number of the empty line that
// follows, or 0 on failure. The loop body runs at least once, so an empty or null text still ends
// a line.
std::uint32_t TextBuffer::appendLine(const char* text, std::shared_ptr<const OwnCharacters> own) {
    const char* p = text ? text : "";
    std::uint32_t left = static_cast<std::uint32_t>(std::strlen(p));
    bool pad = left > 0;
    do {
        // Text past the longest line continues on the next one.
        std::uint32_t base = pad ? std::max(lineBuf_.length, col_) : lineBuf_.length;
        std::uint32_t take = std::min(left, maxLineLength - std::min(base, maxLineLength));
        if (!ensureCapacity(base + take)) return 0;
        if (base > lineBuf_.length) std::memset(lineBuf_.text.get() + lineBuf_.length, ' ', base - lineBuf_.length);
        std::memcpy(lineBuf_.text.get() + base, p, take);
        setLength(base + take);
        if (own) lineBuf_.own = own;
        p += take;
        left -= take;
        // Assigned rather than added to the flags, which drops any deferral, so storeLine writes
        // at once before startNewLine empties the buffer.
        dirty_ = dirtyChanged;
        if (!storeLine() || !startNewLine()) return 0;
    } while (left > 0);
    return lineNo_;
}

bool TextBuffer::canAppendSource(std::uint32_t longestLine) const {
    // appendLine would put the first line into this empty one, and need no larger buffer.
    return lineBuf_.text && lineNo_ == lineCount_ && lineBuf_.length == 0 && col_ == 0 && longestLine < capacity_;
}

// Expects the state canAppendSource tests for: the current line is the last and is empty. The last
// record is replaced by a new empty one, so text standing there would be lost.
void TextBuffer::appendSource(std::shared_ptr<const LineSource> source) {
    const std::uint32_t n = source ? source->count() : 0;
    if (n == 0) return;
    // The source's lines go before the current empty line, which ends the text as the
    // empty line after the last appendLine would.
    try {
        LineRecord empty;
        if (!makeRecord(empty, "", 0)) return fail();
        lines_.makeOwn(lineNo_ - 1);
        lines_.insert(lineNo_ - 1, std::move(source));
        lines_.set(lines_.size() - 1, std::move(empty));
    } catch (const std::bad_alloc&) {
        return fail();
    }
    lineCount_ = lines_.size();
    lineNo_ = lineCount_;
    setLength(0);
    dirty_ = 0;
    col_ = screenCol_ = 0;
    wideChange_ = true;
}

// ---- the cursor ---------------------------------------------------------------------------

std::uint32_t TextBuffer::displayColumn(std::uint32_t index) const {
    return columns_.displayColumn(lineBuf_, index);
}

void TextBuffer::columnFromDisplay() { col_ = columns_.columnFromDisplay(lineBuf_, screenCol_); }

void TextBuffer::settleCursor(std::uint32_t index, int direction) {
    col_ = columns_.settleCursor(lineBuf_, index, direction);
}

// Sets the wanted screen column first and derives the index from it; settle goes the other way and
// recomputes screenCol_ from the index.
void TextBuffer::moveToColumn(std::uint32_t column) {
    screenCol_ = column;
    columnFromDisplay();
}

void TextBuffer::settle(int direction) {
    settleCursor(std::min(col_, maxLineLength), direction);
    screenCol_ = displayColumn(col_);
}

int TextBuffer::gotoLine(std::uint32_t n) {
    if (n == 0) return 0;
    if (!storeLine()) return 0;
    lineNo_ = std::min(n, lineCount_);
    loadLine();
    wideChange_ = true;
    columnFromDisplay();
    return 1;
}

int TextBuffer::goTop() {
    if (!storeLine()) return 0;
    lineNo_ = 1;
    loadLine();
    col_ = screenCol_ = 0;
    wideChange_ = true;
    followBlock();
    return 1;
}

// Puts the cursor after the last character of the last line. An active block follows by its end
// line, while its end index stays as it was.
int TextBuffer::goBottom() {
    if (!gotoLine(lineCount_)) return 0;
    col_ = lineBuf_.length;
    screenCol_ = displayColumn(col_);
    followBlock();
    return 1;
}

void TextBuffer::toFirstWord() {
    col_ = 0;
    while (col_ < lineBuf_.length && rules_.isDelimiter(lineBuf_.text[col_])) ++col_;
}

std::optional<EditResult> TextBuffer::editKey(LineEditor& editor, KeyCode k) {
    const bool edit = editor.editable();
    if (edit) {
        // Leaves a quarter of growth_ free beyond the text or the cursor, whichever is further.
        // With length 90, cursor 120 and growth_ 64 the need is 120 + 16 = 136.
        const std::uint32_t need =
            std::min(std::max(lineBuf_.length, col_) + growth_ / 4, maxLineLength);
        if (!ensureCapacity(need)) return std::nullopt;
    }
    // The editor keeps the text below its buffer size, so no edit passes the longest line.
    const std::uint32_t room = edit ? std::min(capacity_, maxLineLength) : capacity_;
    // The size passed counts the terminator, hence room + 1.
    const EditResult r = editor.applyKey(lineBuf_.text.get(), static_cast<int>(room + 1), k,
                                         static_cast<int>(col_));
    col_ = editor.position;
    // Nothing is written in view mode: the cursor goes right as far as the buffer's size.
    if (!edit && col_ > capacity_) col_ = capacity_;
    if (r == EditResult::changed) {
        setLength(editor.length);
        // The storeLine below then just removes the deferral. Each further key sets it again, so a
        // run of typing costs no record until a move or another edit stores the line.
        dirty_ |= dirtyChanged | dirtyDeferred;
        storeLine();
    }
    return r;
}

// ---- the block ----------------------------------------------------------------------------

int TextBuffer::inBlock(std::uint32_t line, std::uint32_t index, std::uint32_t length) const {
    if (!blockOn_) return 0;
    std::uint32_t fl = anchorLine_, fi = anchorIndex_, ll = blockEndLine_, li = blockEndIndex_;
    if (fl == ll) {
        // The end index is exclusive and the two ends may come in either order: anchor 7 and end 3
        // mark indexes 3 to 6. Positions past the text are not marked.
        std::uint32_t lo = std::min(fi, li), hi = std::max(fi, li);
        return line == fl && index < length && index >= lo && index < hi;
    }
    if (fl > ll) std::swap(fl, ll), std::swap(fi, li);
    // On the first of several lines the mark runs on past the end of the text, as the line break
    // belongs to the block; the last line stops before li.
    if (line == fl) return index >= fi || index >= length;
    if (line > fl && line < ll) return 1;
    if (line == ll) return index < li && index < length;
    return 0;
}

int TextBuffer::normalizedBlock(BlockSpan& b) const {
    if (!blockOn_) return 0;
    // Lines removed while the block was on leave it ending at the last line.
    const std::uint32_t endLine = std::clamp(blockEndLine_, 1u, lineCount_);
    const std::uint32_t anchor = std::clamp(anchorLine_, 1u, lineCount_);
    if (endLine > anchor) {
        b = {anchor, anchorIndex_, endLine, blockEndIndex_};
    } else if (endLine == anchor) {
        if (blockEndIndex_ == anchorIndex_) return 0;
        b = {anchor, std::min(anchorIndex_, blockEndIndex_), anchor,
             std::max(anchorIndex_, blockEndIndex_)};
    } else {
        b = {endLine, blockEndIndex_, anchor, anchorIndex_};
    }
    return 1;
}

void TextBuffer::startBlock() {
    markBlock(lineNo_, std::min(col_, lineBuf_.length), lineNo_, col_);
}

// Keeps the two ends in the order given; the anchor may come after the end, and normalizedBlock
// sorts them when needed.
void TextBuffer::markBlock(std::uint32_t aLine, std::uint32_t aIndex, std::uint32_t eLine,
                           std::uint32_t eIndex) {
    blockOn_ = 1;
    anchorLine_ = aLine, anchorIndex_ = aIndex;
    blockEndLine_ = eLine, blockEndIndex_ = eIndex;
    wideChange_ = true;
}

// The coordinates stay, so toggleBlock can bring the same block back.
void TextBuffer::hideBlock() {
    blockOn_ = 0;
    wideChange_ = true;
}

void TextBuffer::followBlock() {
    if (blockOn_) blockEndLine_ = lineNo_;
}

void TextBuffer::extendBlock() {
    if (!blockOn_) return;
    blockEndLine_ = lineNo_;
    blockEndIndex_ = col_;
    wideChange_ = true;
}

// Four zeros mean that no block is remembered, as real line numbers start at 1. True comes back
// when the block was turned on and has an extent; its anchor is then the later end, its moving end
// is the earlier one, and b holds the span.
bool TextBuffer::toggleBlock(BlockSpan& b) {
    if (!blockEndLine_ && !blockEndIndex_ && !anchorLine_ && !anchorIndex_) return false;
    blockOn_ = !blockOn_;
    wideChange_ = true;
    if (!blockOn_ || !normalizedBlock(b)) return false;
    markBlock(b.endLine, b.endIndex, b.startLine, b.startIndex);
    return true;
}

// Despite its name, spannedLines serves as a flag: 0 makes pasteClipboard insert the first record
// within the line, and another value lets several records be pasted as lines.
void TextBuffer::setClipboard(std::vector<LineRecord> records, std::uint8_t spannedLines) {
    clipboard_ = std::move(records);
    clipboardLines_ = spannedLines;
}

// ---- editing ------------------------------------------------------------------------------

std::uint32_t TextBuffer::leadingWidth(const LineRecord& line) const {
    std::uint32_t c = 0;
    // A tab moves to the next stop: with tabMask 7, width 3 becomes (3 | 7) + 1 = 8, and width 8
    // becomes 16. The result is a screen width, not a number of characters.
    for (std::uint32_t i = 0; i < line.length; ++i) {
        if (line.text[i] == ' ') ++c;
        else if (line.text[i] == '\t') c = (c | rules_.tabMask) + 1;
        else break;
    }
    return c;
}

// Walks up from the current line to the nearest one with an indentation. Lines starting at column
// 0 are passed over, even when they hold text, and 0 means that none was found.
std::uint32_t TextBuffer::indentOf() const {
    for (std::uint32_t n = lineNo_; n >= 1; --n)
        if (std::uint32_t w = leadingWidth(lineAt(n))) return w;
    return 0;
}

void TextBuffer::markEdited() {
    setLength(trimmedLength(lineBuf_.text.get(), lineBuf_.length));
    // The deferral only spares the store of this key; the next move stores the line.
    dirty_ |= dirtyChanged | dirtyDeferred;
    storeLine();
    wideChange_ = true;
}

int TextBuffer::splitLine(std::uint32_t at) {
    std::uint32_t k = 0;
    if (autoIndent_) {
        // Storing also trims, so a line of blanks alone is empty by the time indentOf measures it,
        // and the indentation then comes from a line above.
        if (!storeLine()) return 0;
        k = indentOf();
    }
    if (!storeLine()) return 0;
    const std::uint32_t len = lineBuf_.length;
    const char* s = lineBuf_.text.get();
    LineRecord first, second;
    bool ok;
    // Three cases: a cut at or past the end leaves the line whole with an empty one below; a cut
    // left of the indentation k moves the whole line down under an empty one; otherwise the rest
    // moves behind k blanks. Four blanks and "ab cd" cut at 7 with k 4 give four blanks and "ab",
    // then four blanks and "cd".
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
    // Both records are complete before the list is touched, so a failed allocation up to here
    // leaves the lines as they were.
    if (!ok) return fail(), 0;
    first.own = ownPart(lineBuf_, 0, first.length);
    second.own = ownPart(lineBuf_, at >= len ? len : k > at ? 0 : at, len);
    try {
        lines_.makeOwn(lineNo_ - 1);
        lines_.insert(lineNo_, std::move(second));
    } catch (const std::bad_alloc&) {
        return fail(), 0;
    }
    lines_.set(lineNo_ - 1, std::move(first));
    lineCount_ = static_cast<std::uint32_t>(lines_.size());
    ++lineNo_;
    loadLine();
    moveToColumn(k);
    wideChange_ = true;
    return 1;
}

int TextBuffer::joinNext() {
    if (lineNo_ >= lineCount_) return 0;
    const LineRecord& next = lines_[lineNo_];
    // A cursor past the end of the text sets the join point: length 5, cursor 8 and a next line of
    // 4 give three blanks and a line of 12.
    const std::uint32_t at = std::max(lineBuf_.length, col_);
    if (!roomFor(at + next.length)) return 0;
    lineBuf_.own = joinedOwn({{&lineBuf_, 0, lineBuf_.length}, {nullptr, lineBuf_.length, at}, {&next, 0, next.length}});
    if (at > lineBuf_.length) std::memset(lineBuf_.text.get() + lineBuf_.length, ' ', at - lineBuf_.length);
    std::memcpy(lineBuf_.text.get() + at, next.chars(), next.length);
    setLength(at + next.length);
    dirty_ = dirtyChanged;
    // The joined line is stored before the next one is erased, so a failed store does not lose the
    // next line's text.
    if (!storeLine()) return 0;
    eraseLines(lineNo_ + 1, lineNo_ + 1);
    wideChange_ = true;
    return 1;
}

int TextBuffer::joinPrevious() {
    if (lineNo_ <= 1) return 0;
    const LineRecord& prev = lines_[lineNo_ - 2];
    const std::uint32_t join = prev.length, tail = lineBuf_.length;
    if (join + tail > maxLineLength || !ensureCapacity(join + tail)) return 0;
    lineBuf_.own = joinedOwn({{&prev, 0, join}, {&lineBuf_, 0, tail}});
    char* s = lineBuf_.text.get();
    // The current text moves right first, with memmove because the ranges can overlap; copying the
    // previous line in first would overwrite it.
    std::memmove(s + join, s, tail);
    std::memcpy(s, prev.chars(), join);
    setLength(join + tail);
    // prev must not be used after this. With the current record gone and lineNo_ lowered,
    // storeLine writes the joined text over the previous line's record.
    eraseLines(lineNo_, lineNo_);
    --lineNo_;
    dirty_ = dirtyChanged;
    if (!storeLine()) return 0;
    col_ = join;
    screenCol_ = displayColumn(col_);
    wideChange_ = true;
    return 1;
}

int TextBuffer::deleteLine() {
    // A line with others below it is removed, and loadLine brings up its successor without storing
    // the buffer. The last line is emptied instead, which keeps at least one line in the text.
    if (lineNo_ < lineCount_) {
        eraseLines(lineNo_, lineNo_);
        loadLine();
        wideChange_ = true;
        return 1;
    }
    if (lineBuf_.length) {
        setLength(0);
        dirty_ = dirtyChanged;
        if (!storeLine()) return 0;
    }
    col_ = 0;
    return 1;
}

int TextBuffer::deleteWord() {
    const std::uint32_t len = lineBuf_.length;
    if (col_ >= len) return joinNext();
    char* s = lineBuf_.text.get();
    // Removes one delimiter or a run of other characters, then the blanks that follow. If a space
    // is a delimiter, "foo  bar" at column 0 loses 5 characters and leaves "bar". At the end of
    // the line the next line is joined instead.
    std::uint32_t p = col_;
    if (rules_.isDelimiter(s[p])) ++p;
    else while (p < len && !rules_.isDelimiter(s[p])) ++p;
    while (p < len && isBlank(s[p])) ++p;
    std::memmove(s + col_, s + p, len - p);
    setLength(len - (p - col_));
    markEdited();
    return 1;
}

int TextBuffer::deleteToEnd() {
    if (col_ >= lineBuf_.length) return 0;
    setLength(col_);
    markEdited();
    return 1;
}

int TextBuffer::deleteToStart() {
    if (col_ == 0) return 0;
    const std::uint32_t len = lineBuf_.length;
    // With the cursor at or past the end the whole text goes; otherwise the rest moves to column
    // 0.
    if (col_ >= len) {
        setLength(0);
    } else {
        std::memmove(lineBuf_.text.get(), lineBuf_.text.get() + col_, len - col_);
        setLength(len - col_);
    }
    col_ = 0;
    markEdited();
    return 1;
}

int TextBuffer::copyBlock() {
    BlockSpan b;
    // Storing comes first because it trims the current line, and the pieces below are cut from the
    // trimmed text.
    if (!normalizedBlock(b) || !storeLine()) return 0;
    clipboard_.clear();
    auto part = [this](const LineRecord& l, std::uint32_t from, std::uint32_t to) {
        // Both ends are limited to the line's length, so UINT32_MAX below stands for the rest of
        // the line, and a start past the end yields an empty record.
        from = std::min(from, l.length);
        to = std::min(to, l.length);
        LineRecord rec;
        if (!makeRecord(rec, l.chars() + from, to > from ? to - from : 0)) return false;
        rec.own = ownPart(l, from, to);
        clipboard_.push_back(std::move(rec));
        return true;
    };
    bool ok = true;
    try {
        if (b.startLine == b.endLine) {
            clipboardLines_ = 0;
            const LineRecord& l = lineAt(b.startLine);
            // A block lying wholly right of the text is hidden; the clipboard has already been
            // emptied by then.
            if (b.startIndex > l.length) {
                hideBlock();
                return 0;
            }
            ok = part(l, b.startIndex, b.endIndex);
        } else {
            clipboardLines_ = 1;
            clipboard_.reserve(b.endLine - b.startLine + 1);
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
        clipboard_.clear();
        return 0;
    }
    return 1;
}

int TextBuffer::deleteBlock() {
    BlockSpan b;
    if (!normalizedBlock(b)) return 0;
    // Over several lines the first line's kept part (stored, so without trailing blanks),
    // its indentation as blanks and the last line's kept part become one line.
    std::uint32_t head = 0, indent = 0;
    if (b.startLine != b.endLine) {
        // Take a first line of four blanks and "int x", cut at index 8, and a last line keeping
        // "end". The head is 7 after trimming, the indent 4 and the tail 3, so the joined line has
        // 14 characters and the cursor ends at 7.
        const LineRecord& first = lineAt(b.startLine);
        const std::uint32_t cut = std::min(b.startIndex, first.length);
        head = trimmedLength(first.chars(), cut);
        while (indent < b.startIndex && indent < first.length && isBlank(first.text[indent])) ++indent;
        const LineRecord& last = lineAt(b.endLine);
        const std::uint32_t tail = last.length - std::min(b.endIndex, last.length);
        // Refused before anything changes when the joined line would be too long.
        if (head + indent + tail > maxLineLength) return 0;
    }
    // The span is already copied to b. Zeroing the coordinates as well as the flag leaves
    // toggleBlock nothing to restore.
    blockOn_ = 0;
    blockEndLine_ = blockEndIndex_ = anchorLine_ = anchorIndex_ = 0;
    wideChange_ = true;
    if (!gotoLine(b.startLine)) return 0;
    char* s = lineBuf_.text.get();
    const std::uint32_t len = lineBuf_.length;
    if (b.startLine == b.endLine) {
        if (b.startIndex < len) {
            const std::uint32_t to = std::min(b.endIndex, len);
            std::memmove(s + b.startIndex, s + to, len - to);
            setLength(trimmedLength(s, len - (to - b.startIndex)));
            dirty_ = dirtyChanged;
            return storeLine();
        }
        return 1;
    }
    const LineRecord& last = lines_[b.endLine - 1];
    // Computed again, because gotoLine may have stored and so trimmed the last line since the
    // first measurement.
    const std::uint32_t from = std::min(b.endIndex, last.length);
    const std::uint32_t tail = last.length - from;
    if (!ensureCapacity(head + indent + tail)) return 0;
    // Fetched again because ensureCapacity may have replaced the buffer. The head is already in
    // place at its start, so just the blanks and the tail are written.
    s = lineBuf_.text.get();
    std::memset(s + head, ' ', indent);
    std::memcpy(s + head + indent, last.chars() + from, tail);
    setLength(head + indent + tail);
    dirty_ = dirtyChanged;
    if (!storeLine()) return 0;
    eraseLines(b.startLine + 1, b.endLine);
    col_ = head;
    screenCol_ = displayColumn(col_);
    return 1;
}

int TextBuffer::insertText(const char* text) { return insertText(text, lineBuf_.own); }

// Inserts at the cursor without moving it and stores the line at once. text must not point into
// lineBuf_, which may be reallocated before the copy.
int TextBuffer::insertText(const char* text, std::shared_ptr<const OwnCharacters> own) {
    const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(text));
    const std::uint32_t len = lineBuf_.length;
    if (!roomFor(std::max(len, col_) + n)) return 0;
    char* s = lineBuf_.text.get();
    // A cursor past the end is reached with blanks: length 5 and cursor 8 fill indexes 5 to 7
    // before the text is copied in.
    if (col_ > len) {
        std::memset(s + len, ' ', col_ - len);
        std::memcpy(s + col_, text, n);
        setLength(col_ + n);
    } else {
        std::memmove(s + col_ + n, s + col_, len - col_);
        std::memcpy(s + col_, text, n);
        setLength(len + n);
    }
    lineBuf_.own = std::move(own);
    dirty_ = dirtyChanged;
    wideChange_ = true;
    return storeLine();
}

int TextBuffer::pasteClipboard() {
    if (clipboard_.empty()) return 0;
    return clipboardLines_ == 0 || clipboard_.size() == 1 ? pasteRecord() : pasteLines();
}

int TextBuffer::pasteRecord() {
    const LineRecord& rec = clipboard_.front();
    const std::uint32_t len = lineBuf_.length, at = std::min(col_, len);
    if (!insertText(rec.chars(), joinedOwn({{&lineBuf_, 0, at}, {nullptr, len, col_}, {&rec, 0, rec.length},
                                             {&lineBuf_, at, len}})))
        return 0;
    // The anchor goes to the end of the pasted text and the moving end to the cursor, which stays
    // at its start.
    markBlock(lineNo_, col_ + rec.length, lineNo_, col_);
    return 1;
}

// Lines: head + first record, the middle records, last record + tail.
int TextBuffer::pasteLines() {
    if (!storeLine()) return 0;
    // With "abcd", the cursor at 2 and records "X", "Y" and "Z", head and tail are both 2 and the
    // lines become "abX", "Y" and "Zcd". A cursor past the end gives a tail of 0.
    const std::uint32_t head = col_, tail = lineBuf_.length - std::min(col_, lineBuf_.length);
    const LineRecord& last = clipboard_.back();
    // The last pasted line is stored before the rest of the split line joins it.
    const std::uint32_t lastKept = trimmedLength(last.chars(), last.length);
    // Both outer lines are measured before anything changes, so a paste that is too long leaves
    // text and clipboard as they were.
    if (head + clipboard_.front().length > maxLineLength || lastKept + tail > maxLineLength)
        return 0;
    std::vector<LineRecord> added;
    bool ok = makePastedLines(added, head, lastKept);
    try {
        if (ok) {
            lines_.makeOwn(lineNo_ - 1);
            // The first new record replaces the current line and the others go in right after it,
            // so it is taken out of the vector before the insertion.
            LineRecord front = std::move(added.front());
            added.erase(added.begin());
            lines_.insert(lineNo_, std::move(added));
            lines_.set(lineNo_ - 1, std::move(front));
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) return fail(), 0;
    const std::uint32_t more = static_cast<std::uint32_t>(clipboard_.size() - 1);
    lineCount_ = static_cast<std::uint32_t>(lines_.size());
    markBlock(lineNo_ + more, lastKept, lineNo_, head);
    loadLine();
    col_ = head;
    screenCol_ = displayColumn(col_);
    return 1;
}

// Builds the records in added and leaves the line list alone, so a failure midway costs the text
// nothing. pasteLines calls it with at least two records, so front and back are different ones.
bool TextBuffer::makePastedLines(std::vector<LineRecord>& added, std::uint32_t head,
                                 std::uint32_t lastKept) const {
    const std::uint32_t len = lineBuf_.length, cut = std::min(head, len), tail = len - cut;
    const LineRecord& first = clipboard_.front();
    const LineRecord& last = clipboard_.back();
    try {
        added.resize(clipboard_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!makeRecord(added.front(), nullptr, head + first.length)) return false;
    char* p = added.front().text.get();
    std::memcpy(p, lineBuf_.text.get(), cut);
    // Fills the gap when the cursor stands past the end of the text; otherwise cut equals head and
    // nothing is written.
    std::memset(p + cut, ' ', head - cut);
    std::memcpy(p + head, first.chars(), first.length);
    // Trimmed as storeLine would do it, because these records go into the list without passing
    // through the buffer. The length shrinks and the terminator moves, while the allocation keeps
    // its size.
    added.front().length = trimmedLength(p, head + first.length);
    p[added.front().length] = 0;
    added.front().own = joinedOwn({{&lineBuf_, 0, cut}, {nullptr, cut, head}, {&first, 0, first.length}});
    for (std::size_t i = 1; i + 1 < clipboard_.size(); ++i) {
        if (!makeRecord(added[i], clipboard_[i].chars(), clipboard_[i].length)) return false;
        added[i].own = clipboard_[i].own;
    }
    // The last record's trailing blanks are dropped before the tail joins: "Z" with two blanks and
    // a tail "cd" give "Zcd".
    if (!makeRecord(added.back(), nullptr, lastKept + tail)) return false;
    p = added.back().text.get();
    std::memcpy(p, last.chars(), lastKept);
    std::memcpy(p + lastKept, lineBuf_.text.get() + cut, tail);
    added.back().length = trimmedLength(p, lastKept + tail);
    p[added.back().length] = 0;
    added.back().own = joinedOwn({{&last, 0, lastKept}, {&lineBuf_, cut, len}});
    return true;
}
