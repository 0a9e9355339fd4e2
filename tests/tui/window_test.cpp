// Windows: save-under, shadows, frames, titles, output and scrolling on a headless screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tui/headless_screen.h"
#include "tui/lineedit.h"
#include "tui/window.h"

namespace {

using Windows = HeadlessScreen;

// Characters and attributes of the whole screen, row by row, so that two copies taken at one
// screen size compare with ==.
std::vector<Cell> snapshot() {
    std::vector<Cell> s;
    for (int r = 0; r < screenRows; ++r)
        for (int c = 0; c < screenColumns; ++c) s.push_back(getCell(r, c));
    return s;
}

TEST_F(Windows, RectAndColourRecord) {
    // Built from top, left, height and width, while bottom and right are the last cells inside: 2
    // + 4 - 1 = 5 and 3 + 10 - 1 = 12.
    Rect r(2, 3, 4, 10);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.bottom, 5);
    EXPECT_EQ(r.right, 12);
    EXPECT_EQ(r.height(), 4);
    EXPECT_EQ(r.width(), 10);
    int sr, sc;
    r.toScreen(1, 1, sr, sc);
    EXPECT_EQ(sr, 3);
    EXPECT_EQ(sc, 4);
    const AreaColors d;
    const std::uint8_t bytes[6] = {0x20, 0, 0x07, 0x70, 0x07, 0x70};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d[i], bytes[i]) << i;
    // A window given no record has one of its own with these bytes.
    Window w(0, 0, 2, 2, nullptr, false, 0);
    // Points into the window itself, so the record lives exactly as long as the window.
    EXPECT_EQ(w.colors, &w.ownColors);
    EXPECT_EQ(w.colors->normal, 0x07);
}

// The viewer's window: the full screen, framed, with save-under and no shadow.
TEST_F(Windows, FullScreenFramedWindowAndTitle) {
    // Neighbouring cells differ, so a background put back in the wrong place would show too.
    pattern();
    const std::vector<Cell> before = snapshot();
    AreaColors colors;
    colors.frame = 0x1E;
    {
        // Takes the outer rectangle; the window's own one then lies inside the frame, which makes
        // 23 rows of 78 columns out of 25 by 80.
        FramedWindow w(WindowDescriptor{0, 0, screenRows, screenColumns, &colors}, true, 0);
        EXPECT_EQ(w.top, 1);
        EXPECT_EQ(w.left, 1);
        EXPECT_EQ(w.bottom, screenRows - 2);
        EXPECT_EQ(w.right, screenColumns - 2);
        EXPECT_EQ(w.height(), 23);
        EXPECT_EQ(w.width(), 78);
        w.refresh(false, refreshClear | refreshFrame);
        // The bar takes several bytes in UTF-8, so the string is built by a loop rather than by a
        // repeat count of one char.
        EXPECT_EQ(row(0), "╔" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "═"; return s; }() + "╗");
        EXPECT_EQ(row(24, 0, 2), "╚═");
        EXPECT_EQ(row(12, 0, 3), "║  ");
        EXPECT_EQ(row(12, 79), "║");
        w.drawTitle("Reference Book", AreaColors::frameIndex);
        // space = 77 - 14 = 63, column 63 / 2 - 1 = 30 inside, 31 on the screen
        EXPECT_EQ(row(0, 30, 18), "═ Reference Book ═");
        EXPECT_EQ(attr(0, 31), 0x1E);
        EXPECT_EQ(attr(0, 0), 0x1E) << "the frame is redrawn in the title colour";
        // Drawing the title in the frame's colour leaves the text colour and the output position
        // alone.
        EXPECT_EQ(w.normalAttr, 0x07);
        EXPECT_EQ(w.outputRow, 0);
        w.drawTitle("Moving", AreaColors::altFrameIndex);
        EXPECT_EQ(attr(0, 0), 0x70);
    }
    // The inner block has ended, so the window's destructor has already run.
    EXPECT_EQ(snapshot(), before) << "the background comes back with the frame";
}

