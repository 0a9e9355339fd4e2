// Windows: save-under, shadows, frames, titles and character output inside a rectangle.
#include "tui/window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "tui/lineedit.h"

// Draws text windows straight onto the screen's cells, keeping what lies beneath so that it can be
// put back. A Rect stores inclusive screen edges, while output positions count from 0 at its top
// left corner. Construction remembers and hides the cursor and allocates the save buffer; refresh
// saves the background once, before it clears, frames and shades; destruction restores the
// background and then the cursor. FramedWindow keeps its rectangle shrunk to the inside of the
// frame and widens it whenever the whole area is meant.
Rect::Rect(int row, int column, int height, int width)
    : top(static_cast<std::int16_t>(row)),
      left(static_cast<std::int16_t>(column)),
      bottom(static_cast<std::int16_t>(row + height - 1)),
      right(static_cast<std::int16_t>(column + width - 1)) {}

// No clipping takes place: row -1 gives the screen row just above the rectangle, where drawTitle
// writes.
void Rect::toScreen(int row, int column, int& screenRow, int& screenColumn) const {
    screenRow = top + row;
    screenColumn = left + column;
}

// An index out of range is clamped: -1 gives fill and 9 gives altFrame.
std::uint8_t& AreaColors::operator[](int i) {
    std::uint8_t* bytes[6] = {&fill, &frameType, &normal, &hilite, &frame, &altFrame};
    return *bytes[i < 0 ? 0 : i > 5 ? 5 : i];
}

// The cast lets both forms share one table; this one reads a copy and changes nothing.
std::uint8_t AreaColors::operator[](int i) const { return const_cast<AreaColors&>(*this)[i]; }

namespace {

// Set while the buffer holds a background that has not been put back yet; the saved cells start
// after this header, at index 1.
constexpr std::uint16_t savedFlag = 1;  // in the word of the header cell

// A negative amount shrinks the rectangle, so grow by 1 undoes grow by -1.
void grow(Rect& r, int by) {
    r.top = static_cast<std::int16_t>(r.top - by);
    r.left = static_cast<std::int16_t>(r.left - by);
    r.bottom = static_cast<std::int16_t>(r.bottom + by);
    r.right = static_cast<std::int16_t>(r.right + by);
}

// Dimming shadow of one attribute: the character stays, the colours darken.
std::uint8_t dimmed(std::uint8_t a) {
    // The high half of an attribute is the background, the low half the character. A bright
    // background loses its brightness: 0x9F becomes 0x17 and 0x97 becomes 0x18. A dark coloured
    // one turns black: 0x1F becomes 0x07 and 0x17 becomes 0x08. On black the result is 0x08.
    if (a & 0x80) return (a & 0x08) ? a & 0x77 : (a | 0x08) & 0x78;
    if (a & 0x70) return (a & 0x08) ? a & 0x07 : 0x08;
    return 0x08;
}

}  // namespace

Window::Window(int row, int column, int height, int width, AreaColors* areaColors, bool withSaveUnder,
               int shadowKind)
    : Rect(row, column, height, width),
      colors(areaColors),
      rules(&defaultTextRules),
      shadow(static_cast<std::int16_t>(shadowKind)) {
    initialize(withSaveUnder);
}

Window::Window(const WindowDescriptor& d, bool withSaveUnder, int shadowKind)
    : Window(d.row, d.column, d.height, d.width, d.colors, withSaveUnder, shadowKind) {}

// Does not draw or save anything yet; the first refresh without restore does. A failed allocation
// sets error to -1 and leaves a window that works but cannot restore its background.
void Window::initialize(bool withSaveUnder) {
    if (!colors) colors = &ownColors;
    applyColors();
    outputRow = outputColumn = 0;
    if (!videoInitialized()) initVideo();
    int r, c;
    // Read before hideCursor, since the destructor returns the cursor to this place.
    getCursor(r, c);
    savedCursorRow = static_cast<std::int16_t>(r);
    savedCursorColumn = static_cast<std::int16_t>(c);
    cursorHidden = 1;
    hideCursor();
    error = 0;
    if (withSaveUnder) {
        int cells = saveUnderCells();
        saveUnder.reset(new (std::nothrow) Cell[cells]);
        if (saveUnder) {
            // A zero header means nothing is saved, so a restore before the first save does
            // nothing.
            saveUnder[0] = Cell(0);
            saveUnderCapacity = cells;
        } else {
            error = -1;
        }
    }
}

