// The text pane: the text in its window, scrolling, redraw, the position line and the keys.
#include "viewer/textpane.h"

#include <algorithm>
#include <string>

#include "platform/terminal/clipboard.h"
#include "platform/terminal/video.h"
#include "platform/text/cp866.h"
#include "tui/lineedit.h"
#include "tui/window.h"

namespace {

// Alternative codes of the same key, as some keyboards deliver them.
KeyCode canonicalKey(KeyCode k) {
    // Keys::table is searched by exact code, so a key that arrives as a bare control character
    // must take its table code here, before runKeys uses it for anything else.
    switch (k) {
    case 0x001A: return key::CtrlZ;
    case 0x000D: return key::Enter;
    case 0x0009: return key::Tab;
    case 0x0008: return key::Backspace;
    default: return k;
    }
}

}  // namespace

// ---- construction, the window, drawing ----------------------------------------------------

TextPane::TextPane(const TextRules& rules, Window* w, LineEditor* e, int indent, std::uint32_t cap,
                   std::uint32_t gr)
    : window_(w), editor_(e), text_(*this, indent, cap, gr, rules) {
    // Window, editor and text buffer refer to the same rules object, so tab stops and delimiters
    // agree between them; it must outlive the pane.
    w->rules = &rules;
    e->rules = &rules;
    takeWindowSize();
}

// The window goes first, putting the screen under it back.
TextPane::~TextPane() { window_.reset(); }

bool TextPane::editMode() const { return editor_ && editor_->editable(); }

// The lower bounds matter: with width_ at least 1, width_ - 1u in scrollToShow cannot wrap.
// lastRow_ is an index, so a window 25 rows high gives 24.
void TextPane::takeWindowSize() {
    width_ = static_cast<std::uint16_t>(std::max(1, window_->width()));
    lastRow_ = static_cast<std::uint16_t>(std::max(0, window_->height() - 1));
    if (cursorRow_ > lastRow_) cursorRow_ = lastRow_;
}

void TextPane::reset(int flags) {
    if (flags & resetText) {
        text_.reset();
        cursorRow_ = 0;
        hscroll_ = 0;
    }
    if (flags & resetUncover) window_->refresh(true, 0);
}

void TextPane::relayout() {
    takeWindowSize();
    window_->refresh(false, refreshClear | refreshFrame);
    // The frame has just been redrawn, so showPosition has no cells of an older indicator to give
    // back.
    indicatorWidth_ = 0;
    adjustHScroll();
    redraw_ = 1;
    redrawAll(0);
}

bool TextPane::needsRedraw() {
    // takeWideChange reports a change once; redraw_ holds on to it until redrawAll has drawn, so
    // asking twice, as afterKey and redrawAll do, loses nothing.
    if (text_.takeWideChange()) redraw_ = 1;
    return redraw_ != 0;
}

void TextPane::redrawAll(std::uint16_t startRow) {
    if (!needsRedraw() || text_.lines().empty()) return;
    hideCursor();
    // The top line never lies before line 1.
    const std::uint32_t lineNo = text_.lineNo();
    if (cursorRow_ > lastRow_) cursorRow_ = lastRow_;
    if (cursorRow_ >= lineNo) cursorRow_ = static_cast<std::uint16_t>(lineNo ? lineNo - 1 : 0);
    const std::uint32_t top = lineNo - cursorRow_;
    for (std::uint32_t r = startRow; r <= lastRow_; ++r) {
        const std::uint32_t n = top + r;
        window_->setPos(static_cast<int>(r), 0);
        if (n > text_.lineCount()) {
            window_->clearToEnd();
            break;
        }
        // For the current line this is the line buffer, so edits not yet stored are drawn too.
        drawLine(n, text_.lineAt(n));
    }
    redraw_ = 0;
}

void TextPane::showPosition() {
    window_->setPos(lastRow_ + 1, 1);
    int shown = window_->printFormat(" %3u:%3u ", static_cast<unsigned>(text_.lineNo()),
                                     static_cast<unsigned>(text_.screenCol() + 1));
    // A shorter indicator gives the frame back to what the longer one covered.
    if (shown < indicatorWidth_) {
        const AreaColors& c = *window_->colors;
        const std::uint8_t horizontal = frameTable[std::min<int>(c.frameType, frameTypeCount - 1)][1];
        for (int i = shown; i < indicatorWidth_ && 1 + i < width_; ++i)
            putCell(window_->bottom + 1, window_->left + 1 + i, Cell(c.frame, horizontal));
    }
    indicatorWidth_ = shown;
    setCursor(window_->top + cursorRow_, window_->left + static_cast<int>(text_.screenCol() - hscroll_));
}

