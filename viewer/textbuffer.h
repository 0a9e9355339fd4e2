// The text of a pane, without a screen: its lines, the line under the cursor, the cursor, the
// marked block with its clipboard, and the edits.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/terminal/keys.h"
#include "tui/lineedit.h"
#include "viewer/linestore.h"

class LineEditor;
enum class EditResult;

// A block from its earlier position (inclusive) to its later one (exclusive).
struct BlockSpan {
    std::uint32_t startLine = 0;
    std::uint32_t startIndex = 0;
    std::uint32_t endLine = 0;
    std::uint32_t endIndex = 0;
};

// How the indexes of a line map to display columns: the business of whoever shows the text
// (tabs, characters that are not displayed).
class ColumnMap {
public:
    // Display column of index; beyond the end of the line each index is one more column.
    virtual std::uint32_t displayColumn(const LineRecord& line, std::uint32_t index) const = 0;
    // The first index whose display column reaches column; at most TextBuffer::maxLineLength.
    virtual std::uint32_t columnFromDisplay(const LineRecord& line, std::uint32_t column) const = 0;
    // index moved off characters that are not displayed, in direction (+1 or -1).
    virtual std::uint32_t settleCursor(const LineRecord& line, std::uint32_t index,
                                       int direction) const = 0;

protected:
    ~ColumnMap() = default;
};

// Line numbers, counts and columns are 32-bit: a text of any number of lines (an index of
// 200,000 keywords is a text of 200,000 lines). Whoever keeps one of them in a 16-bit field of
// a file must clamp it there.
class TextBuffer {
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

    // Pre: columns and rules outlive the buffer. The buffer holds one empty line.
    TextBuffer(const ColumnMap& columns, int autoIndent, std::uint32_t capacity,
               std::uint32_t growth, const TextRules& rules = defaultTextRules);
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // One empty line, no block, no clipboard, no failure, the cursor at its start.
    void reset();
    // Whether, since the last call, more changed than the characters of the current line
    // (another line current, lines added or removed, the block): a view draws everything again.
    bool takeWideChange();

    // ---- the text
    std::uint32_t lineCount() const { return lineCount_; }  // at least 1 (= lines().size())
    std::uint32_t lineNo() const { return lineNo_; }        // the current line, from 1
    // Line n (from 1) as the buffer holds it: the current one from the line buffer.
    const LineRecord& lineAt(std::uint32_t n) const;
    // The current line as edited; room for capacity() characters and the NUL. Neither it
    // nor the stored lines end in blanks once stored.
    const LineRecord& lineBuf() const { return lineBuf_; }
    // The stored lines; lines()[lineNo() - 1] is the current line as last stored.
    const LineStore& lines() const { return lines_; }
    std::uint32_t capacity() const { return capacity_; }
    // errorNoMemory after an allocation failure, until reset.
    std::uint8_t error() const { return error_; }
    void fail() { error_ = errorNoMemory; }

    // Appends text to the current line and starts a new empty current line; the new lineNo.
    // 0 when memory runs out. own: the characters of the source the text was made from.
    std::uint32_t appendLine(const char* text, std::shared_ptr<const OwnCharacters> own = nullptr);
    // Whether appendSource would come to the same as appendLine for each line of a source
    // whose lines are at most longestLine long: the buffer stands on its last line, empty, at
    // index 0, with room for such a line.
    bool canAppendSource(std::uint32_t longestLine) const;
    // The source's lines, without their being read. Pre: canAppendSource.
    void appendSource(std::shared_ptr<const LineSource> source);

    // The line buffer and the list.
    void loadLine();
    int storeLine();
    int ensureCapacity(std::uint32_t needed);

    // ---- the cursor
    // Index into the current line; may lie beyond its end, never beyond maxLineLength.
    std::uint32_t col() const { return col_; }
    // The cursor's display column, which moves to other lines keep.
    std::uint32_t screenCol() const { return screenCol_; }
    // Pre: index <= maxLineLength.
    void setCol(std::uint32_t index) { col_ = index; }
    std::uint32_t displayColumn(std::uint32_t index) const;
    void columnFromDisplay();
    void settleCursor(std::uint32_t index, int direction);
    // The cursor to the index shown at display column column, which becomes the one kept.
    void moveToColumn(std::uint32_t column);
    // After a move within the line in direction: the cursor settled, its display column kept.
    void settle(int direction);
    // 0 for line 0 or when the line buffer cannot be stored; 1 otherwise (stops at the end).
    int gotoLine(std::uint32_t n);
    // Line 1, index 0; the last line, at its end. 0 when the line buffer cannot be stored.
    int goTop();
    int goBottom();
    void toLineEnd() { col_ = lineBuf_.length; }
    // The cursor over the word delimiters that start the line.
    void toFirstWord();
    // One key of the line editor on the current line, in the editor's mode: its result (the
    // text stored, with the write-back deferred, when it changed). None when there was no
    // room for the key, which is then dropped.
    std::optional<EditResult> editKey(LineEditor& editor, KeyCode key);