TEST_F(Windows, LongTitleStartsAtColumnZeroAndIsCut) {
    FramedWindow w(0, 0, 10, 20, nullptr, true, 0);
    // A title far beyond the 255 characters of the format buffer is cut, never overflows;
    // one that leaves a single column to spare keeps the corner.
    const std::string huge(1000, 'x');
    // There are 18 columns inside. "ABCD" leaves 17 - 4 = 13, so its leading blank goes to 13 / 2
    // - 1 = 5 inside, 6 on the screen. With 16 letters 1 is left and the start would be -1, so 0
    // is taken. From 17 letters on the closing blank has no room, and the rest is cut before the
    // corner.
    const struct {
        const char* title;
        const char* row;
    } cases[] = {
        {"ABCD", "╔═════ ABCD ═══════╗"},
        {"ABCDEFGHIJKLMNOP", "╔ ABCDEFGHIJKLMNOP ╗"},
        {"ABCDEFGHIJKLMNOPQ", "╔ ABCDEFGHIJKLMNOPQ╗"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "╔ ABCDEFGHIJKLMNOPQ╗"},
        {huge.c_str(), "╔ xxxxxxxxxxxxxxxxx╗"},
    };
    for (const auto& c : cases) {
        // Draws the bare frame again, so that no part of the previous title is left in the row.
        w.refresh(false, refreshFrame);
        w.drawTitle(c.title, AreaColors::frameIndex);
        EXPECT_EQ(row(0, 0, 20), c.row) << c.title;
    }
    w.setPos(0, 0);
    // The result counts the characters after the cut, not the 1000 asked for.
    EXPECT_EQ(w.printFormat("%s", huge.c_str()), 255);
    EXPECT_EQ(w.printFormat("%d:%d", 12, 345), 6);
}

// Closing restores the first background, even after several refreshes.
TEST_F(Windows, SecondRefreshKeepsTheFirstBackground) {
    pattern();
    const std::vector<Cell> before = snapshot();
    // Held by pointer so that the test can close it before the last comparison.
    auto w = std::make_unique<Window>(3, 4, 5, 10, nullptr, true, 0);
    w->refresh(false, refreshClear);
    w->setPos(1, 0);
    w->printText("window text", 0);
    w->refresh(false, refreshFrame);  // must not save the window's own contents
    EXPECT_EQ(row(3, 4, 10), "╔════════╗");
    // A plain window draws its frame on its own outer cells, so the first and last letters of
    // "window tex" are covered.
    EXPECT_EQ(row(4, 4, 10), "║indow te║");
    w.reset();
    EXPECT_EQ(snapshot(), before);
}

// Restoring ends the cover: the next refresh must save the background afresh, not use the first
// copy.
TEST_F(Windows, RefreshWithRestoreUncoversAndSavesAgainLater) {
    pattern();
    const std::vector<Cell> before = snapshot();
    Window w(3, 4, 5, 10, nullptr, true, 0);
    w.refresh(false, refreshClear);
    EXPECT_EQ(row(4, 4, 10), "          ");
    w.refresh(true, 0);
    EXPECT_EQ(snapshot(), before);
    // Row 4, column 5 lies under the window, so a stale copy would bring the old cell back and
    // fail the last comparison.
    putCell(4, 5, 0x0721);  // the background changes while uncovered
    const std::vector<Cell> changed = snapshot();
    w.refresh(false, refreshClear);
    w.refresh(true, 0);
    EXPECT_EQ(snapshot(), changed);
}

TEST_F(Windows, WithoutSaveUnderNothingIsRestored) {
    pattern();
    {
        Window w(3, 4, 5, 10, nullptr, false, 0);
        w.refresh(false, refreshClear);
    }
    // The blanks outlive the window, since it kept no copy of what it covered.
    EXPECT_EQ(row(4, 4, 10), "          ");
}

