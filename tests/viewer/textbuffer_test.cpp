// The text buffer without a screen: cursor moves, block marking and edits, as tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tui/lineedit.h"
#include "viewer/textbuffer.h"

namespace {

// Every character one display column but a tab, which goes to the next stop of 8.
class TabColumns : public ColumnMap {
public:
    // The column is summed from index 0 on each call. For a tab, (c | 7) + 1 gives the next
    // multiple of 8: from 0 or 3 it is 8, from 8 it is 16. An index past line.length counts one
    // column, so the cursor may stand beyond the text.
    std::uint32_t displayColumn(const LineRecord& line, std::uint32_t index) const override {
        std::uint32_t c = 0;
        for (std::uint32_t i = 0; i < index; ++i) c = i < line.length && line.text[i] == '\t' ? (c | 7) + 1 : c + 1;
        return c;
    }
    // Finds the smallest index whose display column is at least the one asked for. In "\tone",
    // column 5 falls inside the tab: index 0 gives 0, index 1 gives 8, so the result is 1. The
    // bound on i ends the search for columns no index reaches.
    std::uint32_t columnFromDisplay(const LineRecord& line, std::uint32_t column) const override {
        std::uint32_t i = 0;
        while (i < TextBuffer::maxLineLength && displayColumn(line, i) < column) ++i;
        return i;
    }
    // Leaves the index as it is, so the cursor positions expected below come from the buffer and
    // the two conversions above.
    std::uint32_t settleCursor(const LineRecord&, std::uint32_t index, int) const override {
        return index;
    }
};

using Text = std::vector<std::string>;
using Op = std::function<int(TextBuffer&)>;

struct Place {
    std::uint32_t line, index;
    // EXPECT_EQ needs the comparison; PrintTo below is what GoogleTest calls to show a Place when
    // it fails.
    bool operator==(const Place&) const = default;
};
void PrintTo(const Place& p, std::ostream* os) { *os << "(" << p.line << ", " << p.index << ")"; }

class TextBufferTest : public ::testing::Test {
protected:
    // Exactly these lines, the cursor at at.
    void load(const Text& lines, Place at) {
        buffer.reset();
        for (const std::string& s : lines) buffer.appendLine(s.c_str());
        // Three strings leave four lines after the loop, the last one empty and current. Joining
        // it to the line before brings the count back to three.
        buffer.joinPrevious();  // the empty line the last appendLine started
        buffer.gotoLine(at.line);
        // Has to follow gotoLine, which keeps the display column and so picks an index of its own.
        buffer.setCol(at.index);
        buffer.settle(+1);
        // Loading sets the flag too. Taking it here clears it, so a case that expects false sees
        // what its own operation did.
        buffer.takeWideChange();
    }
    // Reads through lineAt, which shows the current line with an edit not yet written back; the
    // typing case in editCases depends on that.
    Text lines() const {
        Text out;
        for (std::uint32_t n = 1; n <= buffer.lineCount(); ++n)
            out.emplace_back(buffer.lineAt(n).chars(), buffer.lineAt(n).length);
        return out;
    }
    Place cursor() const { return {buffer.lineNo(), buffer.col()}; }