    // ---- the block: anchor, the end where marking began, and block end, which follows the cursor
    std::uint16_t blockOn() const { return blockOn_; }  // shown, and following the cursor
    std::uint32_t blockEndLine() const { return blockEndLine_; }
    std::uint32_t blockEndIndex() const { return blockEndIndex_; }
    std::uint32_t anchorLine() const { return anchorLine_; }
    std::uint32_t anchorIndex() const { return anchorIndex_; }
    int inBlock(std::uint32_t line, std::uint32_t index, std::uint32_t lineLength) const;
    int normalizedBlock(BlockSpan& block) const;
    // Marking starts at the cursor (the anchor not beyond the line's end).
    void startBlock();
    // The block is shown and follows the cursor from anchor to end.
    void markBlock(std::uint32_t anchorLine, std::uint32_t anchorIndex, std::uint32_t endLine,
                   std::uint32_t endIndex);
    // Shown no more; its places stay for toggleBlock.
    void hideBlock();
    // With a block on, its following end goes to the current line, or to the cursor.
    void followBlock();
    void extendBlock();
    // Nothing without a block ever marked; else shown or hidden again. True when it is shown
    // and not empty: block is its span, whose start the cursor is to go to.
    bool toggleBlock(BlockSpan& block);

    // ---- the clipboard: the last copied block, one record per line
    const std::vector<LineRecord>& clipboard() const { return clipboard_; }
    // 1 when the clipboard holds a block that spanned lines.
    std::uint8_t clipboardLines() const { return clipboardLines_; }
    void setClipboard(std::vector<LineRecord> records, std::uint8_t spannedLines);

    // ---- editing and the block clipboard. Each returns 1 when it did its work, 0 otherwise.
    std::uint32_t indentOf() const;
    int splitLine(std::uint32_t at);
    int joinNext();
    int joinPrevious();
    int deleteLine();
    int deleteWord();
    int deleteToEnd();
    int deleteToStart();
    int copyBlock();
    int deleteBlock();
    int insertText(const char* text);
    int pasteClipboard();

private:
    // Makes a line record of length characters, copied from text unless it is null (the
    // caller fills them); false when memory runs out.
    static bool makeRecord(LineRecord& rec, const char* text, std::uint32_t length);
    // A line's leading whitespace measured in display columns.
    std::uint32_t leadingWidth(const LineRecord& line) const;
    void setLength(std::uint32_t length);
    // Refuses growth of the line past maxLineLength; ensures room otherwise.
    int roomFor(std::uint32_t length);
    // After an edit inside the line: trims it and marks it changed, to be stored on leaving.
    void markEdited();
    // Removes lines [from, to] (1-based, inclusive) from the list.
    void eraseLines(std::uint32_t from, std::uint32_t to);
    // Inserts an empty current line after the current one (appendLine's second half).
    bool startNewLine();
    // insertText with the own characters the line then has.
    int insertText(const char* text, std::shared_ptr<const OwnCharacters> own);
    // pasteClipboard of a block inside one line, and of one over lines.
    int pasteRecord();
    int pasteLines();
    // The lines a paste of lines puts in place of the current one, which is split at head;
    // lastKept characters of the clipboard's last record are kept. False when memory runs out.
    bool makePastedLines(std::vector<LineRecord>& added, std::uint32_t head,
                         std::uint32_t lastKept) const;

    const ColumnMap& columns_;
    const TextRules& rules_;  // tab stops and word delimiters
    LineStore lines_;                    // the text; lines_[lineNo_ - 1] is the current line
    std::vector<LineRecord> clipboard_;
    std::uint32_t lineCount_ = 0;
    std::uint32_t lineNo_ = 0;
    std::uint32_t col_ = 0;
    std::uint32_t screenCol_ = 0;        // displayColumn(col_) after every key
    LineRecord lineBuf_;                 // copy of the current line that edits go to
    std::uint16_t blockOn_ = 0;
    std::uint32_t blockEndLine_ = 0;
    std::uint32_t blockEndIndex_ = 0;
    std::uint32_t anchorLine_ = 0;
    std::uint32_t anchorIndex_ = 0;
    std::uint32_t capacity_ = 0;         // characters lineBuf_ can hold
    std::uint32_t growth_ = 0;           // capacity grows in multiples of this
    std::uint8_t dirty_ = 0;             // dirtyChanged | dirtyDeferred
    std::uint8_t autoIndent_ = 0;        // Enter indents the new line like the text above
    std::uint8_t error_ = 0;
    std::uint8_t clipboardLines_ = 0;
    bool wideChange_ = false;
};
