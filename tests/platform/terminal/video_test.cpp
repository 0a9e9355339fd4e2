// Screen access: geometry, cells, frames, scrolling, saved areas, cursor and keys on a headless screen.
#include <gtest/gtest.h>

#include <vector>

#include "platform/terminal/video.h"
#include "tui/headless_screen.h"

namespace {

using Video = HeadlessScreen;

TEST_F(Video, GeometryComesFromTheScreenOnce) {
    start(43, 132);
    EXPECT_EQ(screenRows, 43);
    EXPECT_EQ(screenColumns, 132);
    screenUseHeadless(50, 90);
    initVideo();  // already detected: nothing changes
    EXPECT_EQ(screenRows, 43);
    // start() has the geometry read anew, unlike the bare initVideo() above; 400 by 300 then comes
    // back as 255 by 255.
    start(400, 300);
    EXPECT_EQ(screenRows, 255);
    EXPECT_EQ(screenColumns, 255);
}

TEST_F(Video, CellsOutsideTheScreenAreNeitherWrittenNorRead) {
    // A cell holds the attribute in its high byte and the character in its low byte: 0x1E41 is 'A'
    // with attribute 0x1E.
    putCell(3, 4, 0x1E41);
    EXPECT_EQ(getCell(3, 4), 0x1E41);
    putCell(-1, 0, 0x1E42);
    putCell(0, 80, 0x1E42);
    putCell(25, 0, 0x1E42);
    EXPECT_EQ(getCell(25, 0), 0);
    EXPECT_EQ(getCell(0, -1), 0);
    // Each refused write carried a 'B'. The whole screen is searched because cells lie row after
    // row: an unchecked write to column 80 of row 0 would show up at row 1, column 0.
    for (int r = 0; r < screenRows; ++r) EXPECT_EQ(row(r).find('B'), std::string::npos);
}

// Every frame type with the characters of the frame table.
TEST_F(Video, FramesOfEveryType) {
    const char* expected[4][3] = {
        {"╔════╗", "║    ║", "╚════╝"},
        {"┌────┐", "│    │", "└────┘"},
        {"╒════╕", "│    │", "╘════╛"},
        {"╓────╖", "║    ║", "╙────╜"},
    };
    for (int type = 0; type < 4; ++type) {
        start(25, 80);
        // The corners are inclusive: rows 2 to 5 and columns 3 to 8 give a frame four rows high
        // and six wide, so the middle string is expected twice.
        drawFrame(type, 0x1E, 2, 3, 5, 8);
        EXPECT_EQ(row(2, 3, 6), expected[type][0]) << type;
        EXPECT_EQ(row(3, 3, 6), expected[type][1]) << type;
        EXPECT_EQ(row(4, 3, 6), expected[type][1]) << type;
        EXPECT_EQ(row(5, 3, 6), expected[type][2]) << type;
        EXPECT_EQ(attr(2, 3), 0x1E);
        EXPECT_EQ(attr(3, 4), 0x07) << "the inside is not touched";
        EXPECT_EQ(row(1, 3, 6), "      ");
        EXPECT_EQ(row(6, 3, 6), "      ");
    }
}

TEST_F(Video, FrameTypeAboveThreeIsClampedAndTinyFramesAreSafe) {
    drawFrame(3, 0x07, 0, 0, 2, 3);
    std::vector<Cell> three;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) three.push_back(getCell(r, c));
    // Starting afresh keeps the cells read next from being leftovers of the type 3 frame, which
    // would make the comparison pass by itself.
    start(25, 80);
    drawFrame(200, 0x07, 0, 0, 2, 3);
    std::vector<Cell> clamped;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) clamped.push_back(getCell(r, c));
    EXPECT_EQ(clamped, three);

    start(25, 80);
    drawFrame(0, 0x07, 0, 0, 2, 1);  // 3 rows, 2 columns: one middle row, no horizontals
    EXPECT_EQ(row(0, 0, 3), "╔╗ ");
    EXPECT_EQ(row(1, 0, 3), "║║ ");
    EXPECT_EQ(row(2, 0, 3), "╚╝ ");
    drawFrame(0, 0x07, 5, 0, 5, 9);  // one row: nothing
    EXPECT_EQ(row(5, 0, 10), "          ");
    // Columns 70 to 79 remain visible: the corner and nine horizontals. The right corner would
    // fall on column 90 and is dropped, not moved to the edge.
    drawFrame(0, 0x07, 20, 70, 30, 90);  // beyond the edge: clipped
    EXPECT_EQ(row(20, 70), "╔═════════");
}