    // Must stay declared before buffer, which receives it in its constructor: members are built in
    // this order and destroyed in reverse.
    TabColumns columns;
    TextBuffer buffer{columns, 1, 16, 16};
};

const Text three = {"\tone", "two words", "three"};

// Moves keep the display column; those to another line change more than the current line.
TEST_F(TextBufferTest, CursorMoves) {
    struct Case {
        const char* name;
        Place from;
        Op op;
        int result;
        Place to;
        std::uint32_t screenCol;
        bool wide;
    };
    const Case cases[] = {
        {"to another line at the same display column", {1, 1}, [](TextBuffer& b) { return b.gotoLine(2); },
         1, {2, 8}, 8, true},
        {"to a tab's line: the first index that reaches the column", {2, 5},
         [](TextBuffer& b) { return b.gotoLine(1); }, 1, {1, 1}, 5, true},
        {"past the last line stops there", {1, 0}, [](TextBuffer& b) { return b.gotoLine(9); }, 1, {3, 0},
         0, true},
        {"line 0 is none", {2, 3}, [](TextBuffer& b) { return b.gotoLine(0); }, 0, {2, 3}, 3, false},
        {"the last line at its end", {1, 0}, [](TextBuffer& b) { return b.goBottom(); }, 1, {3, 5}, 5, true},
        {"the first line at its start", {3, 4}, [](TextBuffer& b) { return b.goTop(); }, 1, {1, 0}, 0, true},
        {"a column beyond the end is one index each", {3, 0},
         [](TextBuffer& b) { return b.moveToColumn(9), 1; }, 1, {3, 9}, 9, false},
        {"over the delimiters that start the line", {1, 3},
         [](TextBuffer& b) { return b.toFirstWord(), b.settle(+1), 1; }, 1, {1, 1}, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(three, c.from);
        EXPECT_EQ(c.op(buffer), c.result);
        EXPECT_EQ(cursor(), c.to);
        EXPECT_EQ(buffer.screenCol(), c.screenCol);
        // Taking the flag also resets it, so it can be asked for once per operation.
        EXPECT_EQ(buffer.takeWideChange(), c.wide);
        EXPECT_EQ(lines(), three);
    }
}

// Marking from the cursor, then moving: the block as normalizedBlock and inBlock see it.
TEST_F(TextBufferTest, BlockMarking) {
    // The span is half open: its end position is the first one outside. The inside and outside
    // lists therefore probe both sides of each edge.
    struct Case {
        const char* name;
        Place from;
        std::function<void(TextBuffer&)> then;  // after startBlock
        int nonEmpty;
        BlockSpan span;
        std::vector<Place> inside, outside;
    };
    const Case cases[] = {
        {"forward over lines, the line break inside", {1, 2},
         [](TextBuffer& b) { b.gotoLine(2), b.setCol(3), b.extendBlock(); },
         1, {1, 2, 2, 3}, {{1, 2}, {1, 4}, {1, 9}, {2, 0}, {2, 2}}, {{1, 1}, {2, 3}, {3, 0}}},
        {"backward in a line", {2, 6}, [](TextBuffer& b) { b.setCol(1), b.extendBlock(); },
         1, {2, 1, 2, 6}, {{2, 1}, {2, 5}}, {{2, 0}, {2, 6}, {1, 3}}},
        {"beyond the line's end it starts at the end", {3, 8},
         [](TextBuffer& b) { b.gotoLine(2), b.setCol(7), b.extendBlock(); },
         1, {2, 7, 3, 5}, {{2, 7}, {3, 4}}, {{2, 6}, {3, 5}}},
        {"back where it began: empty", {2, 4}, [](TextBuffer& b) { b.extendBlock(); },
         0, {}, {}, {{2, 4}}},
        {"hidden, then shown again", {1, 1},
         [](TextBuffer& b) {
             b.gotoLine(3), b.setCol(2), b.extendBlock(), b.hideBlock();
             BlockSpan start;
             b.toggleBlock(start);
         },
         1, {1, 1, 3, 2}, {{2, 0}}, {{3, 2}}},
    };
    auto in = [this](const Place& p) { return buffer.inBlock(p.line, p.index, buffer.lineAt(p.line).length); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(three, c.from);
        // The anchor is the cursor that load has just placed, so this has to come before the moves
        // in then.
        buffer.startBlock();
        c.then(buffer);
        BlockSpan span;
        ASSERT_EQ(buffer.normalizedBlock(span), c.nonEmpty);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((Place{span.startLine, span.startIndex}), (Place{c.span.startLine, c.span.startIndex}));
        EXPECT_EQ((Place{span.endLine, span.endIndex}), (Place{c.span.endLine, c.span.endIndex}));
        for (const Place& p : c.inside) EXPECT_TRUE(in(p)) << p.line << ", " << p.index;
        for (const Place& p : c.outside) EXPECT_FALSE(in(p)) << p.line << ", " << p.index;
        EXPECT_TRUE(buffer.takeWideChange());  // a view shows the marking on every line
    }
    // Never marked: nothing to show again.
    load(three, {1, 0});
    // The last case left its block shown, so this also checks that loading a new text forgets the
    // old block.
    BlockSpan none;
    EXPECT_FALSE(buffer.toggleBlock(none));
    EXPECT_EQ(buffer.blockOn(), 0);
}

// Edits: the text, the cursor, and whether more than the current line changed.
struct EditCase {
    const char* name;
    Text before;
    Place at;
    Op op;
    int result;
    Text after;
    Place to;
    bool wide;
};

void mark(TextBuffer& b, Place anchor, Place end) {
    b.markBlock(anchor.line, anchor.index, end.line, end.index);
}

// Splitting "    ab cd" at 7 leaves "    ab " in front, stored without its last blank, and "cd"
// gets the same four blanks of indentation. A join or insertion at index 4 of "ab" first fills
// indexes 2 and 3 with blanks. Deletions inside a line and insertText report a wide change here,
// while a typed key does not.
const EditCase editCases[] = {
    {"split an indented line", {"    ab cd"}, {1, 7}, [](TextBuffer& b) { return b.splitLine(7); },
     1, {"    ab", "    cd"}, {2, 4}, true},
    {"join the next line at a cursor beyond the end", {"ab", "cd"}, {1, 4},
     [](TextBuffer& b) { return b.joinNext(); }, 1, {"ab  cd"}, {1, 4}, true},
    {"join to the previous line", {"ab", "cd"}, {2, 0}, [](TextBuffer& b) { return b.joinPrevious(); },
     1, {"abcd"}, {1, 2}, true},
    {"nothing before line 1", {"ab"}, {1, 0}, [](TextBuffer& b) { return b.joinPrevious(); }, 0, {"ab"},
     {1, 0}, false},
    {"delete a line", {"a", "b", "c"}, {2, 0}, [](TextBuffer& b) { return b.deleteLine(); }, 1,
     {"a", "c"}, {2, 0}, true},
    {"the last line is only emptied", {"a", "b"}, {2, 1}, [](TextBuffer& b) { return b.deleteLine(); },
     1, {"a", ""}, {2, 0}, false},
    {"a word and its blanks", {"two words"}, {1, 0}, [](TextBuffer& b) { return b.deleteWord(); }, 1,
     {"words"}, {1, 0}, true},
    {"to the end", {"two words"}, {1, 3}, [](TextBuffer& b) { return b.deleteToEnd(); }, 1, {"two"},
     {1, 3}, true},
    {"to the start", {"two words"}, {1, 4}, [](TextBuffer& b) { return b.deleteToStart(); }, 1,
     {"words"}, {1, 0}, true},
    {"insert beyond the end", {"ab"}, {1, 4}, [](TextBuffer& b) { return b.insertText("x"); }, 1,
     {"ab  x"}, {1, 4}, true},
    {"typing, its write-back deferred", {"ab", "c"}, {1, 2},
     [](TextBuffer& b) {
         LineEditor editor(1, editEditable);
         const bool typed = b.editKey(editor, 'x') == EditResult::changed;
         // The stored line still has 2 characters while the line buffer already has 3. Code that
         // reads lines() directly misses such an edit.
         return typed && b.lines()[0].length == 2 && b.lineBuf().length == 3 ? 1 : 0;
     },
     1, {"abx", "c"}, {1, 3}, false},
    {"delete a block over lines", {"aaXX", "mid", "YYbb"}, {1, 2},
     [](TextBuffer& b) { return mark(b, {1, 2}, {3, 2}), b.deleteBlock(); }, 1, {"aabb"}, {1, 2}, true},
    {"cut a block in a line and paste it back", {"abcdef"}, {1, 1},
     [](TextBuffer& b) {
         // Copying has to come before deleting, which removes the marked text. The paste then puts
         // "bc" back at index 1, where the deletion left the cursor.
         mark(b, {1, 1}, {1, 3});
         return b.copyBlock() && b.deleteBlock() && b.pasteClipboard();
     },
     1, {"abcdef"}, {1, 1}, true},
    {"copy lines and paste them inside a line", {"one", "two", "xy"}, {1, 1},
     [](TextBuffer& b) {
         // The block is "ne", the line break and "tw". Pasted at index 1 of "xy" it gives "xne"
         // and "twy", with the cursor still at the start of the paste.
         mark(b, {1, 1}, {2, 2});
         return b.copyBlock() && b.gotoLine(3) && (b.setCol(1), b.pasteClipboard());
     },
     1, {"one", "two", "xne", "twy"}, {3, 1}, true},
    {"a join past the longest line is refused", {std::string(TextBuffer::maxLineLength, 'a'), "b"}, {1, 0},
     [](TextBuffer& b) { return b.joinNext(); }, 0, {std::string(TextBuffer::maxLineLength, 'a'), "b"},
     {1, 0}, false},
};

TEST_F(TextBufferTest, Edits) {
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.name);
        load(c.before, c.at);
        EXPECT_EQ(c.op(buffer), c.result);
        EXPECT_EQ(lines(), c.after);
        EXPECT_EQ(cursor(), c.to);
        EXPECT_EQ(buffer.takeWideChange(), c.wide);
        // A refused edit is no error: the cases with result 0 expect the flag clear as well.
        EXPECT_EQ(buffer.error(), 0);
    }
}

}  // namespace
