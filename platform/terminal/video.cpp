// Screen and keyboard access over the platform's cell buffer and key queue.
#include "platform/terminal/video.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal.h"

namespace {

// Keeps a bounds-checked view of one shared cell buffer, with the screen size, the cursor position
// and the resize callback held as file state. Single-cell access, frames, scrolling and saved
// areas all reach the buffer through cellAt, so clipping and the check for initVideo sit in one
// place. Until initVideo has run, drawing does nothing and reads give 0. Cursor, key and mouse
// calls are handed on to the screen, keyboard and terminal layers.
std::uint8_t rowsValue = 25;
std::uint8_t columnsValue = 80;
bool initialized = false;
bool adapterFlag = false;
int cursorRow = 0, cursorColumn = 0;  // the hardware cursor
bool cursorHiddenFlag = false;
std::function<void()> resizeHandler;

// The size is held in single bytes, so the casts rely on maxScreenSide being no more than 255.
void takeGeometry() {
    rowsValue = static_cast<std::uint8_t>(std::min(screenBufferRows(), maxScreenSide));
    columnsValue = static_cast<std::uint8_t>(std::min(screenBufferColumns(), maxScreenSide));
}

void screenResized() {
    takeGeometry();
    if (resizeHandler) resizeHandler();
}

// The cell at (row, column), or null outside the screen or before initVideo.
Cell* cellAt(int row, int column) {
    Cell* cells = screenCells();
    if (!initialized || !cells || row < 0 || column < 0 || row >= rowsValue || column >= columnsValue)
        return nullptr;
    // Cells lie row after row: on 80 columns, row 2, column 5 is cell 2 * 80 + 5 = 165.
    return cells + static_cast<std::size_t>(row) * columnsValue + column;
}

}  // namespace

// Bound to the variables themselves, so callers see a new size at once but cannot change it.
const std::uint8_t& screenRows = rowsValue;
const std::uint8_t& screenColumns = columnsValue;

// clang-format off
const std::uint8_t frameTable[frameTypeCount][6] = {
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},  // double lines
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},  // single lines
    {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},  // double horizontal, single vertical
    {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},  // single horizontal, double vertical
};
// clang-format on

void initVideo() {
    if (initialized) return;
    initialized = true;
    screenOpen();
    // Read after screenOpen, so that the size comes from the opened screen instead of the 25 × 80
    // defaults.
    takeGeometry();
    adapterFlag = true;  // every terminal can switch between blinking and bright backgrounds
    ScreenCursor c = screenCursor();
    cursorRow = c.row;
    cursorColumn = c.column;
}

bool videoInitialized() { return initialized; }

// The resize handler stays installed, and the screen itself is not closed here.
void videoReset() {
    initialized = false;
    adapterFlag = false;
    rowsValue = 25;
    columnsValue = 80;
    cursorRow = cursorColumn = 0;
    cursorHiddenFlag = false;
}

void putCell(int row, int column, Cell cell) {
    if (Cell* p = cellAt(row, column)) *p = cell;
}

Cell getCell(int row, int column) {
    Cell* p = cellAt(row, column);
    return p ? *p : 0;
}

// Clipping is per cell in putCell, so a frame partly off the screen still shows its visible part.
// A negative type is taken as 0.
void drawFrame(int type, std::uint8_t attribute, int top, int left, int bottom, int right) {
    if (bottom - top < 1 || right - left < 1) return;
    const std::uint8_t* f = frameTable[std::clamp(type, 0, frameTypeCount - 1)];
    auto part = [&](int i) { return Cell(attribute, f[i]); };
    putCell(top, left, part(0));
    putCell(top, right, part(2));
    putCell(bottom, left, part(4));
    putCell(bottom, right, part(5));
    for (int x = left + 1; x < right; ++x) {
        putCell(top, x, part(1));
        putCell(bottom, x, part(1));
    }
    for (int y = top + 1; y < bottom; ++y) {
        putCell(y, left, part(3));
        putCell(y, right, part(3));
    }
}

// The area is clipped before anything moves, so rows beyond the screen edge count as outside and
// come in blank.
void scrollArea(int lines, int top, int left, int bottom, int right, std::uint8_t fillAttribute) {
    if (!initialized) return;
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, rowsValue - 1);
    right = std::min(right, columnsValue - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    const Cell blank(fillAttribute, 0x20);
    const int n = lines < 0 ? -lines : lines;
    for (int i = 0; i < height; ++i) {
        // Rows are taken in the order that never reads a row already overwritten.
        int y = lines >= 0 ? top + i : bottom - i;
        // With lines = 2 and rows 5 to 9, rows 5, 6 and 7 take 7, 8 and 9, while 8 and 9 become
        // blank; with -2, rows 9, 8 and 7 take 7, 6 and 5, while 6 and 5 become blank.
        int from = lines >= 0 ? y + n : y - n;
        bool blankRow = lines == 0 || n >= height || from < top || from > bottom;
        for (int x = left; x <= right; ++x) putCell(y, x, blankRow ? blank : getCell(from, x));
    }
}

// The buffer advances over skipped cells too, so each slot keeps its place in the rectangle;
// restoreArea needs the same coordinates to match them up.
void saveArea(int top, int left, int bottom, int right, Cell* buffer) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x, ++buffer)
            if (Cell* p = cellAt(y, x)) *buffer = *p;
}

void restoreArea(int top, int left, int bottom, int right, const Cell* buffer) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x, ++buffer)
            if (Cell* p = cellAt(y, x)) *p = *buffer;
}

// An off-screen position is still stored and given back by getCursor; the cursor is just not shown
// there.
void setCursor(int row, int column) {
    cursorRow = row;
    cursorColumn = column;
    cursorHiddenFlag = false;
    screenSetCursor(row, column, row >= 0 && row < rowsValue && column >= 0 && column < columnsValue);
}

void hideCursor() {
    // One row past the last, so a caller that saves this position and passes it to setCursor later
    // keeps the cursor hidden while the screen size is unchanged.
    cursorRow = rowsValue;
    cursorColumn = 0;
    cursorHiddenFlag = true;
    screenSetCursor(cursorRow, cursorColumn, false);
}

void getCursor(int& row, int& column) {
    row = cursorRow;
    column = cursorColumn;
}

void setCursorShape(std::uint16_t shape) { screenSetCursorShape(shape); }

void setBlink(int on) {
    // Ignored until initVideo has set the flag, and again after videoReset.
    if (adapterFlag) screenSetBlink(on != 0);
}

KeyCode readKey() { return keyboardRead(false); }
KeyCode peekKey() { return keyboardPeek(false); }
// Only the low byte of the state is kept; shiftStateEnhanced returns the wider value.
std::uint8_t shiftState() { return static_cast<std::uint8_t>(keyboardShiftState(false)); }
KeyCode readKeyEnhanced() { return keyboardRead(true); }
KeyCode peekKeyEnhanced() { return keyboardPeek(true); }
std::uint16_t shiftStateEnhanced() { return keyboardShiftState(true); }

void setMouseReporting(bool on) { terminalSetMouse(on); }
MouseReport mouseReport() { return keyboardMouse(); }

bool terminationRequested() { return terminationPending(); }

void setResizeHandler(std::function<void()> handler) {
    resizeHandler = std::move(handler);
    // Tests the stored handler, since the parameter has been moved from. The hook is
    // screenResized, which updates the size before calling the handler; an empty handler removes
    // the hook.
    screenSetResizeHook(resizeHandler ? screenResized : nullptr);
}

void showMainScreen(bool shown) { screenShowMain(shown); }
