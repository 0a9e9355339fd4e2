// The help pane on the headless screen: marks and references drawn, cursor settling, mark
// search by Tab and by typed text, the word at the cursor and the prompt line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/inputs.h"
#include "platform/text/cp866.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/video.h"
#include "tui/lineedit.h"
#include "tui/window.h"
#include "viewer/helppane.h"
#include "viewer/settings.h"
#include "viewer/pane_fixture.h"  // tests/viewer

namespace {

// normal 0x17 and hilite 0x71, so that a mark inside a block (hilite AND NOT normal) differs.
AreaColors paneColors{0x20, 0, 0x17, 0x71, 0x17, 0x70};

class HelpPaneTest : public viewertest::PaneTest<HelpPane, 6, 30> {
protected:
    void SetUp() override { makePane(&paneColors); }

    void load(const std::vector<std::string>& text, bool edit = false) { loadLines(text, edit); }
    void at(std::uint32_t line, std::uint32_t col) {
        pane->gotoPos(line, col);
        pane->invalidate();
        pane->redrawAll(0);
    }
    void press(KeyCode k, std::uint8_t shift = 0) {
        keyboardPush(k, shift);
        pane->runKeys(TextPane::showPositionFirst);
    }
    // One letter per cell: n normal, m Color, h HiColor, b block, B mark in a block.
    static std::string attrs(int r, int n) {
        std::string out;
        for (int c = 0; c < n; ++c) {
            const std::uint8_t a = screenAttribute(1 + r, 1 + c);
            out += a == paneColors.normal ? 'n' : a == 0x0E ? 'm' : a == 0x5E ? 'h'
                 : a == paneColors.hilite ? 'b' : a == (paneColors.hilite & ~paneColors.normal) ? 'B'
                 : '?';
        }
        return out;
    }
    std::string word() {
        char w[HelpPane::wordSize];
        int first = pane->wordAtCursor(w);
        EXPECT_EQ(first, static_cast<unsigned char>(w[0]));
        return w;
    }
};

struct DrawCase {
    const char* name;
    std::string line;
    bool edit;
    std::uint32_t col;
    std::string shown, colours;
};

TEST_F(HelpPaneTest, DrawsMarksReferencesAndTabs) {
    const std::string see = "see @strlen@$str_len$ here";
    const std::vector<DrawCase> cases = {
        {"view: marks and the reference part hidden", see, false, 0, "see strlen here",
         "nnnnmmmmmmnnnnnn"},
        {"view: the mark under the cursor", see, false, 5, "see strlen here", "nnnnhhhhhhnnnnnn"},
        {"edit: every character shown, the mark coloured", see, true, 0, see,
         "nnnnmmmmmmmmnnnnnnnnnnnnnn"},
        {"edit: cursor inside the mark", see, true, 5, see, "nnnnhhhhhhhhnnnnnnnnnnnnnn"},
        {"edit: cursor on the closing mark character", see, true, 11, see,
         "nnnnmmmmmmmmnnnnnnnnnnnnnn"},
        {"a mark left open runs to the end and is never current", "a @open", false, 3, "a open",
         "nnmmmmn"},
        {"a reference left open ends the line", "a @b@$x y", false, 0, "a b", "nnmn"},
        {"a tab at column 5 fills 5, 6 and 7", "abcde\tX", false, 0, "abcde   X", "nnnnnnnnnn"},
        {"a tab inside a mark takes the mark's colour", "x @a\tb@", false, 0, "x a     b",
         "nnmmmmmmmn"},
        {"control bytes show as their glyphs", "a\x08\x0A" "b", false, 0, "a\x08\x0A" "b", "nnnnn"},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        load({c.line}, c.edit);
        at(1, c.col);
        EXPECT_EQ(row(0), c.shown);
        EXPECT_EQ(attrs(0, static_cast<int>(c.colours.size())), c.colours);
    }
}

TEST_F(HelpPaneTest, MarkSettingsChangeTheDrawing) {
    settings.Char = '#';
    settings.Color = 0x0E;
    settings.HiColor = 0x5E;
    load({"x #y# @z@"});
    EXPECT_EQ(row(0), "x y @z@");
    EXPECT_EQ(attrs(0, 7), "nnmnnnn");
}

TEST_F(HelpPaneTest, BlockOverMarksAndLineBreak) {
    load({"x @ab@ y", "next"});
    press(key::End, shiftLeft);
    EXPECT_EQ(row(0), "x ab y");
    EXPECT_EQ(attrs(0, 8), "bbBBbbnn");  // one line: the row after the text stays normal
    press(key::Down, shiftLeft);
    EXPECT_EQ(attrs(0, 8), "bbBBbbbb");  // the line break is inside the block now
    EXPECT_EQ(attrs(1, 6), "bbbbnn");
}

// Cursor moves in view mode step over what is not displayed.
TEST_F(HelpPaneTest, CursorNeverRestsOnHiddenCharacters) {
    // a0 b1 _2 @3 c4 d5 @6 $7 e8 f9 $10 _11 g12
    load({"ab @cd@$ef$ g"});
    std::vector<std::uint32_t> right, left;
    for (int i = 0; i < 6; ++i) {
        press(key::Right);
        right.push_back(pane->text().col());
    }
    EXPECT_EQ(right, (std::vector<std::uint32_t>{1, 2, 4, 5, 11, 12}));
    for (int i = 0; i < 6; ++i) {
        press(key::Left);
        left.push_back(pane->text().col());
    }
    EXPECT_EQ(left, (std::vector<std::uint32_t>{11, 5, 4, 2, 1, 0}));
    // Display columns of indexes, hidden characters taking none, and the way back.
    EXPECT_EQ(pane->text().displayColumn(4), 3u);
    EXPECT_EQ(pane->text().displayColumn(11), 5u);
    EXPECT_EQ(pane->text().displayColumn(12), 6u);
    EXPECT_EQ(pane->text().displayColumn(15), 9u);
    pane->text().moveToColumn(9);
    EXPECT_EQ(pane->text().col(), 15u);
    pane->text().settleCursor(8, +1);
    EXPECT_EQ(pane->text().col(), 11u);
    pane->text().settleCursor(8, -1);
    EXPECT_EQ(pane->text().col(), 5u);
    // A mark right after a reference part: the cursor goes on to its keyword.
    load({"@a@$r$@b@"});
    press(key::Right);
    EXPECT_EQ(pane->text().col(), 1u);
    press(key::Right);
    EXPECT_EQ(pane->text().col(), 7u);
    press(key::Left);
    EXPECT_EQ(pane->text().col(), 1u);
    // A reference part at the start of the line is left to the right.
    load({"$r$x"});
    pane->text().settleCursor(1, -1);
    EXPECT_EQ(pane->text().col(), 3u);
    // In edit mode every index is a place of its own.
    load({"ab @cd@$ef$ g"}, true);
    pane->text().settleCursor(8, +1);
    EXPECT_EQ(pane->text().col(), 8u);
    EXPECT_EQ(pane->text().displayColumn(8), 8u);
}

// With RefChar the same as Char every pair of them is a hidden part, an empty one too: the
// cursor stops on the first character shown after it.
TEST_F(HelpPaneTest, CursorStopsAfterAnEmptyPartWhenMarksAndReferencesAgree) {
    settings.RefChar = '@';
    load({"a@@bc"});
    EXPECT_EQ(row(0), "abc");
    press(key::Right);
    EXPECT_EQ(pane->text().col(), 3u);
    press(key::Right);
    EXPECT_EQ(pane->text().col(), 4u);
}

TEST_F(HelpPaneTest, WordAtCursor) {
    // s0 e1 e2 _3 @4 s5..n10 @11 $12 s13..n19 $20 _21 h22..e25 _26 @27 p28..s31 @32 _33 x34
    load({"see @strlen@$str_len$ here @puts@ x"});
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {5, "str_len"},  // inside a mark with a reference part: the reference
        {4, "str_len"},  // on its opening character
        {11, "str_len"}, // on its closing character
        {28, "puts"},    // a mark without a reference part: the keyword
        {32, "puts"},
        {1, "see"},      // outside any mark: the plain word
        {22, "here"},
        {26, " "},       // a delimiter is a word of its own
        {35, ""},        // at the end of the line: empty
        {40, ""},
    };
    for (const auto& [c, expected] : cases) {
        SCOPED_TRACE(c);
        pane->text().setCol(c);
        EXPECT_EQ(word(), expected);
    }
    char w[HelpPane::wordSize];
    pane->text().setCol(28);
    pane->plainWordAtCursor(w);
    EXPECT_STREQ(w, "puts");
    load({std::string(100, 'w') + " @" + std::string(80, 'k') + "@"});
    pane->text().setCol(50);
    EXPECT_EQ(word(), std::string(64, 'w'));
    pane->text().setCol(102);
    EXPECT_EQ(word(), std::string(64, 'k'));
    load({"@a@$" + std::string(70, 'r')});  // a reference part left open runs to the end
    pane->text().setCol(1);
    EXPECT_EQ(word(), std::string(64, 'r'));
}

