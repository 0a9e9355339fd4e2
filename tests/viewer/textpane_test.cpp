// The text pane driven key by key on the headless screen: moves, editing, block, limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/inputs.h"
#include "platform/terminal/clipboard.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/video.h"
#include "tui/lineedit.h"
#include "tui/window.h"
#include "viewer/helppane.h"
#include "viewer/settings.h"
#include "viewer/pane_fixture.h"  // tests/viewer

namespace {

// A key as keyboardPush takes it. The shift state defaults to 0, so a plain key can be written as
// {key::Down}.
struct K {
    KeyCode code;
    std::uint8_t shift = 0;
};
constexpr std::uint8_t S = shiftLeft, C = shiftCtrl;
// Goes through unsigned char because a plain char may be signed, and a character above 127 would
// then be widened to a code with its high bits set.
constexpr KeyCode ch(char c) { return static_cast<KeyCode>(static_cast<unsigned char>(c)); }
std::vector<K> times(int n, K k) { return std::vector<K>(static_cast<std::size_t>(n), k); }
// Takes the left side by value and appends to that copy, so key lists shared by several cases,
// such as toMiddleOf3, stay unchanged.
std::vector<K> operator+(std::vector<K> a, const std::vector<K>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts the lines drawn, to show that a redraw touches only the visible rows.
class CountingPane : public HelpPane {
public:
    using HelpPane::HelpPane;
    // Counts the call and then draws as usual, so the screen checks hold for this pane too.
    void drawLine(std::uint32_t n, const LineRecord& line) override {
        ++drawn;
        HelpPane::drawLine(n, line);
    }
    // Runs on over redraws. A test sets it to 0 just before the redraw it measures.
    int drawn = 0;
};

// The window's own colour record with the defaults.
AreaColors paneColors;

// The window has 8 text rows of 20 columns inside a frame, and the expected rows and scroll
// offsets below depend on both sizes.
class TextPaneTest : public viewertest::PaneTest<CountingPane, 8, 20> {
protected:
    void SetUp() override {
        // The record is shared by the tests of this file, so it is set back before a pane is built
        // on it.
        paneColors = AreaColors{};
        makePane(&paneColors);
    }

    // The pane holding exactly these lines, cursor at the top.
    void load(const std::vector<std::string>& text, bool edit = true) { loadLines(text, edit); }
    // Types the keys; the first result of runKeys. An edit call runs until a key comes back,
    // so in edit mode a Ctrl key that the pane returns ends the keys (and keeps a block).
    KeyCode press(const std::vector<K>& keys) {
        // The keys are queued before the pane runs, since one runKeys call in edit mode may
        // consume many of them.
        for (const K& k : keys) keyboardPush(k.code, k.shift);
        if (pane->editMode()) keyboardPush(endOfKeys, shiftCtrl);
        KeyCode first = 0;
        // Runs until the queue is empty, so nothing is left over for the next press. Results after
        // the first are dropped: with a typed x, Ctrl-Enter and the end key, the caller gets
        // Ctrl-Enter.
        for (bool any = false; keyboardPending(); any = true) {
            KeyCode r = pane->runKeys(TextPane::showPositionFirst);
            if (!any) first = r;
        }
        return first;
    }
    // Getting this key back from press means that no key before it was returned by the pane.
    static constexpr KeyCode endOfKeys = key::CtrlF10;
    std::vector<std::string> text() const {
        std::vector<std::string> out;
        for (std::uint32_t n = 1; n <= pane->text().lineCount(); ++n)
            out.emplace_back(pane->text().lineAt(n).chars(), pane->text().lineAt(n).length);
        return out;
    }
    // Takes pane coordinates from 0; the added 1 steps over the frame at the top and on the left.
    static std::uint8_t attr(int r, int c) { return screenAttribute(1 + r, 1 + c); }
};

TEST_F(TextPaneTest, FreshPaneShowsOneEmptyLineAndPositionOneOne) {
    pane->redrawAll(0);
    EXPECT_EQ(pane->text().lineCount(), 1u);
    EXPECT_EQ(pane->text().lineNo(), 1u);
    EXPECT_EQ(row(0), "");
    pane->showPosition();
    // The indicator stands in the bottom frame row, rows + 1, from column 2. It counts from 1, so
    // index 0 is shown as column 1.
    EXPECT_EQ(screenRowText(rows + 1).substr(2, 9), "   1:  1 ");
    ScreenCursor cur = screenCursor();
    EXPECT_TRUE(cur.visible);
    EXPECT_EQ(cur.row, 1);
    EXPECT_EQ(cur.column, 1);
}

TEST_F(TextPaneTest, AppendLineStartsANewEmptyCurrentLine) {
    EXPECT_EQ(pane->text().appendLine("one"), 2u);
    EXPECT_EQ(pane->text().appendLine(""), 3u);
    EXPECT_EQ(pane->text().lineCount(), 3u);
    EXPECT_EQ(pane->text().lineNo(), 3u);
    EXPECT_EQ(text(), (std::vector<std::string>{"one", "", ""}));
    // Trailing blanks never stay in a stored line.
    pane->text().appendLine("two   ");
    EXPECT_EQ(std::string(pane->text().lines()[2].chars()), "two");
}

// Vertical moves on a text of 20 lines in 8 rows: where the current line ends up.
struct MoveCase {
    const char* name;
    std::vector<K> keys;
    std::uint32_t lineNo;
    std::uint16_t cursorRow;
};

TEST_F(TextPaneTest, VerticalMovesKeepTheirRowRules) {
    std::vector<std::string> t;
    for (int i = 1; i <= 20; ++i) t.push_back("line " + std::to_string(i));
    const K down{key::Down}, up{key::Up}, pgdn{key::PgDn}, pgup{key::PgUp};
    const std::vector<MoveCase> cases = {
        {"down three", times(3, down), 4, 3},
        {"down past the last row scrolls", times(10, down), 11, 7},
        {"up at row 0 scrolls", times(10, down) + times(8, up), 3, 0},
        {"page down keeps the row", times(2, down) + std::vector<K>{pgdn}, 10, 2},
        {"page down on the short tail: last line on row b", times(14, down) + std::vector<K>{pgdn}, 20, 5},
        {"page down with room below", times(12, down) + std::vector<K>{{key::CtrlHome, C}, pgdn, pgdn}, 20, 7},
        {"page up near the top puts line 1 on top", times(9, down) + std::vector<K>{pgup}, 3, 2},
        {"page up to the first line", times(3, down) + std::vector<K>{pgup}, 1, 0},
        {"bottom", {{key::CtrlPgDn, C}}, 20, 7},
        {"top", times(12, down) + std::vector<K>{{key::CtrlPgUp, C}}, 1, 0},
        {"window top", times(12, down) + std::vector<K>{up, up, {key::CtrlHome, C}}, 6, 0},
        {"window bottom", times(12, down) + std::vector<K>{up, up, {key::CtrlEnd, C}}, 13, 7},
        {"window bottom stops at the last line", {{key::CtrlPgDn, C}, up, up, {key::CtrlEnd, C}}, 20, 7},
        {"scroll text down keeps the row", times(12, down) + std::vector<K>{{key::CtrlW, C}}, 12, 7},
        {"scroll text down needs a line above the window", times(3, down) + std::vector<K>{{key::CtrlW, C}}, 4, 3},
        {"scroll text up keeps the row", times(3, down) + std::vector<K>{{key::CtrlZ, C}, {0x001A, C}}, 6, 3},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // View mode, so the keys can move the window but not change the numbered lines.
        load(t, false);
        press(c.keys);
        EXPECT_EQ(pane->text().lineNo(), c.lineNo);
        EXPECT_EQ(pane->cursorRow(), c.cursorRow);
        // The screen agrees: the current line on its row, the top row the line above it.
        EXPECT_EQ(row(c.cursorRow), "line " + std::to_string(c.lineNo));
        EXPECT_EQ(row(0), "line " + std::to_string(c.lineNo - c.cursorRow));
    }
}

TEST_F(TextPaneTest, TheTopRowNeverShowsALineBeforeTheFirst) {
    std::vector<std::string> t;
    for (int i = 1; i <= 20; ++i) t.push_back("line " + std::to_string(i));
    load(t, false);
    press(times(5, {key::Down}));
    EXPECT_EQ(pane->cursorRow(), 5u);
    pane->text().gotoLine(2);  // keeps the row, which would put line -3 on top
    pane->redrawAll(0);
    EXPECT_EQ(pane->cursorRow(), 1u);
    EXPECT_EQ(row(0), "line 1");
    EXPECT_EQ(row(1), "line 2");
}

TEST_F(TextPaneTest, VerticalMovesKeepTheDisplayColumnAcrossTabs) {
    load({"\tx", "abcdefghijkl", "ab"}, false);
    // Right steps over the whole tab, from index 0 to 1. In a line without tabs the same column 8
    // is index 8, and the way back up turns it into index 1 again.
    press({{key::Right}, {key::Down}});  // after the tab: display column 8
    EXPECT_EQ(pane->text().col(), 8u);
    EXPECT_EQ(pane->text().screenCol(), 8u);
    press({{key::Down}});  // beyond the end of "ab" in the same column
    EXPECT_EQ(pane->text().col(), 8u);
    press({{key::Up}, {key::Up}});
    EXPECT_EQ(pane->text().col(), 1u);
}

TEST_F(TextPaneTest, ViewModeLineEdges) {
    load({"first line", "  second"}, false);
    // A key the pane handles gives 1 in view mode, even where the cursor has nowhere to go.
    EXPECT_EQ(press({{key::Left}}), 1);
    EXPECT_EQ(pane->text().col(), 0u);
    press({{key::Down}, {key::CtrlLeft, C}});  // index 0: to the end of the previous line
    EXPECT_EQ(pane->text().lineNo(), 1u);
    EXPECT_EQ(pane->text().col(), 10u);
    press({{key::CtrlRight, C}});  // at the end: first non-delimiter of the next line
    EXPECT_EQ(pane->text().lineNo(), 2u);
    EXPECT_EQ(pane->text().col(), 2u);
    // Keys the pane does not handle come back, typed characters among them.
    EXPECT_EQ(press({{key::Enter}}), key::Enter);
    EXPECT_EQ(press({{0x1E61}}), 0x1E61);
    EXPECT_EQ(press({{0x000D}}), key::Enter);
    EXPECT_EQ(text(), (std::vector<std::string>{"first line", "  second"}));
    // Right goes beyond the end of the line up to the line buffer's size, and no further.
    press(times(300, K{key::Right}));
    EXPECT_EQ(pane->text().col(), 256u);
}

// A bare control code is a key like any other, never taken for one of the editor's results.
TEST_F(TextPaneTest, ViewModeGivesBackBareControlCodes) {
    load({"one", "two", "three"}, false);
    press({{key::Down}, {key::Right}});
    for (KeyCode code : {KeyCode{0x0003}, KeyCode{0x0004}, KeyCode{0x0007}}) {
        SCOPED_TRACE(keyName(code));
        EXPECT_EQ(press({{code}}), code);
        EXPECT_EQ(pane->text().lineNo(), 2u);
        EXPECT_EQ(pane->text().col(), 1u);
    }
}

TEST_F(TextPaneTest, HorizontalScrollFollowsTheCursor) {
    // The first line has 32 characters. With the cursor at column 32 and 20 columns in the window,
    // the first column shown is 32 - 19 = 13, which holds 'd'; the last cell stays free for the
    // cursor.
    load({"0123456789abcdefghijklmnopqrstuv", "short"}, false);
    press({{key::End}});
    EXPECT_EQ(pane->text().screenCol(), 32u);
    EXPECT_EQ(pane->hscroll(), 13u);
    EXPECT_EQ(row(0), "defghijklmnopqrstuv");
    press({{key::Down}});  // a line that ends before the first column shown is a blank row
    EXPECT_EQ(row(1), "");
    // Going back to offset 0 has to repaint the other rows as well, which is why row 0 is checked
    // while the cursor is on row 1.
    press({{key::Home}});
    EXPECT_EQ(pane->hscroll(), 0u);
    EXPECT_EQ(row(0), "0123456789abcdefghij");
    EXPECT_EQ(row(1), "short");
    pane->showPosition();
    EXPECT_EQ(screenRowText(rows + 1).substr(2, 9), "   2:  1 ");
}

TEST_F(TextPaneTest, PositionIndicatorGivesBackTheFrameItCovered) {
    std::vector<std::string> t(1200, "x");
    load(t, false);
    press({{key::CtrlPgDn, C}});
    pane->showPosition();
    EXPECT_EQ(screenRowText(rows + 1).substr(2, 10), " 1200:  2 ");
    press({{key::CtrlPgUp, C}});
    pane->showPosition();
    // Counted in bytes of UTF-8: two frame characters of 3 bytes, 9 for the indicator, and 3 for
    // the frame character that must be back in the tenth cell.
    EXPECT_EQ(screenRowUtf8(rows + 1).substr(0, 6 + 9 + 3), "╚═   1:  1 ═");
}

// Editing in edit mode with auto-indent: text and keys to the text and cursor.
struct EditCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<K> keys;
    std::vector<std::string> after;
    std::uint32_t lineNo, col;
};

TEST_F(TextPaneTest, EditingOperations) {
    const K right{key::Right}, left{key::Left}, end{key::End}, down{key::Down};
    // Enter three characters before the end of "    foo bar" leaves "    foo " in front, stored
    // without the last blank. The indentation of an empty new line shows just in the cursor
    // column, and its blanks are stored once something is typed: after "\tx" that is 8 blanks, so
    // y ends at column 9. Tab at index 3 puts in 5 blanks to reach 8. Beyond the end of "abc",
    // Backspace goes from 5 to 4 and removes nothing.
    const std::vector<EditCase> cases = {
        {"enter inside an indented line", {"    foo bar"}, {end, left, left, left, {key::Enter}},
         {"    foo", "    bar"}, 2, 4},
        {"enter inside the indentation opens a line above", {"    foo"}, {right, right, {key::Enter}},
         {"", "    foo"}, 2, 4},
        {"enter at the end indents the empty new line", {"    foo"}, {end, {key::Enter}},
         {"    foo", ""}, 2, 4},
        {"enter after an unindented line indents like the line above it", {"  ab", "cd"},
         {down, end, {key::Enter}}, {"  ab", "cd", ""}, 3, 2},
        {"enter with a tab indentation", {"\tx"}, {end, {key::Enter}, {ch('y')}},
         {"\tx", "        y"}, 2, 9},
        {"typing beyond the end pads with blanks", {"abc"}, {end, right, right, {ch('x')}},
         {"abc  x"}, 1, 6},
        {"tab inserts blanks to the next stop", {"abcdef"}, {right, right, right, {key::Tab}},
         {"abc     def"}, 1, 8},
        {"backspace beyond the end only moves", {"abc"}, {end, right, right, {key::Backspace}},
         {"abc"}, 1, 4},
        {"backspace after the last character deletes it", {"abc"}, {end, {key::Backspace}},
         {"ab"}, 1, 2},
        {"backspace at index 0 joins the previous line", {"ab", "cd"}, {down, {key::Backspace}},
         {"abcd"}, 1, 2},
        {"del at the end joins the next line", {"ab", "cd"}, {end, {key::Del}}, {"abcd"}, 1, 2},
        {"ctrl-t removes a word and the blanks after it", {"foo bar baz"},
         times(4, right) + std::vector<K>{{key::CtrlT, C}}, {"foo baz"}, 1, 4},
        {"ctrl-t on a blank removes the run of blanks", {"ab    cd"},
         {right, right, {key::CtrlT, C}}, {"abcd"}, 1, 2},
        {"ctrl-t on a delimiter removes it", {"a.b"}, {right, {key::CtrlT, C}}, {"ab"}, 1, 1},
        {"ctrl-t beyond the end joins at the cursor", {"ab", "cd"},
         {end, right, {key::CtrlT, C}}, {"ab cd"}, 1, 3},
        {"ctrl-y removes the line", {"a", "b", "c"}, {down, {key::CtrlY, C}}, {"a", "c"}, 2, 0},
        {"ctrl-y on the last line empties it", {"a", "b"}, {down, end, {key::CtrlY, C}},
         {"a", ""}, 2, 0},
        {"ctrl-e cuts the line at the cursor", {"hello world"},
         times(5, right) + std::vector<K>{{key::CtrlE, C}}, {"hello"}, 1, 5},
        {"ctrl-b removes what stands before the cursor", {"hello world"},
         times(6, right) + std::vector<K>{{key::CtrlB, C}}, {"world"}, 1, 0},
        {"ctrl-b beyond the end empties the line", {"abc"}, {end, right, {key::CtrlB, C}},
         {""}, 1, 0},
        // Each of these edits inside a line survives moving away and back.
        {"ctrl-e then down keeps the edit", {"hello world", "x"},
         times(5, right) + std::vector<K>{{key::CtrlE, C}, down, {key::Up}}, {"hello", "x"}, 1, 5},
        {"ctrl-t then down keeps the edit", {"foo bar", "x"},
         {{key::CtrlT, C}, down, {key::Up}}, {"bar", "x"}, 1, 0},
        {"typing then down keeps the edit", {"ab", "x"}, {end, {ch('c')}, down},
         {"abc", "x"}, 2, 3},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        EXPECT_EQ(press(c.keys), endOfKeys);  // every key was handled
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(pane->text().lineNo(), c.lineNo);
        EXPECT_EQ(pane->text().col(), c.col);
        // Compares the first two rows, and skips lines with a tab, since the screen shows a tab as
        // the columns it covers and not as the stored character.
        for (std::size_t r = 0; r < c.after.size() && r < 2; ++r) {
            if (c.after[r].find('\t') == std::string::npos) {
                EXPECT_EQ(row(static_cast<int>(r)), c.after[r]);
            }
        }
    }
}

TEST_F(TextPaneTest, EnterMovesTheCursorRowDown) {
    load({"a", "b"});
    press({{key::Enter}, {key::Enter}});
    EXPECT_EQ(pane->text().lineNo(), 3u);
    EXPECT_EQ(pane->cursorRow(), 2u);
    EXPECT_EQ(row(3), "b");
}

TEST_F(TextPaneTest, InsToggleSetsTheCursorShape) {
    load({"abc"});
    press({{key::Ins}});
    // With insert at 0 a typed character replaces the one at the cursor, so x turns "abc" into
    // "xbc".
    EXPECT_EQ(editor->insert, 0);
    EXPECT_EQ(screenCursor().shape, 0x000D);
    press({{ch('x')}});
    EXPECT_EQ(text()[0], "xbc");
    press({{key::Ins}});
    EXPECT_EQ(screenCursor().shape, 0x0607);
}

TEST_F(TextPaneTest, EditModeReturnsCommandsAndFunctionKeys) {
    load({"abc"});
    EXPECT_EQ(press({{key::F4}}), key::F4);
    // The x is typed into the line and does not end the call; Ctrl-Enter is the first key to come
    // back.
    EXPECT_EQ(press({{ch('x'), S}, {key::CtrlEnter, C}}), key::CtrlEnter);
    EXPECT_EQ(press({{key::ShiftTab, S}}), key::ShiftTab);
    EXPECT_EQ(text()[0], "xabc");  // the control character was not typed into the line
}

// Block marking with Shift, in view mode.
TEST_F(TextPaneTest, ShiftMarksAndCtrlHShowsTheBlockAgain) {
    load({"l1", "l2", "line three", "line four"}, false);
    press({{key::Down}, {key::Down}, {key::Right}, {key::Right}, {key::Right}, {key::Right},
           {key::Right}});
    press({{key::Down, S}});
    EXPECT_EQ(pane->text().blockOn(), 1);
    EXPECT_EQ(pane->text().anchorLine(), 3u);
    EXPECT_EQ(pane->text().anchorIndex(), 5u);
    EXPECT_EQ(pane->text().blockEndLine(), 4u);
    EXPECT_EQ(pane->text().blockEndIndex(), 5u);
    // Highlight: from (3, 5) through the line break to (4, 5).
    const std::uint8_t hi = paneColors.hilite, no = paneColors.normal;
    EXPECT_EQ(attr(2, 4), no);
    EXPECT_EQ(attr(2, 5), hi);
    // "line three" ends at column 10. The cells beyond it are highlighted because the line break
    // is inside the block; in the next row, where the block ends, column 15 is not.
    EXPECT_EQ(attr(2, 15), hi);
    EXPECT_EQ(attr(3, 4), hi);
    EXPECT_EQ(attr(3, 5), no);
    EXPECT_EQ(attr(3, 15), no);
    // A plain move hides the block but keeps its two ends, so Ctrl-H can bring it back.
    press({{key::Right}});
    EXPECT_EQ(pane->text().blockOn(), 0);
    EXPECT_EQ(attr(2, 5), no);
    press({{key::CtrlH, C}});
    EXPECT_EQ(pane->text().blockOn(), 1);
    EXPECT_EQ(pane->text().lineNo(), 3u);
    EXPECT_EQ(pane->text().col(), 5u);
    EXPECT_EQ(attr(2, 5), hi);
    EXPECT_EQ(attr(3, 5), no);
    press({{key::CtrlH, C}});
    EXPECT_EQ(pane->text().blockOn(), 0);
}

TEST_F(TextPaneTest, ToggleBlockWithoutABlockDoesNothing) {
    load({"abc"}, false);
    press({{key::CtrlH, C}});
    EXPECT_EQ(pane->text().blockOn(), 0);
}

TEST_F(TextPaneTest, ShiftBeyondTheEndAnchorsAtTheLineEnd) {
    load({"ab"}, false);
    // Four moves put the cursor at index 4 of "ab". The anchor is cut to the line's length, 2,
    // while the moving end stays where the cursor is, at 5.
    press({{key::Right}, {key::Right}, {key::Right}, {key::Right}, {key::Right, S}});
    EXPECT_EQ(pane->text().anchorIndex(), 2u);
    EXPECT_EQ(pane->text().blockEndIndex(), 5u);
    // A character typed with Shift starts no block.
    load({"ab"});
    press({{ch('X'), S}});
    EXPECT_EQ(pane->text().blockOn(), 0);
}

TEST_F(TextPaneTest, CtrlCInViewModeCopiesAndIsReturned) {
    load({"hello world"}, false);
    press({{key::Right, S}, {key::Right, S}, {key::Right, S}});
    // The key does both: the pane copies the block and still hands Ctrl-C to its caller.
    EXPECT_EQ(press({{key::CtrlC, C}}), key::CtrlC);
    ASSERT_EQ(pane->text().clipboard().size(), 1u);
    EXPECT_STREQ(pane->text().clipboard()[0].chars(), "hel");
    // A block inside one line counts 0 here although the clipboard holds one record.
    EXPECT_EQ(pane->text().clipboardLines(), 0);
    EXPECT_EQ(pane->text().blockOn(), 1);  // Ctrl kept the block
}

// Every key that copies a block offers it to the system's clipboard, lines ended by LF.
TEST_F(TextPaneTest, CopyingKeysOfferTheBlockToTheClipboard) {
    struct Case {
        const char* what;
        bool edit;
        std::vector<K> keys;
        const char* offered;
    };
    const K sright{key::Right, S}, sdown{key::Down, S};
    // In the second case the block runs from (1, 1) to (2, 2): the rest of the first line, a line
    // break and two characters of the next, with no break after the last part.
    const Case cases[] = {
        {"Ctrl-C in view mode", false, {sright, sright, sright, {key::CtrlC, C}}, "hel"},
        {"Ctrl-C over lines", true, {{key::Right}, sdown, sright, {key::CtrlC, C}}, "ello world\nse"},
        {"Ctrl-X", true, {sright, sright, {key::CtrlX, C}}, "he"},
        {"Shift-Del", true, {{key::End}, {key::Left, S}, {key::Left, S}, {key::Del, S}}, "ld"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setMemoryClipboard(nullptr);
        load({"hello world", "second"}, c.edit);
        press(c.keys);
        ASSERT_TRUE(clipboardPresent());
        // The string gets its size first, because the copy writes straight into its memory.
        // Comparing it with a C string covers the full length, so a terminating zero counted in
        // the size would fail the test.
        std::string held(clipboardSize(clipboardOemText), '\0');
        clipboardCopy(clipboardOemText, held.data(), held.size());
        clipboardClose();
        EXPECT_EQ(held, c.offered);
    }
    // The choice of clipboard is not part of the pane and would outlast this test, so the
    // terminal's is selected again.
    useTerminalClipboard();
}

// Block operations in edit mode: text and keys to text, cursor, clipboard and block.
struct BlockCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<K> keys;
    std::vector<std::string> after;
    std::uint32_t lineNo, col;
    std::vector<std::string> clip;
    std::uint16_t blockOn;
};

TEST_F(TextPaneTest, BlockCopyCutPaste) {
    const K right{key::Right}, sright{key::Right, S}, down{key::Down}, sdown{key::Down, S};
    const std::vector<std::string> six = {"l1", "l2", "aaaaXXXX", "l4", "YYYYbbbb", "l6"};
    // The cursor ends in "aaaaXXXX" between the a's and the X's. Two Shift-Downs from there reach
    // the same index in "YYYYbbbb", so a cut leaves "aaaabbbb".
    const std::vector<K> toMiddleOf3 = std::vector<K>{down, down} + times(4, right);
    const std::vector<BlockCase> cases = {
        {"copy and paste in one line", {"abcdef"},
         {sright, sright, sright, {key::CtrlC, C}, {key::End}, {key::CtrlV, C}},
         {"abcdefabc"}, 1, 6, {"abc"}, 1},
        {"shift-del cuts", {"abcdef"}, {right, sright, sright, {key::Del, S}},
         {"adef"}, 1, 1, {"bc"}, 0},
        {"ctrl-x cuts backwards", {"abcdef"}, {right, right, right, {key::Left, S}, {key::Left, S},
                                              {key::CtrlX, C}},
         {"adef"}, 1, 1, {"bc"}, 0},
        {"shift-backspace deletes without copying", {"abcdef"},
         {sright, sright, {key::CtrlC, C}, right, sright, {key::Backspace, S}},
         {"abcef"}, 1, 3, {"ab"}, 0},
        {"shift-ins replaces the block by the clipboard", {"abcdef"},
         {sright, {key::CtrlC, C}, {key::End}, {key::Left, S}, {key::Left, S}, {key::Ins, S}},
         {"abcda"}, 1, 4, {"a"}, 1},
        {"plain del deletes at the cursor and hides the block", {"abcdef"},
         {sright, sright, {key::Del}}, {"abdef"}, 1, 2, {}, 0},
        {"cut over three lines", six, toMiddleOf3 + std::vector<K>{sdown, sdown, {key::Del, S}},
         {"l1", "l2", "aaaabbbb", "l6"}, 3, 4, {"XXXX", "l4", "YYYY"}, 0},
        {"cut and paste back over three lines", six,
         toMiddleOf3 + std::vector<K>{sdown, sdown, {key::Del, S}, {key::CtrlV, C}},
         six, 3, 4, {"XXXX", "l4", "YYYY"}, 1},
        {"paste of lines in the middle of a line", {"one", "two", "abcd"},
         {sdown, {key::CtrlC, C}, down, down, right, right, {key::CtrlV, C}},
         {"one", "two", "abone", "cd"}, 3, 2, {"one", ""}, 1},
        // The joined line: the first part as stored (no trailing blanks), the first line's
        // indentation as blanks, then what followed the block.
        {"deleting lines joins the stored first part to the rest", {"foo bar", "x baz"},
         times(4, right) + std::vector<K>{sdown, {key::Left, S}, {key::Left, S}, {key::Del, S}},
         {"foobaz"}, 1, 3, {"bar", "x "}, 0},
        {"lines pasted end in the stored last part", {"foo bar", "x baz"},
         times(4, right) + std::vector<K>{sdown, {key::Left, S}, {key::Left, S}, {key::Del, S},
                                          {key::CtrlV, C}},
         {"foobar", "xbaz"}, 1, 3, {"bar", "x "}, 1},
        {"deleting lines puts the indentation at the join", {"    foo bar", "x  baz"},
         times(8, right) + std::vector<K>{sdown, {key::Home, S}, {key::Right, S}, {key::Backspace, S}},
         {"    foo      baz"}, 1, 7, {}, 0},
        {"deleting lines from inside the indentation", {"   abc", "xy", "  tail"},
         times(2, right) + std::vector<K>{sdown, sdown, {key::Home, S}, {key::Del, S}},
         {"    tail"}, 1, 0, {" abc", "xy", ""}, 0},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        press(c.keys);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(pane->text().lineNo(), c.lineNo);
        EXPECT_EQ(pane->text().col(), c.col);
        // The records are turned into strings up to their terminating zero, so EXPECT_EQ can
        // compare them with the table.
        std::vector<std::string> clip;
        for (const LineRecord& r : pane->text().clipboard()) clip.emplace_back(r.chars());
        EXPECT_EQ(clip, c.clip);
        EXPECT_EQ(pane->text().blockOn(), c.blockOn);
    }
}

TEST_F(TextPaneTest, PastedLinesAreTheMarkedBlockUntilAPlainKey) {
    load({"one", "two", "three", "four"});
    // The block from (1, 0) to (3, 0) is "one", "two" and an empty last part. Pasted at the end of
    // "four" it gives "fourone", "two" and an empty line.
    press({{key::Down, S}, {key::Down, S}, {key::CtrlC, C}, {key::CtrlPgDn, C}, {key::CtrlV, C}});
    EXPECT_EQ(text(), (std::vector<std::string>{"one", "two", "three", "fourone", "two", ""}));
    EXPECT_EQ(pane->text().lineNo(), 4u);
    EXPECT_EQ(pane->text().col(), 4u);
    const std::uint8_t hi = paneColors.hilite, no = paneColors.normal;
    EXPECT_EQ(attr(3, 3), no);
    EXPECT_EQ(attr(3, 4), hi);
    EXPECT_EQ(attr(4, 0), hi);
    EXPECT_EQ(attr(5, 0), no);
    press({{key::Right}});
    EXPECT_EQ(pane->text().blockOn(), 0);
    EXPECT_EQ(attr(3, 4), no);
}

TEST_F(TextPaneTest, ABlockWhoseLinesWereRemovedEndsAtTheLastLine) {
    load({"l1", "l2", "l3", "l4", "ab5"});
    press({{key::CtrlPgDn, C}, {key::Up, S}, {key::Up, S}});
    EXPECT_EQ(pane->text().anchorLine(), 5u);
    press({{key::CtrlY, C}, {key::CtrlY, C}});  // removes lines 3 and 4
    EXPECT_EQ(pane->text().lineCount(), 3u);
    EXPECT_EQ(pane->text().anchorLine(), 5u);
    press({{key::Left, S}, {key::Left, S}, {key::Del, S}});
    EXPECT_EQ(text(), (std::vector<std::string>{"l1", "l2", "a"}));
    ASSERT_EQ(pane->text().clipboard().size(), 1u);
    EXPECT_STREQ(pane->text().clipboard()[0].chars(), "b5");
}

TEST_F(TextPaneTest, CopyAtAndBeyondTheLineEnd) {
    load({"ab"});
    // The anchor is at index 2, the line's length, and the cursor goes on to 4: a marked block
    // that holds no characters.
    press({{key::End}, {key::Right, S}, {key::Right, S}, {key::CtrlC, C}});
    ASSERT_EQ(pane->text().clipboard().size(), 1u);  // starts at the end: one empty record
    EXPECT_EQ(pane->text().clipboard()[0].length, 0u);
    pane->text().markBlock(1, 3, 1, 5);
    EXPECT_EQ(pane->text().copyBlock(), 0);  // wholly beyond the end: nothing, and the block is off
    // The record from the copy before must be gone too, so that a later paste does not bring back
    // old text.
    EXPECT_TRUE(pane->text().clipboard().empty());
    EXPECT_EQ(pane->text().blockOn(), 0);
}

// What the pane holds and shows stays consistent however the line buffer is reached.
TEST_F(TextPaneTest, WritesBeyondTheBufferMakeRoomFirst) {
    // 40 tabs fill columns 0 to 319, so the end of this line is column 321 although it has 41
    // characters.
    load({std::string(40, '\t') + "a", "", "tail"});
    press({{key::End}});
    EXPECT_EQ(pane->text().screenCol(), 321u);
    // Index 321 is past the 256 where Right stops in view mode. The buffer has to grow before the
    // 321 blanks and the x are written.
    press({{key::Down}, {ch('x')}});  // display column 321 is index 321 on the empty line
    EXPECT_EQ(pane->text().lineAt(2).length, 322u);
    EXPECT_EQ(std::string(pane->text().lineAt(2).chars()), std::string(321, ' ') + "x");
    // The cursor is at 322 after the x, and Right takes it to 323. The join fills the gap with one
    // blank, which gives "x tail".
    press({{key::Right}, {key::Del}});  // a join at index 323
    EXPECT_EQ(std::string(pane->text().lineAt(2).chars()), std::string(321, ' ') + "x tail");
    EXPECT_GE(pane->text().capacity(), pane->text().lineAt(2).length);
}

TEST_F(TextPaneTest, EditsBeyondTheLongestLineAreRefused) {
    const std::uint32_t max = TextPane::maxLineLength;
    load({std::string(max, 'a'), "b"});
    // The three edits are refused but their keys count as handled, so the end key is the first to
    // come back.
    EXPECT_EQ(press({{key::End}, {ch('x')}, {key::Tab}, {key::Del}}), endOfKeys);
    EXPECT_EQ(pane->text().lineAt(1).length, max);
    EXPECT_EQ(pane->text().lineCount(), 2u);  // the join would have been too long
    EXPECT_EQ(pane->text().error(), 0);
    // Paste and insertion that would pass the limit leave the text alone.
    std::vector<LineRecord> z(1);
    // A record made by hand: the text carries its terminating zero, and length does not count it.
    z[0].text.reset(new char[2]{'z', 0});
    z[0].length = 1;
    pane->text().setClipboard(std::move(z), 0);
    EXPECT_EQ(pane->text().pasteClipboard(), 0);
    EXPECT_EQ(pane->text().insertText("zz"), 0);
    EXPECT_EQ(pane->text().lineAt(1).length, max);
    // The next line still takes edits.
    press({{key::Down}, {key::End}, {ch('c')}});
    EXPECT_EQ(std::string(pane->text().lineAt(2).chars()), "bc");
}

TEST_F(TextPaneTest, OverlongTextContinuesOnFurtherLines) {
    const std::uint32_t max = TextPane::maxLineLength;
    std::string big(2 * max + 100, 'q');
    // Two full lines, one with the remaining 100 characters and the empty line that follows an
    // append make 4.
    EXPECT_EQ(pane->text().appendLine(big.c_str()), 4u);
    EXPECT_EQ(pane->text().lineAt(1).length, max);
    EXPECT_EQ(pane->text().lineAt(2).length, max);
    EXPECT_EQ(pane->text().lineAt(3).length, 100u);
    EXPECT_EQ(pane->text().lineAt(4).length, 0u);
}

TEST_F(TextPaneTest, TwoHundredThousandLinesWithoutWrapAndDrawingOnlyTheWindow) {
    char buf[16];
    for (int i = 1; i <= 200000; ++i) {
        std::snprintf(buf, sizeof buf, "k%06d", i);
        // Stops at the first line that could not be added; the numbers checked later need the full
        // count.
        ASSERT_NE(pane->text().appendLine(buf), 0u);
    }
    // One more than was appended, for the empty line after the last.
    EXPECT_EQ(pane->text().lineCount(), 200001u);
    pane->goTop();
    // Set after goTop, so that lines drawn by the move itself are not counted.
    pane->drawn = 0;
    pane->redrawAll(0);
    EXPECT_EQ(pane->drawn, rows);
    pane->drawn = 0;
    ASSERT_EQ(pane->gotoPos(150000, 3), 1);
    pane->redrawAll(0);
    EXPECT_EQ(pane->drawn, rows);
    EXPECT_EQ(pane->text().lineNo(), 150000u);
    EXPECT_EQ(row(pane->cursorRow()), "k150000");
    press({{key::PgDn}, {key::CtrlPgDn, C}});
    EXPECT_EQ(pane->text().lineNo(), 200001u);
    EXPECT_EQ(row(pane->cursorRow() - 1), "k200000");
    pane->showPosition();
    EXPECT_EQ(screenRowText(rows + 1).substr(2, 12), " 200001:  1 ");
    // Searching the whole text from its end finds the first line again.
    pane->text().gotoLine(70000);
    // A line number kept in 16 bits would come out as 70000 - 65536 = 4464.
    EXPECT_EQ(pane->text().lineNo(), 70000u);  // past 65,535: no wrap
    EXPECT_STREQ(pane->text().lineAt(70000).chars(), "k070000");
}

TEST_F(TextPaneTest, AllocationFailureReloadsTheStoredLineAndReturnsZero) {
    load({"abc", "def"});
    // Going down and up again writes the x back to the stored line. Without that, the reload below
    // would bring back "abc".
    press({{key::End}, {ch('x')}, {key::Down}, {key::Up}});  // "abcx" stored
    pane->text().fail();  // as after a failed allocation
    keyboardPush(ch('y'));
    // Calls runKeys directly, since the result of this one call matters and press would add its
    // end key.
    EXPECT_EQ(pane->runKeys(TextPane::showPositionFirst), 0);
    EXPECT_EQ(text()[0], "abcx");  // the edit of that key is lost, the stored line is back
    EXPECT_EQ(row(0), "abcx");
    keyboardPush(key::Down);
    // The flag stays until the next reset.
    EXPECT_EQ(pane->runKeys(TextPane::showPositionFirst), 0);
    // Resetting the text also clears the error flag, after which the pane can be used again.
    pane->reset(TextPane::resetText);
    EXPECT_EQ(pane->text().error(), 0);
}

TEST_F(TextPaneTest, ResetTwoUncoversTheScreenAndRelayoutRedraws) {
    load({"abc"}, false);
    pane->invalidate();
    pane->redrawAll(0);
    EXPECT_EQ(row(0), "abc");
    // Takes the pane off the screen but keeps its text: relayout below shows "abc" again without a
    // new load.
    pane->reset(TextPane::resetUncover);
    EXPECT_NE(row(0), "abc");
    pane->relayout();
    EXPECT_EQ(row(0), "abc");
    // The frame has to come back together with the text; its corner is one character of 3 bytes in
    // UTF-8.
    EXPECT_EQ(screenRowUtf8(0).substr(0, 3), "╔");
}

}  // namespace
