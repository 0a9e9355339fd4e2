// Screen: the headless buffer views and the terminal output built from the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/screen.h"

namespace {

std::size_t count(const std::string& s, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
    return n;
}

TEST(Screen, HeadlessBufferReadsAsTextAndAttributes) {
    screenUseHeadless(25, 80);
    EXPECT_FALSE(screenIsTerminal());
    ASSERT_NE(screenCells(), nullptr);
    EXPECT_EQ(screenBufferRows(), 25);
    EXPECT_EQ(screenBufferColumns(), 80);
    Cell* c = screenCells();
    c[80 * 2 + 0] = 0x1FC9;  // ╔ white on blue
    c[80 * 2 + 1] = 0x4E01;  // ☺ yellow on red
    EXPECT_EQ(screenRowText(2).substr(0, 3), "\xC9\x01 ");
    EXPECT_EQ(screenRowUtf8(2).substr(0, 7), "╔☺ ");
    EXPECT_EQ(screenAttribute(2, 0), 0x1F);
    EXPECT_EQ(screenAttribute(2, 1), 0x4E);
    EXPECT_EQ(screenAttribute(2, 2), 0x07);  // a fresh buffer is blank grey on black
    EXPECT_EQ(screenAttribute(99, 0), 0);
    EXPECT_EQ(screenRowText(25), "");
}

TEST(Screen, GeometryIsBounded) {
    screenUseHeadless(300, 400);
    EXPECT_EQ(screenBufferRows(), 255);
    EXPECT_EQ(screenBufferColumns(), 255);
    screenUseHeadless(2, 10);
    EXPECT_EQ(screenBufferRows(), minScreenRows);
    EXPECT_EQ(screenBufferColumns(), minScreenColumns);
    screenUseHeadless(25, 80);
}

// PC colour order differs from ANSI: PC 1 blue, 4 red, 6 brown.
TEST(Screen, AttributesBecomeSgrInPcColourOrder) {
    struct Case { std::uint8_t attr; bool blink; const char* sgr; };
    const Case cases[] = {
        {0x07, true, "0;37;40"},  {0x1F, true, "0;97;44"},  {0x4E, true, "0;93;41"},
        {0x21, true, "0;34;42"},  {0x36, true, "0;33;46"},  {0x5D, false, "0;95;45"},
        {0x08, true, "0;90;40"},  {0xF0, false, "0;30;107"}, {0xF0, true, "0;30;47;5"},
        {0x9C, false, "0;91;104"},
    };
    for (const Case& c : cases) EXPECT_EQ(sgrOfAttribute(c.attr, c.blink), c.sgr) << int(c.attr);
}

class Renderer : public ::testing::Test {
protected:
    static constexpr int rows = 4, columns = 20;
    std::vector<Cell> cells = std::vector<Cell>(rows * columns, 0x0720);
    TerminalRenderer r;
    ScreenCursor cursor;
    std::string update(bool blink = true) { return r.update(cells.data(), rows, columns, cursor, blink); }
};

TEST_F(Renderer, FirstUpdatePaintsEverythingThenOnlyChanges) {
    r.setTerminalSize(rows, columns);
    cells[0] = 0x1FC9;
    std::string first = update();
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(first.find("╔"), std::string::npos);
    EXPECT_EQ(update(), "");  // nothing changed, nothing written

    cells[2 * columns + 5] = 0x4EB3;  // │ yellow on red
    std::string second = update();
    EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(second.find("\x1b[3;6H"), std::string::npos);
    EXPECT_NE(second.find("\x1b[0;93;41m│"), std::string::npos);
    EXPECT_EQ(count(second, "│"), 1u);
    EXPECT_EQ(count(second, "H"), 1u);  // one cursor move, one cell
}

TEST_F(Renderer, ControlBytesShowAsGlyphsNeverRaw) {
    r.setTerminalSize(rows, columns);
    update();
    cells[0] = 0x071B;  // ESC byte in the buffer
    cells[1] = 0x0707;  // BEL
    cells[2] = 0x070A;  // LF
    std::string out = update();
    EXPECT_NE(out.find("←•◙"), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    EXPECT_EQ(out.find('\n'), std::string::npos);
}

// A cell's own character is written instead of its byte's glyph, and changing only it is a
// change; an own character that is a control is never written (the byte's glyph stands).
TEST_F(Renderer, OwnCharactersAreWrittenAndNeverAControl) {
    r.setTerminalSize(rows, columns);
    update();
    cells[0] = Cell(0x07, '?', U'é');
    cells[1] = Cell(0x07, '?', U'€');
    cells[2] = Cell(0x07, '-', 0x9B);  // CSI as a C1 control
    cells[3] = Cell(0x07, '?', 0x1B);
    std::string out = update();
    EXPECT_NE(out.find("é€-?"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x9b"), std::string::npos);
    cells[0] = Cell(0x07, '?', U'ß');
    EXPECT_NE(update().find("ß"), std::string::npos);
    EXPECT_EQ(cells[0].character(), U'ß');
    EXPECT_EQ(Cell(0x07, 0xC9).character(), U'╔');
}

// Without colour: the normal attribute plain, another background reverse, another foreground
// on the normal background underlined; the renderer then sends no colour at all.
TEST_F(Renderer, MonochromeTellsAttributesByReverseAndUnderline) {
    struct Case { std::uint8_t attr, normal; const char* sgr; };
    const Case cases[] = {
        {0x07, 0x07, "0"},   {0x70, 0x07, "0;7"}, {0x5E, 0x07, "0;7"}, {0x0E, 0x07, "0;4"},
        {0x87, 0x07, "0"},   {0x1F, 0x1F, "0"},   {0x1E, 0x1F, "0;4"}, {0x70, 0x1F, "0;7"},
    };
    for (const Case& c : cases) EXPECT_EQ(sgrOfMonochrome(c.attr, c.normal), c.sgr) << int(c.attr);
    r.setTerminalSize(rows, columns);
    r.setMonochrome(true, 0x07);
    cells[0] = 0x5E41;
    cells[1] = 0x0E42;
    const std::string out = update();
    EXPECT_NE(out.find("\x1b[0;7mA\x1b[0;4mB"), std::string::npos) << out;
    EXPECT_EQ(out.find(";3"), std::string::npos) << out;  // no colour (the blanks are "0")
}

TEST_F(Renderer, CellsBeyondASmallerTerminalAreNotWritten) {
    r.setTerminalSize(2, 10);
    cells[0] = 0x0741;                // A, visible
    cells[15] = 0x0742;               // B, column 15: beyond the edge
    cells[3 * columns] = 0x0743;      // C, row 3: beyond the edge
    std::string out = update();
    EXPECT_NE(out.find('A'), std::string::npos);
    EXPECT_EQ(out.find('B'), std::string::npos);
    EXPECT_EQ(out.find('C'), std::string::npos);
}

TEST_F(Renderer, CursorPositionVisibilityAndShapes) {
    r.setTerminalSize(rows, columns);
    cursor = {1, 3, true, 0x0607};
    std::string out = update();
    EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);  // underline
    EXPECT_NE(out.find("\x1b[2;4H\x1b[?25h"), std::string::npos);
    cursor.shape = 0x000D;
    out = update();
    EXPECT_NE(out.find("\x1b[1 q"), std::string::npos);  // block
    cursor.visible = false;
    out = update();
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
    cursor = {rows, 0, true, 0x0607};  // below the screen: hidden
    out = update();
    EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
}

TEST_F(Renderer, BlinkSwitchRepaintsWithTheOtherMeaningOfBit7) {
    r.setTerminalSize(rows, columns);
    cells[0] = 0xC141;
    std::string on = update(true);
    EXPECT_NE(on.find("\x1b[0;34;41;5mA"), std::string::npos);
    std::string off = update(false);
    EXPECT_NE(off.find("\x1b[0;34;101mA"), std::string::npos);
}

}  // namespace