// One header cell plus the area, a row and a column larger with a shadow, rounded up to an even
// count. A 3 by 10 window with a shadow needs 4 * 11 + 1 = 45, so 46.
int Window::saveUnderCells() const {
    int k = shadow != 0 ? 1 : 0;
    int h = height() + k, w = width() + k;
    long c = (h > 0 && w > 0 ? static_cast<long>(h) * w : 0) + 1;
    c = (c + 1) & ~1L;
    return static_cast<int>(c);
}

// Flags of 0 draw nothing, so this just restores. The buffer must live until that is done.
Window::~Window() {
    Window::refresh(true, 0);
    saveUnder.reset();
    setCursor(savedCursorRow, savedCursorColumn);
}

// Clearing the flag makes a second call harmless and lets the next refresh save afresh. The edges
// and the shadow must be those of the save, or the cells go back to the wrong places.
void Window::restoreBackground() {
    int k = shadow != 0 ? 1 : 0;
    if (saveUnder && (saveUnder[0].word & savedFlag)) {
        saveUnder[0].word = static_cast<std::uint16_t>(saveUnder[0].word & ~savedFlag);
        restoreArea(top, left, bottom + k, right + k, &saveUnder[1]);
    }
}

// The order matters: the background is saved before anything is drawn, the frame comes after
// clearing, which would wipe it, and the shadow last. A background already saved is kept, or the
// window's own cells would replace it.
void Window::refresh(bool restore, int flags) {
    int k = shadow != 0 ? 1 : 0;
    if (restore) {
        restoreBackground();
    } else if (saveUnder && !(saveUnder[0].word & savedFlag)) {
        int c = saveUnderCells();
        // The edges or the shadow may have changed since the buffer was allocated. If the larger
        // one cannot be had, nothing is drawn, as the background could not be put back.
        if (c > saveUnderCapacity) {
            saveUnder.reset(new (std::nothrow) Cell[c]);
            if (!saveUnder) {
                saveUnderCapacity = 0;
                error = -1;
                return;
            }
            saveUnderCapacity = c;
        }
        saveUnder[0] = Cell(savedFlag);
        saveArea(top, left, bottom + k, right + k, &saveUnder[1]);
    }
    if (flags & refreshClear) {
        outputRow = outputColumn = 0;
        clearToEnd();
    }
    if (flags & refreshFrame) drawBox(colors->frameType, 0, 0, height(), width());
    drawShadow(flags & refreshShadow);
}

void Window::setPos(int row, int column) {
    outputRow = static_cast<std::int16_t>(row);
    outputColumn = static_cast<std::int16_t>(column);
}

// Control characters move the output position without drawing. A line feed on the bottom row
// scrolls the contents and stays on that row.
void Window::putChar(char ch) {
    const int lastColumn = right - left;
    auto lineFeed = [this] {
        outputColumn = 0;
        if (outputRow == bottom - top)
            scrollUp(1);
        else
            ++outputRow;
    };
    switch (static_cast<unsigned char>(ch)) {
        case 0x08:
            if (outputColumn > 0) --outputColumn;
            return;
        case 0x09: {
            // With a mask of 7, column 3 gives stop 7 and moves to column 8. In a window 10 wide,
            // column 8 gives 15, past the last column 9, so output goes on at the next line.
            int stop = outputColumn | rules->tabMask;
            outputColumn = static_cast<std::int16_t>(stop + 1);
            if (stop > lastColumn) lineFeed();
            return;
        }
        case 0x0A:
            lineFeed();
            return;
        default:
            break;
    }
    if (outputColumn > lastColumn) lineFeed();  // past the edge: the character starts the next line
    putCell(top + outputRow, left + outputColumn, Cell(currentAttr, static_cast<unsigned char>(ch)));
    // After the last column this stands one past the edge. The wrap waits for the next character,
    // so filling the bottom right cell does not scroll.
    ++outputColumn;
}

// An n of 0 means the rest of the current line, which cuts the text at the right edge; a larger n
// lets it wrap. The NUL ends it earlier.
void Window::printText(const char* text, int n) {
    if (n == 0) n = width() - outputColumn;
    for (int i = 0; i < n && text[i]; ++i) putChar(text[i]);
}

int Window::printFormat(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = 0;
        n = 0;
    }
    printText(buffer, 0);
    // vsnprintf gives the full length even when it cut the text, so the result is capped at the
    // 255 characters that fit. It counts formatted characters, including those printText dropped
    // at the edge.
    return n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1;
}

