// The text pane: line storage, cursor, scrolling, redraw, block clipboard, editing and keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/errors.h"
#include "platform/keys.h"
#include "viewer/linestore.h"

class Window;
class LineEditor;
enum class EditResult;

// A block from its earlier position (inclusive) to its later one (exclusive).
struct BlockSpan {
    std::uint32_t startLine = 0;
    std::uint32_t startIndex = 0;
    std::uint32_t endLine = 0;
    std::uint32_t endIndex = 0;
};

// Line numbers, counts and columns are 32-bit: the pane holds texts of any number of lines
// (an index of 200,000 keywords is a text of 200,000 lines). Whoever keeps one of them in a
// 16-bit field of a file must clamp it there.
class TextPane : public Object {
public:
    // Longest line an edit may produce. Appended text that is longer continues on further
    // lines; an edit that would exceed it (typing, Tab, a join, an insertion, a paste) is
    // refused and leaves the text as it was.
    static constexpr std::uint32_t maxLineLength = 16000;

    enum : std::uint8_t {
        dirtyChanged = 0x01,   // the line buffer differs from the stored line
        dirtyDeferred = 0x04,  // the next storeLine only clears this bit (a key-by-key edit)
    };
    enum : std::uint8_t { errorNoMemory = 0xFF };

    // Pre: window and editor are heap objects; the pane owns and destroys both.
    TextPane(Window* window, LineEditor* editor, int autoIndent, std::uint32_t capacity,
             std::uint32_t growth);
    ~TextPane() override;
    TextPane(const TextPane&) = delete;
    TextPane& operator=(const TextPane&) = delete;

    // How a line is drawn and how indexes map to display columns.
    virtual void drawLine(std::uint32_t lineNo, const LineRecord& line) = 0;
    virtual std::uint32_t displayColumn(std::uint32_t index) = 0;
    virtual void columnFromDisplay() = 0;
    virtual void settleCursor(std::uint32_t index, int direction) = 0;

    // Mode of the pane: the editor's editable bit.
    bool editMode() const;
    bool viewMode() const { return !editMode(); }

    // reset flags.
    static constexpr int resetText = 0x01;     // one empty line, no block, no clipboard, cursor home
    static constexpr int resetUncover = 0x02;  // the screen under the window shows again
    void reset(int flags);
    // After the window was moved, resized or swapped: clear, frame and redraw.
    void relayout();
    // Appends text to the current line and starts a new empty current line; the new lineNo.
    // 0 when memory runs out.
    std::uint32_t appendLine(const char* text);
    // Whether appendSource would come to the same as appendLine for each line of a source
    // whose lines are at most longestLine long: the pane stands on its last line, empty, at
    // index 0, with room for such a line.
    bool canAppendSource(std::uint32_t longestLine) const;
    // The source's lines, without their being read. Pre: canAppendSource.
    void appendSource(std::shared_ptr<const LineSource> source);
    void goTop();
    // 0 for line 0 or when the line buffer cannot be stored; 1 otherwise (stops at the end).
    int gotoLine(std::uint32_t n);
    int gotoPos(std::uint32_t line, std::uint32_t index);
    // Draws the window's rows from startRow down when redraw is set; touches only those rows.
    void redrawAll(std::uint16_t startRow);
    // " line:column " on the bottom frame line, and the hardware cursor at the cursor.
    void showPosition();
    int inBlock(std::uint32_t line, std::uint32_t index, std::uint32_t lineLength) const;

    // The line buffer and the list.
    void loadLine();
    int storeLine();
    int ensureCapacity(std::uint32_t needed);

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
    void adjustHScroll();
    void toggleBlock();

    // Editing and the block clipboard. Each returns 1 when it did its work, 0 otherwise.
    std::uint32_t indentOf();
    int splitLine(std::uint32_t at);
    int joinNext();
    int joinPrevious();
    int deleteLine();
    int deleteWord();
    int deleteToEnd();
    int deleteToStart();
    int normalizedBlock(BlockSpan& block) const;
    // The clipboard becomes the block, and is offered to the system's clipboard too.
    int copyBlock();
    int deleteBlock();
    int insertText(const char* text);
    int pasteClipboard();