void TextPane::offerClipboard() const {
    // The system's clipboard gets the text's own characters, the in-memory one its CP866 form.
    std::string text, utf8;
    for (const LineRecord& rec : text_.clipboard()) {
        // Newlines stand between records, not after the last: three records give two, a block
        // inside one line gives none.
        if (&rec != &text_.clipboard().front()) text += '\n', utf8 += '\n';
        text.append(rec.chars(), rec.length);
        utf8 += rec.own ? ownText(rec, 0, rec.length) : cp866::toUtf8(std::string_view(rec.chars(), rec.length));
    }
    clipboardOffer(text, utf8);
}

// ---- positions and scrolling --------------------------------------------------------------

void TextPane::goTop() {
    // On failure the old line is still current, so its row and scroll must stay as well.
    if (!text_.goTop()) return;
    hscroll_ = 0;
    cursorRow_ = 0;
}

// Goes to a place and chooses its row: a short move keeps the top line where it can, a move of
// more than lastRow_ lines does not try to. The row is worked out from the line the buffer then
// stands on, because gotoLine stops at the last line.
int TextPane::gotoPos(std::uint32_t line, std::uint32_t index) {
    const std::uint32_t old = text_.lineNo();
    text_.gotoLine(line);
    // The index is turned into a display column because moveToColumn derives the cursor from a
    // column and makes that the one kept by later moves between lines.
    const std::uint32_t aim = text_.displayColumn(std::min(index, maxLineLength));
    scrollToShow(aim);
    text_.moveToColumn(aim);
    text_.settle(+1);
    adjustHScroll();
    const std::uint32_t d = text_.lineNo(), k = lastRow_;
    if ((old > d ? old - d : d - old) > k) {
        cursorRow_ = static_cast<std::uint16_t>(k < d ? k / 2 : d - 1);
    } else if (d > old) {
        std::uint32_t m = d - old;
        // From row 20 with k 24, 3 lines down is row 23 and the top line stays; 10 lines down
        // would be row 30, so the line goes to row 12.
        cursorRow_ = static_cast<std::uint16_t>(cursorRow_ + m <= k ? cursorRow_ + m : k / 2);
    } else {
        std::uint32_t m = old - d;
        if (cursorRow_ >= m) cursorRow_ = static_cast<std::uint16_t>(cursorRow_ - m);
        else cursorRow_ = static_cast<std::uint16_t>(k >= d ? d - 1 : k / 2);
    }
    redraw_ = 1;
    return 1;
}

// Scrolls no further than needed to have column within hscroll_ and hscroll_ + width_ - 1. With
// width 80 and hscroll_ 0, column 100 gives 21, showing columns 21 to 100. The first test also
// keeps the subtraction in the second from wrapping.
void TextPane::scrollToShow(std::uint32_t column) {
    const std::uint32_t old = hscroll_;
    if (hscroll_ > column) hscroll_ = column;
    else if (column - hscroll_ > width_ - 1u) hscroll_ = column - width_ + 1u;
    if (hscroll_ != old) redraw_ = 1;
}

void TextPane::adjustHScroll() { scrollToShow(text_.screenCol()); }

void TextPane::lineUp() {
    if (text_.lineNo() <= 1 || !text_.gotoLine(text_.lineNo() - 1)) return;
    // In row 0 the row stays; since the top line is reckoned back from the current one, the text
    // then moves down by one line.
    if (cursorRow_ > 0) --cursorRow_;
    text_.followBlock();
}

void TextPane::lineDown() {
    if (text_.lineNo() >= text_.lineCount() || !text_.gotoLine(text_.lineNo() + 1)) return;
    if (cursorRow_ < lastRow_) ++cursorRow_;
    text_.followBlock();
}

void TextPane::pageUp() {
    std::int64_t target = static_cast<std::int64_t>(text_.lineNo()) - lastRow_;
    std::uint16_t row = cursorRow_;
    if (target <= 1) target = 1, row = 0;
    else if (target <= lastRow_) row = static_cast<std::uint16_t>(target - 1);
    if (text_.gotoLine(static_cast<std::uint32_t>(target))) cursorRow_ = row;
    text_.followBlock();
}