// Dimming shadow: right column from top + 1, bottom row from left + 1 to right + 1.
TEST_F(Windows, AttributeShadowDimsAndKeepsTheCharacters) {
    // The high digit is the background, the low one the text, and 8 in either makes it bright:
    // 0xC7 loses the background's bright bit, giving 4, and its text becomes 8, so 0x48.
    struct Case { std::uint8_t under, dimmed; };
    const Case cases[] = {
        {0x8F, 0x07},  // bright background, bright text: both removed
        {0xC7, 0x48},  // bright background, dark text: background kept, text dark grey
        {0x1F, 0x07},  // coloured background, bright text: black background
        {0x17, 0x08},  // coloured background, dark text: dark grey on black
        {0x0F, 0x08},  // black background
        {0x07, 0x08},
    };
    for (const Case& c : cases) {
        // Starts again for each attribute, so that nothing of the previous case is left on the
        // screen.
        start(25, 80);
        for (int r = 0; r < 25; ++r)
            for (int x = 0; x < 80; ++x) putCell(r, x, static_cast<Cell>(c.under << 8 | 'q'));
        const std::vector<Cell> before = snapshot();
        {
            Window w(2, 2, 4, 6, nullptr, true, 1);  // rows 2..5, columns 2..7
            w.refresh(false, refreshClear | refreshShadow);
            SCOPED_TRACE(int(c.under));
            EXPECT_EQ(attr(2, 8), c.under) << "the first row has no right shadow";
            for (int r = 3; r <= 5; ++r) EXPECT_EQ(attr(r, 8), c.dimmed) << r;
            for (int x = 3; x <= 8; ++x) EXPECT_EQ(attr(6, x), c.dimmed) << x;
            // The bottom shadow begins one column in from the window's left edge and ends one past
            // its right.
            EXPECT_EQ(attr(6, 2), c.under);
            EXPECT_EQ(attr(6, 9), c.under);
            EXPECT_EQ(ch(4, 8), 'q');
            EXPECT_EQ(ch(6, 5), 'q');
        }
        // The saved area must therefore reach one row and one column beyond the window: rows 2 to
        // 6, columns 2 to 8.
        EXPECT_EQ(snapshot(), before) << "the shadow's row and column are restored too";
    }
}

TEST_F(Windows, BlockShadowUsesHalfAndFullBlocks) {
    for (int r = 0; r < 25; ++r)
        for (int x = 0; x < 80; ++x) putCell(r, x, static_cast<Cell>(0x3E << 8 | 'q'));
    const std::vector<Cell> before = snapshot();
    {
        // A shadow of -1 selects the blocks, where 1 dims.
        FramedWindow w(2, 2, 5, 8, nullptr, true, -1);  // outer rows 2..6, columns 2..9
        w.refresh(false, refreshClear | refreshFrame | refreshShadow);
        // The side shadow starts with a lower half block beside the first row and goes on with
        // full ones.
        EXPECT_EQ(row(2, 2, 9), "╔══════╗▄");
        EXPECT_EQ(row(3, 9, 2), "║█");
        EXPECT_EQ(row(6, 9, 2), "╝█");
        // Column 2 stays uncovered; the eight upper halves fill columns 3 to 10.
        EXPECT_EQ(row(7, 2, 9), "q▀▀▀▀▀▀▀▀");
        EXPECT_EQ(attr(4, 10), 0x30) << "background kept, foreground black";
        EXPECT_EQ(attr(7, 5), 0x30);
        EXPECT_EQ(row(7, 11, 1), "q");
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Windows, DestructionPutsTheCursorBack) {
    // Must come before the window is made, as the constructor is what notes the position and hides
    // the cursor.
    setCursor(5, 6);
    {
        Window w(1, 1, 3, 3, nullptr, true, 0);
        EXPECT_FALSE(screenCursor().visible) << "a window hides the cursor";
        EXPECT_EQ(w.savedCursorRow, 5);
        EXPECT_EQ(w.savedCursorColumn, 6);
    }
    int r, c;
    getCursor(r, c);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 6);
    EXPECT_TRUE(screenCursor().visible);
}

TEST_F(Windows, PutCharControlsTabsAndWrapping) {
    Window w(0, 0, 3, 20, nullptr, false, 0);
    w.refresh(false, refreshClear);
    // A length of 0 prints up to the NUL. From column 2 the tab goes to (2 | 7) + 1 = 8, 'c' lands
    // there and the output stands at 9.
    w.printText("ab\tc", 0);
    EXPECT_EQ(row(0, 0, 10), "ab      c ");
    EXPECT_EQ(w.outputColumn, 9);
    // Steps back onto the 'c' without going further, and the next character replaces it.
    w.putChar('\b');
    w.putChar('X');
    EXPECT_EQ(row(0, 8, 2), "X ");
    w.setPos(0, 0);
    w.putChar('\b');
    EXPECT_EQ(w.outputColumn, 0);
    w.setPos(0, 17);
    w.putChar('\t');  // stop 23 lies beyond the last column: a line feed
    EXPECT_EQ(w.outputRow, 1);
    EXPECT_EQ(w.outputColumn, 0);
    // One past the last column is a valid output position; the wrap waits for the next character.
    w.setPos(1, 20);
    w.putChar('Z');  // past the last column: the character starts the next line
    EXPECT_EQ(row(2, 0, 1), "Z");
    const TextRules rules{3};
    w.rules = &rules;
    w.setPos(0, 0);
    w.putChar('\t');
    EXPECT_EQ(w.outputColumn, 4);
}