    // runKeys flag: " line:column " is shown before each key.
    static constexpr int showPositionFirst = 0x01;
    // runKeys results besides the key code of a key left to the caller (the line stored).
    static constexpr KeyCode keysFailed = 0;  // after an allocation failure
    static constexpr KeyCode keyHandled = 1;  // a key handled in view mode
    KeyCode runKeys(int flags);

    // Line n (from 1) as the pane holds it: the current one from the line buffer.
    const LineRecord& lineAt(std::uint32_t n) const;

    Window* window = nullptr;      // owned; the pane draws into its inner area
    LineEditor* editor = nullptr;  // owned; edits the current line key by key
    LineStore lines;                    // the text; lines[lineNo - 1] is the current line
    std::vector<LineRecord> clipboard;  // the last copied block, one record per line
    std::uint16_t width = 0;      // inner width of the window
    std::uint16_t lastRow = 0;    // inner height - 1
    // Row of the current line. Invariant: cursorRow <= lastRow and cursorRow < lineNo, the
    // window shows lines lineNo - cursorRow ... lineNo - cursorRow + lastRow.
    std::uint16_t cursorRow = 0;
    std::uint32_t lineCount = 0;  // lines in the text, at least 1 (= lines.size())
    std::uint32_t lineNo = 0;     // current line, from 1
    // Cursor index into the current line; may lie beyond its end, never beyond maxLineLength.
    std::uint32_t col = 0;
    std::uint32_t screenCol = 0;  // display column of the cursor: displayColumn(col)
    std::uint32_t hscroll = 0;    // first display column shown
    // Copy of the current line that edits go to; room for capacity characters and the NUL.
    // Invariant: neither it nor the stored lines end in blanks once stored.
    LineRecord lineBuf;
    std::uint16_t blockOn = 0;          // the block is shown and follows the cursor
    std::uint32_t blockEndLine = 0;     // the end that follows the cursor
    std::uint32_t blockEndIndex = 0;
    std::uint32_t anchorLine = 0;       // the end where marking began
    std::uint32_t anchorIndex = 0;
    std::uint32_t capacity = 0;   // characters lineBuf can hold
    std::uint32_t growth = 0;     // capacity grows in multiples of this
    std::uint8_t dirty = 0;       // dirtyChanged | dirtyDeferred
    std::uint8_t autoIndent = 0;  // Enter indents the new line like the text above
    std::uint8_t error = 0;       // errorNoMemory after an allocation failure, until reset
    std::uint8_t clipboardLines = 0;  // 1 when the clipboard holds a block that spanned lines
    std::uint8_t redraw = 0;      // the whole window must be drawn again

protected:
    // The pane's clipboard, its lines ended by LF, to the system's clipboard.
    void offerClipboard() const;

    // The window's inner size into width and lastRow, keeping the cursor row inside.
    void takeWindowSize();
    // Makes a line record of length characters, copied from text unless it is null (the
    // caller fills them); false when memory runs out.
    static bool makeRecord(LineRecord& rec, const char* text, std::uint32_t length);
    // With a block on, its following end goes to the current line.
    void followBlock();
    // A line's leading whitespace measured in display columns.
    static std::uint32_t leadingWidth(const LineRecord& line);
    // After an edit inside the line: trims it and marks it changed, to be stored on leaving.
    void markEdited();
    void setLength(std::uint32_t length);
    // Refuses growth of the line past maxLineLength; ensures room otherwise.
    int roomFor(std::uint32_t length);
    void fail();
    // Removes lines [from, to] (1-based, inclusive) from the list.
    void eraseLines(std::uint32_t from, std::uint32_t to);

    // Inserts an empty current line after the current one (appendLine's second half).
    bool startNewLine();
    // Bottom frame columns the position indicator covered last time.
    int indicatorWidth = 0;

private:
    // One key of the key table; false when the key is left to the caller.
    bool dispatchKey(KeyCode key, int& direction);
    bool lineEditorStep(KeyCode key, int& direction);
    // What the line editor's result means for the pane; false when the key is the caller's.
    bool takeEditorResult(EditResult result, KeyCode key, int& direction);
    void afterKey(int direction);
    // With a non-empty block: the cursor to its start; false without one.
    bool goBlockStart();
};