void TextPane::pageDown() {
    const std::uint32_t lineNo = text_.lineNo(), lineCount = text_.lineCount();
    // 64 bits keep the sum from wrapping at high line numbers.
    const std::uint64_t target = static_cast<std::uint64_t>(lineNo) + lastRow_;
    if (lineCount > target) {
        text_.gotoLine(static_cast<std::uint32_t>(target));
    } else {
        const std::uint32_t b = lineCount - lineNo;
        std::uint16_t row = cursorRow_;
        if (b > 0) row = static_cast<std::uint16_t>(std::uint32_t(lastRow_ - cursorRow_) >= b ? cursorRow_ + b : b);
        if (text_.gotoLine(lineCount)) cursorRow_ = row;
    }
    text_.followBlock();
}

void TextPane::goBottom() {
    const std::uint32_t d = text_.lineCount() - text_.lineNo();
    const std::uint16_t row = static_cast<std::uint16_t>(
        d < lastRow_ && std::uint32_t(lastRow_ - cursorRow_) >= d ? cursorRow_ + d : lastRow_);
    if (!text_.goBottom()) return;
    cursorRow_ = row;
    adjustHScroll();
    redraw_ = 1;
}

void TextPane::windowTop() {
    if (text_.gotoLine(text_.lineNo() - cursorRow_)) cursorRow_ = 0;
    text_.followBlock();
}

void TextPane::windowBottom() {
    const std::uint32_t lineNo = text_.lineNo(), lineCount = text_.lineCount();
    if (lineNo >= lineCount) return;
    // r rows and m lines lie below the cursor. When the text ends first, the cursor stops on its
    // last line: row 5 with 3 lines to go becomes row 8.
    const std::uint32_t r = lastRow_ - cursorRow_, m = lineCount - lineNo;
    if (m < r) {
        if (text_.gotoLine(lineCount)) cursorRow_ = static_cast<std::uint16_t>(cursorRow_ + m);
    } else if (text_.gotoLine(lineNo + r)) {
        cursorRow_ = lastRow_;
    }
    text_.followBlock();
}

void TextPane::scrollTextDown() {
    if (cursorRow_ + 1u < text_.lineNo()) text_.gotoLine(text_.lineNo() - 1);
    redraw_ = 1;
    text_.followBlock();
}

void TextPane::scrollTextUp() {
    if (text_.lineNo() < text_.lineCount()) text_.gotoLine(text_.lineNo() + 1);
    redraw_ = 1;
    text_.followBlock();
}

bool TextPane::pointAt(int row, int column) {
    if (row < 0 || row > lastRow_ || column < 0 || column >= width_) return false;
    const std::uint32_t n = text_.lineNo() - cursorRow_ + static_cast<std::uint32_t>(row);
    if (n > text_.lineCount() || !text_.gotoLine(n)) return false;
    cursorRow_ = static_cast<std::uint16_t>(row);
    text_.moveToColumn(hscroll_ + static_cast<std::uint32_t>(column));
    text_.settle(+1);
    // Settling may have pushed the cursor past the right edge.
    adjustHScroll();
    text_.followBlock();
    return true;
}

void TextPane::toggleBlock() {
    BlockSpan b;
    if (text_.toggleBlock(b)) gotoPos(b.startLine, b.startIndex);
}

// ---- edits as the window shows them -------------------------------------------------------

int TextPane::joinPrevious() {
    if (!text_.joinPrevious()) return 0;
    if (cursorRow_ > 0) --cursorRow_;
    return 1;
}

int TextPane::deleteLine() {
    const bool last = text_.lineNo() >= text_.lineCount();
    if (!text_.deleteLine()) return 0;
    // The last line was only emptied.
    if (last) {
        window_->setPos(cursorRow_, 0);
        window_->clearLine(0);
    }
    return 1;
}

int TextPane::copyBlock() {
    if (!text_.copyBlock()) return 0;
    offerClipboard();
    return 1;
}

// Leaves cursorRow_ alone: the key handlers call goBlockStart first, so the row is already that of
// the block's first line.
int TextPane::deleteBlock() {
    BlockSpan b;
    const bool joinsLines = text_.normalizedBlock(b) && b.startLine != b.endLine;
    if (!text_.deleteBlock()) return 0;
    // The joined line is shown from its start on.
    if (joinsLines) hscroll_ = 0;
    return 1;
}

int TextPane::pasteClipboard() {
    const std::uint32_t before = text_.lineCount();
    if (!text_.pasteClipboard()) return 0;
    // Pasted lines that would reach below the window start it.
    const std::uint32_t more = text_.lineCount() - before;
    // With lastRow_ 24 and the cursor in row 20, 3 more lines reach row 23 and the row stays; 10
    // more would reach row 30, so it becomes 0.
    if (more > 0 && cursorRow_ + more > lastRow_) cursorRow_ = 0;
    return 1;
}