// Tab (+1) and Shift-Tab (-1) from a position to the next or previous mark.
struct TabCase {
    const char* name;
    std::uint32_t line, col;
    int direction;
    std::uint32_t toLine, toCol;
};

TEST_F(HelpPaneTest, TabAndShiftTabGoFromMarkToMark) {
    // _0 @1 o2 n3 e4 @5 _6 @7 t8 w9 o10 @11 _12 @13 t14 ... @19
    const std::vector<std::string> text = {" @one@ @two@ @three@", "plain", " @four@"};
    const std::vector<TabCase> cases = {
        {"from a mark's first letter to the next", 1, 2, +1, 1, 8},
        {"from a mark's first letter to the previous", 1, 8, -1, 1, 2},
        {"from a blank between marks: the following one", 1, 6, +1, 1, 8},
        {"from a blank between marks: the preceding one", 1, 6, -1, 1, 2},
        {"from inside a mark: the previous one", 1, 16, -1, 1, 8},
        {"on to a later line", 1, 14, +1, 3, 2},
        {"back to an earlier line", 3, 2, -1, 1, 14},
        {"round from the last mark to the first", 3, 2, +1, 1, 2},
        {"round from the first mark to the last", 1, 2, -1, 3, 2},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(text);
        at(c.line, c.col);
        if (c.direction > 0)
            pane->nextMark();
        else
            pane->previousMark();
        EXPECT_EQ(pane->text().lineNo(), c.toLine);
        EXPECT_EQ(pane->text().col(), c.toCol);
    }
}