TEST_F(Video, ScrollingUpDownAndBlanking) {
    auto fill = [] {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) putCell(r, c, static_cast<Cell>(0x0700 | ('a' + r)));
    };
    fill();
    // One line up over rows 0 to 3, columns 0 and 1. Column 2 is outside and keeps its letter,
    // hence "bba"; the freed bottom row takes the given attribute.
    scrollArea(1, 0, 0, 3, 1, 0x1F);
    EXPECT_EQ(row(0, 0, 3), "bba");
    EXPECT_EQ(row(2, 0, 3), "ddc");
    EXPECT_EQ(row(3, 0, 3), "  d");
    EXPECT_EQ(attr(3, 0), 0x1F);
    fill();
    // A negative count moves the area down: rows 0 and 1 become blank, and 'a' and 'b' arrive in
    // rows 2 and 3.
    scrollArea(-2, 0, 0, 3, 1, 0x70);
    EXPECT_EQ(row(0, 0, 2), "  ");
    EXPECT_EQ(row(1, 0, 2), "  ");
    EXPECT_EQ(row(2, 0, 3), "aac");
    EXPECT_EQ(row(3, 0, 3), "bbd");
    fill();
    // A count of zero blanks the whole area instead of moving nothing.
    scrollArea(0, 1, 0, 2, 2, 0x07);
    EXPECT_EQ(row(1, 0, 3), "   ");
    EXPECT_EQ(row(0, 0, 3), "aaa");
    fill();
    scrollArea(9, 0, 0, 3, 2, 0x07);  // more lines than the area holds
    EXPECT_EQ(row(3, 0, 3), "   ");
}

TEST_F(Video, SavedAreaComesBackRowByRow) {
    pattern();
    std::vector<Cell> before;
    for (int r = 5; r <= 7; ++r)
        for (int c = 10; c <= 14; ++c) before.push_back(getCell(r, c));
    // Three rows of five columns. saveArea gets only a pointer, so the caller must provide room
    // for the full inclusive area.
    std::vector<Cell> buffer(15);
    saveArea(5, 10, 7, 14, buffer.data());
    EXPECT_EQ(buffer, before);
    // Blanking all 25 rows first proves that the restored cells come from the buffer, and lets the
    // neighbours in columns 9 and 15 show any spill.
    scrollArea(0, 0, 0, 24, 79, 0x07);
    restoreArea(5, 10, 7, 14, buffer.data());
    EXPECT_EQ(getCell(5, 10), before[0]);
    EXPECT_EQ(getCell(7, 14), before[14]);
    EXPECT_EQ(getCell(6, 9), 0x0720);
    EXPECT_EQ(getCell(6, 15), 0x0720);
}

TEST_F(Video, CursorHideSetAndShape) {
    setCursor(3, 7);
    int r = -1, c = -1;
    getCursor(r, c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 7);
    EXPECT_TRUE(screenCursor().visible);
    hideCursor();
    getCursor(r, c);
    EXPECT_EQ(r, screenRows);  // just below the screen
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(screenCursor().visible);
    setCursorShape(0x000D);
    EXPECT_EQ(screenCursor().shape, 0x000D);
    setCursor(1, 1);
    EXPECT_TRUE(screenCursor().visible);
    EXPECT_EQ(screenCursor().shape, 0x000D) << "the shape stays";
}

TEST_F(Video, BlinkSwitch) {
    EXPECT_TRUE(screenBlink());
    setBlink(0);
    EXPECT_FALSE(screenBlink());
    setBlink(1);
    EXPECT_TRUE(screenBlink());
}

TEST_F(Video, KeysAndShiftStateFromTheScriptedQueue) {
    EXPECT_EQ(peekKey(), 0);
    keyboardPush(key::Left, shiftLeft);
    // The sequence is Ctrl+Left: the modifier parameter is 1 plus 4 for Ctrl. It queues behind the
    // pushed key.
    keyboardScript("\x1b[1;5D");
    EXPECT_EQ(peekKey(), key::Left);
    EXPECT_EQ(peekKey(), key::Left);
    EXPECT_EQ(readKey(), key::Left);
    // The shift state goes with the key just taken, so it is checked before the next key is looked
    // at.
    EXPECT_EQ(shiftState() & shiftEither, shiftLeft);
    EXPECT_EQ(peekKeyEnhanced(), 0x73E0);
    EXPECT_EQ(readKeyEnhanced(), 0x73E0);
    EXPECT_EQ(shiftState(), shiftCtrl);
    EXPECT_EQ(shiftStateEnhanced(), shiftCtrl | shiftLeftCtrlEnh);
    EXPECT_FALSE(terminationRequested());
    requestTermination();
    EXPECT_TRUE(terminationRequested());
    // Both queued keys are used up by now, so this Esc comes from the termination request.
    EXPECT_EQ(readKey(), key::Esc);
}

}  // namespace
