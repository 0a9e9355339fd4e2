// The text pane: a text buffer shown in a window, scrolled with the cursor, redrawn, and the
// keys that move through it, mark a block and edit it.
#pragma once
#include <cstdint>
#include <memory>

#include "common/errors.h"
#include "platform/terminal/keys.h"
#include "viewer/textbuffer.h"

class Window;
class LineEditor;

// The derived pane says how a line is drawn and how its indexes map to display columns.
class TextPane : public Object, private ColumnMap {
public:
    static constexpr std::uint32_t maxLineLength = TextBuffer::maxLineLength;

    // Pre: window and editor are heap objects; the pane owns and destroys both. They and the
    // text follow rules, which outlives the pane.
    TextPane(const TextRules& rules, Window* window, LineEditor* editor, int autoIndent,
             std::uint32_t capacity, std::uint32_t growth);
    ~TextPane() override;
    TextPane(const TextPane&) = delete;
    TextPane& operator=(const TextPane&) = delete;

    // Draws a line at the window's output row.
    virtual void drawLine(std::uint32_t lineNo, const LineRecord& line) = 0;

    TextBuffer& text() { return text_; }
    const TextBuffer& text() const { return text_; }
    Window* window() const { return window_.get(); }  // the pane draws into its inner area
    std::uint16_t width() const { return width_; }      // inner width of the window
    std::uint16_t lastRow() const { return lastRow_; }  // inner height - 1
    // Row of the current line. Invariant once drawn: cursorRow <= lastRow and cursorRow <
    // lineNo, the window shows lines lineNo - cursorRow ... lineNo - cursorRow + lastRow.
    std::uint16_t cursorRow() const { return cursorRow_; }
    std::uint32_t hscroll() const { return hscroll_; }  // first display column shown

    // Mode of the pane: the editor's editable bit.
    bool editMode() const;
    bool viewMode() const { return !editMode(); }

    // reset flags.
    static constexpr int resetText = 0x01;     // one empty line, no block, no clipboard, cursor home
    static constexpr int resetUncover = 0x02;  // the screen under the window shows again
    void reset(int flags);
    // After the window was moved, resized or swapped: clear, frame and redraw.
    void relayout();
    void goTop();
    int gotoPos(std::uint32_t line, std::uint32_t index);
    // Draws the window's rows from startRow down when redraw is set; touches only those rows.
    void redrawAll(std::uint16_t startRow);
    // The whole window is drawn at the next redrawAll.
    void invalidate() { redraw_ = 1; }
    // " line:column " on the bottom frame line, and the hardware cursor at the cursor.
    void showPosition();

    // Vertical moves; each keeps the cursor's display column.
    void lineUp();
    void lineDown();
    void pageUp();
    void pageDown();
    void goBottom();
    void windowTop();
    void windowBottom();
    void scrollTextDown();
    void scrollTextUp();
    // The cursor to what the window shows at its row and column, on that row; false (nothing
    // moved) when no line is shown there.
    bool pointAt(int row, int column);
    void adjustHScroll();
    void toggleBlock();

    // runKeys flag: " line:column " is shown before each key.
    static constexpr int showPositionFirst = 0x01;
    // runKeys results besides the key code of a key left to the caller (the line stored).
    static constexpr KeyCode keysFailed = 0;  // after an allocation failure
    static constexpr KeyCode keyHandled = 1;  // a key handled in view mode
    KeyCode runKeys(int flags);

private:
    struct Keys;  // the key table

    // The window's inner size into width and lastRow, keeping the cursor row inside.
    void takeWindowSize();
    // hscroll moved as little as shows display column column.
    void scrollToShow(std::uint32_t column);
    // Whether the whole window is to be drawn: the pane's reasons or the text's.
    bool needsRedraw();
    // The text's clipboard, its lines ended by LF, to the system's clipboard.
    void offerClipboard() const;

    // The text's edits with what they change in the window: rows, scrolling, the system's
    // clipboard.
    int joinPrevious();
    int deleteLine();
    int copyBlock();
    int deleteBlock();
    int pasteClipboard();
    void splitAtCursor();
    // With a non-empty block: the cursor to its start; false without one.
    bool goBlockStart();

    // Shift starts a block with a cursor or function key and keeps it; a key with neither
    // Shift nor Ctrl hides it.
    void markByShift(KeyCode key);
    // One key of the key table; false when the key is left to the caller.
    bool dispatchKey(KeyCode key, int& direction);
    bool lineEditorStep(KeyCode key, int& direction);
    // A key the line editor gave back as it was: a move within the line, or not the pane's.
    bool plainKey(KeyCode key, int& direction);
    void afterKey(int direction);

    std::unique_ptr<Window> window_;
    std::unique_ptr<LineEditor> editor_;  // edits the current line key by key
    TextBuffer text_;
    std::uint16_t width_ = 0;
    std::uint16_t lastRow_ = 0;
    std::uint16_t cursorRow_ = 0;
    std::uint32_t hscroll_ = 0;
    std::uint8_t redraw_ = 0;  // the whole window must be drawn again
    // Bottom frame columns the position indicator covered last time.
    int indicatorWidth_ = 0;
};