TEST_F(Windows, LineFeedOnTheLastRowScrollsInTheCurrentAttribute) {
    Window w(2, 2, 3, 5, nullptr, false, 0);
    w.refresh(false, refreshClear);
    // The 11 characters fill the three rows and end without a line feed, so nothing has scrolled
    // yet.
    w.printText("one\ntwo\nsix", 11);
    EXPECT_EQ(row(2, 2, 5), "one  ");
    // Set before the line feed, because the row that scrolling opens takes the current attribute.
    w.setColor(0x1F);
    w.putChar('\n');
    EXPECT_EQ(row(2, 2, 5), "two  ");
    EXPECT_EQ(row(3, 2, 5), "six  ");
    EXPECT_EQ(row(4, 2, 5), "     ");
    EXPECT_EQ(attr(4, 2), 0x1F);
    EXPECT_EQ(w.outputRow, 2);
    // A mark just above the window, in its first column.
    putCell(1, 2, 0x074D);
    // A negative count scrolls down: "two" moves from row 2 to row 3, and the mark must not be
    // drawn in.
    w.scrollUp(-1);
    EXPECT_EQ(row(3, 2, 5), "two  ");
    EXPECT_EQ(row(1, 2, 5), "M    ") << "scrolling stays inside the window";
}

TEST_F(Windows, ClearingLinesAndTheRest) {
    AreaColors colors;
    // The pattern is made of letters, so a dot on the screen can come from clearing alone.
    colors.fill = '.';
    Window w(1, 1, 3, 6, &colors, false, 0);
    pattern();
    w.setPos(1, 2);
    // Output position (1, 2) is (2, 3) on the screen, so two cells are columns 3 and 4.
    w.clearLine(2);
    EXPECT_EQ(row(2, 3, 2), "..");
    EXPECT_NE(row(2, 5, 1), ".");
    // The right edge is column 1 + 6 - 1 = 6, which leaves four cells to clear.
    w.clearLine(100);  // never past the right edge
    EXPECT_EQ(row(2, 3, 4), "....");
    EXPECT_NE(row(2, 7, 1), ".");
    EXPECT_EQ(w.outputColumn, 2) << "the output position does not move";
    w.setPos(1, 4);
    w.clearToEnd();
    // The two cells before the output position are compared with themselves, whatever letters they
    // hold; from there on the row must be dots.
    EXPECT_EQ(row(2, 1, 6), row(2, 1, 2) + "....");
    EXPECT_EQ(row(3, 1, 6), "......");
    EXPECT_NE(row(1, 1, 6), "......");
}

TEST_F(Windows, ColoursAndBoxes) {
    AreaColors colors;
    colors.normal = 0x1F;
    colors.hilite = 0x4E;
    colors.frameType = 1;
    Window w(2, 2, 6, 10, &colors, false, 0);
    EXPECT_EQ(w.currentAttr, 0x1F);
    w.useHilite();
    EXPECT_EQ(w.currentAttr, 0x4E);
    w.useNormal();
    EXPECT_EQ(w.currentAttr, 0x1F);
    w.setColor(0x30);
    EXPECT_EQ(w.normalAttr, 0x30);
    // The window points to this record but keeps attributes of its own, so the change shows once
    // applyColors() reads it again, and the colour set by hand is lost.
    colors.normal = 0x2A;
    w.applyColors();
    EXPECT_EQ(w.currentAttr, 0x2A);
    // The box is placed within the window: row 1 and column 1 are 3 and 3 on the screen.
    w.drawBox(2, 1, 1, 3, 4);  // type 2 at rows 3..5, columns 3..6 of the screen
    EXPECT_EQ(row(3, 3, 4), "╒══╕");
    EXPECT_EQ(attr(3, 3), 0x2A);
    w.refresh(false, refreshFrame);  // the record's frame type
    EXPECT_EQ(row(2, 2, 3), "┌──");
    colors.frameType = 9;  // a stored type above 3 is clamped
    w.refresh(false, refreshFrame);
    EXPECT_EQ(row(2, 2, 3), "╓──");
}

}  // namespace