TEST_F(HelpPaneTest, TabDoesNotGoRoundFromTheFirstLine) {
    load({"a @m@ b", "c"});
    at(1, 6);
    pane->nextMark();
    EXPECT_EQ(pane->text().lineNo(), 1u);
    EXPECT_EQ(pane->text().col(), 6u);
    // The found mark is drawn as the current one.
    load({"a @m@ b", "c @n@"});
    at(1, 6);
    pane->nextMark();
    pane->redrawAll(0);
    EXPECT_EQ(pane->text().lineNo(), 2u);
    EXPECT_EQ(attrs(1, 3), "nnh");
}

// Typed text: the first mark whose keyword begins with it, else the longest beginning.
struct SearchCase {
    const char* typed;
    std::uint32_t line, col;
};

TEST_F(HelpPaneTest, IncrementalSearch) {
    const std::vector<std::string> index = {"Index", " @MOV@", " @STRCAT@", " @strlen@",
                                            " @STRNCPY@", " @  spaced@", std::string(" @") + "ПРИВЕТ"_866 + "@"};
    const std::vector<SearchCase> cases = {
        {"s", 3, 3},      // STRCAT: the cursor after the matched part
        {"str", 3, 5},
        {"strl", 4, 6},   // either case
        {"strlen", 4, 7}, // the whole keyword: on its last letter, still inside the mark
        {"strx", 3, 5},   // no keyword goes on: the longest beginning, the earlier mark of a tie
        {"spa", 6, 7},    // blanks after the mark character are skipped
        {"при"_866, 7, 5}, // Cyrillic in either case
        {"zzz", 1, 0},    // nothing matches: the cursor stays
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.typed);
        load(index);
        pane->searchMark(c.typed);
        EXPECT_EQ(pane->text().lineNo(), c.line);
        EXPECT_EQ(pane->text().col(), c.col);
    }
    // Typing on: each search starts again on the current line.
    load(index);
    pane->searchMark("s");
    pane->searchMark("st");
    pane->searchMark("strn");
    EXPECT_EQ(pane->text().lineNo(), 5u);
    // After a whole keyword the word at the cursor is that keyword, drawn as current.
    load(index);
    pane->searchMark("STRLEN");
    pane->redrawAll(0);
    EXPECT_EQ(word(), "strlen");
    EXPECT_EQ(attrs(pane->cursorRow(), 7), "nhhhhhh");
}

TEST_F(HelpPaneTest, IncrementalSearchGoesRoundFromALaterLine) {
    load({" @alpha@", " @beta@", " @gamma@"});
    at(3, 2);
    pane->searchMark("al");
    EXPECT_EQ(pane->text().lineNo(), 1u);
    EXPECT_EQ(pane->text().col(), 4u);
}

TEST_F(HelpPaneTest, Prompt) {
    const int promptRow = rows + 1;
    pane->showPrompt("");
    EXPECT_EQ(screenRowText(promptRow).substr(1 + 12, 18), "[" + std::string(16, ' ') + "]");
    for (int c = 12; c < cols; ++c) EXPECT_EQ(screenAttribute(promptRow, 1 + c), 0x5E);
    EXPECT_EQ(pane->window()->outputColumn, cols);
    EXPECT_EQ(pane->window()->normalAttr, paneColors.normal);
    pane->showPrompt("abc");
    EXPECT_EQ(screenRowText(promptRow).substr(1 + 12, 18), "[abc" + std::string(13, ' ') + "]");
    pane->showPrompt("0123456789abcdefghijXYZ");
    EXPECT_EQ(screenRowText(promptRow).substr(1 + 12, 18), "[0123456789abcdef]");
    EXPECT_EQ(static_cast<unsigned char>(screenRowText(promptRow)[cols + 1]), 0xBC);  // frame corner kept
}

}  // namespace