void TextPane::splitAtCursor() {
    // On the last row the row stays and the text moves up instead.
    if (text_.splitLine(text_.col()) && cursorRow_ < lastRow_) ++cursorRow_;
}

bool TextPane::goBlockStart() {
    BlockSpan b;
    // Without a block the cursor does not move, and false sends Backspace and Del on to the line
    // editor.
    if (!text_.normalizedBlock(b)) return false;
    gotoPos(b.startLine, b.startIndex);
    return true;
}

// ---- keys ---------------------------------------------------------------------------------

// What each key does in view mode and in edit mode. A handler returns false when the key is
// left to the caller.
struct TextPane::Keys {
    using Handler = bool (*)(TextPane&, KeyCode, int& direction);
    struct Binding {
        KeyCode key;
        Handler view, edit;
    };

    // An operation of the pane or of its text; the key is kept, whatever the operation reports.
    template <auto op>
    static bool paneOp(TextPane& p, KeyCode, int&) {
        (p.*op)();
        return true;
    }
    template <auto op>
    static bool textOp(TextPane& p, KeyCode, int&) {
        (p.text_.*op)();
        return true;
    }
    // False makes runKeys store the line and return the key to its caller.
    static bool giveBack(TextPane&, KeyCode, int&) { return false; }
    static bool editorStep(TextPane& p, KeyCode k, int& d) { return p.lineEditorStep(k, d); }
    static bool copyAndGiveBack(TextPane& p, KeyCode, int&) {
        p.copyBlock();
        // The caller gets the key as well, after the copy. After a memory failure it does not;
        // runKeys then ends with keysFailed.
        return p.text_.error() != 0;
    }
    static bool backspace(TextPane& p, KeyCode k, int& d) {
        if (!p.goBlockStart()) return p.lineEditorStep(k, d);
        p.deleteBlock();
        return true;
    }
    static bool del(TextPane& p, KeyCode k, int& d) {
        if (!p.goBlockStart()) return p.lineEditorStep(k, d);
        // Unlike Backspace, Del copies the block first, and removes it only if that worked, so the
        // text is not lost.
        if (p.copyBlock() && !p.text_.error()) p.deleteBlock();
        return true;
    }
    static bool ins(TextPane& p, KeyCode k, int& d) {
        // Without a block this key toggles insert mode in the line editor; with one, the clipboard
        // replaces the block.
        if (!p.text_.blockOn()) return p.lineEditorStep(k, d);
        if (p.goBlockStart()) p.deleteBlock();
        p.pasteClipboard();
        return true;
    }
    static bool cut(TextPane& p, KeyCode, int&) {
        if (p.goBlockStart() && p.copyBlock() && !p.text_.error()) p.deleteBlock();
        return true;
    }

    static const Binding table[];
};

// Keys not listed, such as Left, Right and the characters, go to the line editor. Handlers receive
// codes as canonicalKey leaves them.
const TextPane::Keys::Binding TextPane::Keys::table[] = {
    {key::Up, paneOp<&TextPane::lineUp>, paneOp<&TextPane::lineUp>},
    {key::Down, paneOp<&TextPane::lineDown>, paneOp<&TextPane::lineDown>},
    {key::PgUp, paneOp<&TextPane::pageUp>, paneOp<&TextPane::pageUp>},
    {key::PgDn, paneOp<&TextPane::pageDown>, paneOp<&TextPane::pageDown>},
    {key::CtrlPgUp, paneOp<&TextPane::goTop>, paneOp<&TextPane::goTop>},
    {key::CtrlPgDn, paneOp<&TextPane::goBottom>, paneOp<&TextPane::goBottom>},
    {key::CtrlHome, paneOp<&TextPane::windowTop>, paneOp<&TextPane::windowTop>},
    {key::CtrlEnd, paneOp<&TextPane::windowBottom>, paneOp<&TextPane::windowBottom>},
    {key::CtrlW, paneOp<&TextPane::scrollTextDown>, paneOp<&TextPane::scrollTextDown>},
    {key::CtrlZ, paneOp<&TextPane::scrollTextUp>, paneOp<&TextPane::scrollTextUp>},
    {key::CtrlH, paneOp<&TextPane::toggleBlock>, paneOp<&TextPane::toggleBlock>},
    {key::CtrlC, copyAndGiveBack, paneOp<&TextPane::copyBlock>},
    {key::Enter, giveBack, paneOp<&TextPane::splitAtCursor>},
    {key::Tab, giveBack, editorStep},
    {key::Backspace, giveBack, backspace},
    {key::Del, giveBack, del},
    {key::Ins, giveBack, ins},
    {key::CtrlX, giveBack, cut},
    {key::CtrlV, giveBack, paneOp<&TextPane::pasteClipboard>},
    {key::CtrlY, giveBack, paneOp<&TextPane::deleteLine>},
    {key::CtrlT, giveBack, textOp<&TextBuffer::deleteWord>},
    {key::CtrlE, giveBack, textOp<&TextBuffer::deleteToEnd>},
    {key::CtrlB, giveBack, textOp<&TextBuffer::deleteToStart>},
};