// Clears n cells from the output column, or up to the edge for 0, and leaves the position alone.
// At column 7 of a window 10 wide, n = 5 would end at 11 and is cut to 9.
void Window::clearLine(int n) {
    const int lastColumn = right - left;
    int end = n == 0 ? lastColumn : outputColumn + n - 1;
    if (end > lastColumn) end = lastColumn;
    const Cell blank(currentAttr, fillChar);
    for (int x = outputColumn < 0 ? 0 : outputColumn; x <= end; ++x) putCell(top + outputRow, left + x, blank);
}

void Window::clearToEnd() {
    clearLine(0);
    const Cell blank(currentAttr, fillChar);
    for (int y = outputRow + 1; y < height(); ++y)
        for (int x = 0; x < width(); ++x) putCell(top + y, left + x, blank);
}

void Window::drawBox(int type, int row, int column, int h, int w) {
    int r, c;
    toScreen(row, column, r, c);
    drawFrame(type, currentAttr, r, c, r + h - 1, c + w - 1);
}

void Window::scrollUp(int n) { scrollArea(n, top, left, bottom, right, currentAttr); }

// Sets the normal attribute too, so useNormal returns to this colour and not to that of the
// AreaColors.
void Window::setColor(std::uint8_t attribute) { normalAttr = currentAttr = attribute; }
void Window::useHilite() { currentAttr = hiliteAttr; }
void Window::useNormal() { currentAttr = normalAttr; }

// The window works on copies: a later change to the fill, normal or hilite bytes shows after
// another call of this.
void Window::applyColors() {
    fillChar = colors->fill;
    normalAttr = currentAttr = colors->normal;
    hiliteAttr = colors->hilite;
}

// A positive shadow darkens the cells and keeps their characters; a negative one replaces them
// with block characters on the old background. Both lie outside the rectangle, in the extra row
// and column that saveUnderCells allows for.
void Window::drawShadow(int flags) {
    if (flags == 0 || shadow == 0) return;
    auto shade = [this](int row, int column, std::uint8_t blockChar) {
        const Cell cell = getCell(row, column);
        const std::uint8_t a = cell.attribute();
        if (shadow > 0)
            putCell(row, column, cell.withAttribute(dimmed(a)));
        else
            putCell(row, column, Cell(static_cast<std::uint8_t>(a & 0xF0), blockChar));
    };
    for (int y = shadow > 0 ? top + 1 : top; y <= bottom; ++y)
        shade(y, right + 1, y == top ? 0xDC : 0xDB);  // lower half block on the first row
    // The corner belongs to this row and not to the column above, so no cell is dimmed twice in
    // one call.
    for (int x = right + 1; x >= left + 1; --x) shade(bottom + 1, x, 0xDF);
}

void Window::drawTitle(const char* text, int index) {
    const std::int16_t row = outputRow, column = outputColumn;
    const std::uint8_t normal = normalAttr;
    outputRow = -1;
    // Set before refresh, so the frame is redrawn in the title's colour as well.
    setColor((*colors)[index]);
    refresh(false, refreshFrame);
    // The title takes two more columns for its blanks. In a window 20 wide, a text of 5 leaves 19
    // - 5 = 14 and starts at column 6, with 6 free columns before it and 7 after.
    int space = (right - left) - static_cast<int>(std::strlen(text));
    // One column to spare would centre the title over the frame's corner.
    outputColumn = static_cast<std::int16_t>(space > 1 ? space / 2 - 1 : 0);
    printFormat(" %s ", text);
    setColor(normal);
    outputRow = row;
    outputColumn = column;
}

// Window is built on the outer rectangle, so the buffer has room for the frame; then the edges
// move in. A 5 by 20 window at row 2, column 3 ends up with rows 3 to 5 and columns 4 to 21 for
// text.
FramedWindow::FramedWindow(int row, int column, int height, int width, AreaColors* areaColors,
                           bool withSaveUnder, int shadowKind)
    : Rect(row, column, height, width),
      Window(row, column, height, width, areaColors, withSaveUnder, shadowKind) {
    grow(*this, -1);
}

FramedWindow::FramedWindow(const WindowDescriptor& d, bool withSaveUnder, int shadowKind)
    : FramedWindow(d.row, d.column, d.height, d.width, d.colors, withSaveUnder, shadowKind) {}

// Runs before the destructor of Window, which must restore the outer area that was saved.
FramedWindow::~FramedWindow() { grow(*this, 1); }

// Saving, clearing, frame and shadow need the outer edges. Shrinking again afterwards puts output
// position 0, 0 back inside the frame.
void FramedWindow::refresh(bool restore, int flags) {
    grow(*this, 1);
    Window::refresh(restore, flags);
    grow(*this, -1);
}