bool TextPane::dispatchKey(KeyCode k, int& direction) {
    const bool edit = editMode();
    for (const Keys::Binding& b : Keys::table)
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
    const std::optional<EditResult> r = text_.editKey(*editor_, k);
    if (!r) return true;  // no room for the key: dropped
    // The editor knows one line only and reports a key that would cross its edge; the crossing to
    // the neighbouring line is done here. In view mode the two deleting cases keep the key but
    // join nothing.
    switch (*r) {
    case EditResult::changed:
        return true;
    case EditResult::backspaceAtStart:
        if (edit) joinPrevious();
        return true;
    case EditResult::delAtEnd:
        if (edit) text_.joinNext();
        return true;
    case EditResult::beforeStart:
        if (text_.lineNo() > 1) {
            lineUp();
            text_.toLineEnd();
        }
        return true;
    case EditResult::afterEnd:
        if (text_.lineNo() < text_.lineCount()) {
            lineDown();
            text_.toFirstWord();
        }
        return true;
    case EditResult::moved:
    case EditResult::insertToggled:
    case EditResult::notMine:
        return plainKey(k, direction);
    default:
        return false;  // Esc, Enter, Up, Down: the caller's keys
    }
}

bool TextPane::plainKey(KeyCode k, int& direction) {
    const bool edit = editMode();
    switch (k) {
    case key::Left:
    case key::Home:
    case key::CtrlLeft:
    case key::Backspace:
        // settle must step off undisplayed characters the way the cursor was going; with +1, Left
        // would be pushed back over them and never get past.
        direction = -1;
        return true;
    case key::Right:
    case key::End:
    case key::CtrlRight:
        return true;
    case key::Ins:
        if (!edit) return false;
        // The editor has already handled the key, so insert holds the new state.
        setCursorShape(editor_->insert ? 0x0607 : 0x000D);
        return true;
    default:
        // A character or Tab that found no room: dropped, the line stays as it is.
        return edit && ((k & 0xFF) >= 0x20 || k == key::Tab);
    }
}

void TextPane::afterKey(int direction) {
    // The order counts: settling fixes the index and display column that the block end and the
    // scroll are taken from, and both of these may call for a full redraw, so needsRedraw is asked
    // after them. If it says no, the current row alone is drawn and redrawAll returns at once.
    text_.settle(direction);
    text_.extendBlock();
    adjustHScroll();
    if (!needsRedraw()) {
        window_->setPos(cursorRow_, 0);
        drawLine(text_.lineNo(), text_.lineBuf());
    }
    redrawAll(0);
}

void TextPane::markByShift(KeyCode k) {
    const std::uint8_t shift = shiftState();
    if (shift & shiftEither) {
        // Moving with the block shown changes which text is marked, beyond the current line.
        if (text_.blockOn()) redraw_ = 1;
        else if ((k & 0xFF) == 0) text_.startBlock();
    } else if (!(shift & shiftCtrl) && text_.blockOn()) {
        text_.hideBlock();
    }
}

KeyCode TextPane::runKeys(int flags) {
    for (;;) {
        if (!text_.lineBuf().text) return keysFailed;
        if (flags & showPositionFirst) showPosition();
        setCursor(window_->top + cursorRow_, window_->left + static_cast<int>(text_.screenCol() - hscroll_));
        const KeyCode k = canonicalKey(editor_->readKey());
        hideCursor();
        // Before the key is carried out, so that a new block is anchored where the cursor stood
        // before the move.
        markByShift(k);
        int direction = +1;
        // A key goes back to the caller only with the line stored; if storing fails, the loop
        // carries on to the error check below.
        if (!dispatchKey(k, direction) && !text_.error() && text_.storeLine()) return k;
        afterKey(direction);
        if (text_.error()) {
            // The edits of the line since it was last stored are lost.
            text_.loadLine();
            redraw_ = 1;
            redrawAll(0);
            return keysFailed;
        }
        // View mode returns after each key it handles; edit mode loops until a key is for the
        // caller or memory fails.
        if (!editMode()) return keyHandled;
    }
}
