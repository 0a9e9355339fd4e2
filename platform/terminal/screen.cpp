// The cell buffer, its terminal display (changed cells, one write per key wait) and the headless one.
#include "platform/terminal/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/terminal/console.h"
#include "platform/text/cp866.h"
#include "platform/terminal/terminal.h"

namespace {

enum class Backend { none, headless, terminal };

Backend backend = Backend::none;
std::vector<Cell> cells;
int rows = 0, columns = 0;
ScreenCursor cursor;
bool blink = true;
TerminalRenderer renderer;
bool exitHookSet = false;
void (*resizeHook)() = nullptr;
bool mainShown = false;
bool monochrome = false;
std::uint8_t normalAttribute = 0x07;

constexpr Cell blankCell = 0x0720;

// NO_COLOR set and not empty asks for no colour at all.
bool noColorAsked() {
    const char* v = std::getenv("NO_COLOR");
    return v && *v;
}

// The character of a cell as the terminal is sent it: own characters are printable ones,
// never a control that could start a sequence; anything else shows as the byte's glyph.
void appendShown(std::string& out, const Cell& cell) {
    const char32_t own = cell.own;
    if (own >= 0xA0 && own <= 0x10FFFF && !(own >= 0xD800 && own <= 0xDFFF))
        cp866::appendUtf8(out, own);
    else
        out += cp866::glyphs[cell.byte()];
}

void allocate(int r, int c) {
    rows = std::clamp(r, minScreenRows, maxScreenSide);
    columns = std::clamp(c, minScreenColumns, maxScreenSide);
    cells.assign(static_cast<std::size_t>(rows) * columns, blankCell);
    cursor = ScreenCursor{};
    blink = true;
}

void restoreAtExit() { screenRestore(); }

// PC colour number (blue 1, green 2, cyan 3, red 4 ...) to the ANSI one (red 1, green 2 ...).
constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// DECSCUSR style of a BIOS cursor shape: bit 5 of the start line hides it; a thin shape near
// the bottom is an underline, anything taller a block (both blinking, as on a PC).
int cursorStyle(std::uint16_t shape) {
    int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
    return end - start <= 2 && start > 0 ? 3 : 1;
}
bool shapeHides(std::uint16_t shape) { return (shape & 0x2000) != 0; }

void appendMove(std::string& out, int row, int column) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
    out += buf;
}

}  // namespace

char32_t Cell::character() const { return own ? own : cp866::unicodes[byte()]; }

std::string sgrOfMonochrome(std::uint8_t attribute, std::uint8_t normal) {
    if ((attribute & 0x70) != (normal & 0x70)) return "0;7";
    if ((attribute & 0x0F) != (normal & 0x0F)) return "0;4";
    return "0";
}

std::string sgrOfAttribute(std::uint8_t attribute, bool blinkOn) {
    int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
    bool bit7 = (attribute & 0x80) != 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "0;%d;%d%s", (fg & 8 ? 90 : 30) + ansiOfPc[fg & 7],
                  (bit7 && !blinkOn ? 100 : 40) + ansiOfPc[bg], bit7 && blinkOn ? ";5" : "");
    return buf;
}

void TerminalRenderer::setTerminalSize(int r, int c) {
    termRows_ = r;
    termColumns_ = c;
    full_ = true;
}

void TerminalRenderer::invalidate() { full_ = true; }

void TerminalRenderer::setMonochrome(bool on, std::uint8_t normal) {
    if (on == monochrome_ && normal == normal_) return;
    monochrome_ = on;
    normal_ = normal;
    full_ = true;
}

// A new buffer size or blink mode leaves nothing of what the terminal shows usable.
void TerminalRenderer::followBuffer(int r, int c, bool blinkOn) {
    if (r != shownRows_ || c != shownColumns_) {
        shown_.assign(static_cast<std::size_t>(r) * c, 0);
        shownRows_ = r;
        shownColumns_ = c;
        full_ = true;
    }
    if (blinkOn != blink_) {
        blink_ = blinkOn;
        full_ = true;
    }
}

// Appends the visible cells that differ from what the terminal shows; all of them, after a
// clear, when the whole picture is to be repainted.
void TerminalRenderer::appendCells(std::string& out, const Cell* buf, int c, int visRows, int visColumns,
                                   bool blinkOn) {
    const bool full = full_;
    if (full) {
        out += "\x1b[0m\x1b[2J";  // every cell is written below
        attr_ = -1;
        cursorKnown_ = false;
    }
    int atRow = -1, atColumn = -1;  // where the terminal's cursor stands after our output
    for (int y = 0; y < visRows; ++y) {
        for (int x = 0; x < visColumns; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * c + x;
            Cell cell = buf[i];
            if (!full && shown_[i] == cell) continue;
            if (out.empty()) out += "\x1b[?25l";  // no cursor flicker while cells change
            if (atRow != y || atColumn != x) appendMove(out, y, x);
            const int a = cell.attribute();
            if (a != attr_) {
                out += "\x1b[";
                out += monochrome_ ? sgrOfMonochrome(cell.attribute(), normal_) : sgrOfAttribute(cell.attribute(), blinkOn);
                out += 'm';
                attr_ = a;
            }
            appendShown(out, cell);
            shown_[i] = cell;
            atRow = y;
            atColumn = x + 1;
        }
    }
    full_ = false;
}

// Appends the cursor's shape and place when they changed or cells were written (which moved
// and hid it).
void TerminalRenderer::appendCursor(std::string& out, const ScreenCursor& cur, int visRows, int visColumns) {
    bool wrote = !out.empty();
    bool visible = cur.visible && !shapeHides(cur.shape) && cur.row >= 0 && cur.row < visRows &&
                   cur.column >= 0 && cur.column < visColumns;
    if (wrote || !cursorKnown_ || visible != cursorShown_.visible || cur.row != cursorShown_.row ||
        cur.column != cursorShown_.column || cur.shape != cursorShown_.shape) {
        if (!cursorKnown_ || cur.shape != cursorShown_.shape) {
            char buf2[24];
            std::snprintf(buf2, sizeof buf2, "\x1b[%d q", cursorStyle(cur.shape));
            out += buf2;
        }
        if (visible) {
            appendMove(out, cur.row, cur.column);
            out += "\x1b[?25h";
        } else {
            out += "\x1b[?25l";
        }
        cursorShown_ = cur;
        cursorShown_.visible = visible;
        cursorKnown_ = true;
    }
}

std::string TerminalRenderer::update(const Cell* buf, int r, int c, const ScreenCursor& cur,
                                     bool blinkOn) {
    followBuffer(r, c, blinkOn);
    const int visRows = termRows_ > 0 ? std::min(r, termRows_) : r;
    const int visColumns = termColumns_ > 0 ? std::min(c, termColumns_) : c;
    std::string out;
    appendCells(out, buf, c, visRows, visColumns, blinkOn);
    appendCursor(out, cur, visRows, visColumns);
    return out;
}

void screenUseHeadless(int r, int c) {
    if (backend == Backend::terminal) terminalRestore();
    backend = Backend::headless;
    allocate(r, c);
}

void screenOpen() {
    if (backend != Backend::none) return;
    if (terminalOpen()) {
        backend = Backend::terminal;
        int r = 25, c = 80;
        terminalSize(r, c);
        allocate(r, c);
        setTerminalRestore(screenRestore);
        screenSetMonochrome(noColorAsked());
    } else {
        backend = Backend::headless;
        allocate(25, 80);
    }
}

bool screenIsOpen() { return backend != Backend::none; }
bool screenIsTerminal() { return backend == Backend::terminal; }
bool screenTerminalActive() { return backend == Backend::terminal && terminalTaken(); }
int screenBufferRows() { return rows; }
int screenBufferColumns() { return columns; }
Cell* screenCells() { return cells.empty() ? nullptr : cells.data(); }

void screenSetCursor(int row, int column, bool visible) {
    cursor.row = row;
    cursor.column = column;
    cursor.visible = visible;
}

void screenSetCursorShape(std::uint16_t shape) { cursor.shape = shape; }
void screenSetBlink(bool on) { blink = on; }

void screenSetMonochrome(bool on) {
    monochrome = on;
    renderer.setMonochrome(monochrome, normalAttribute);
}

bool screenMonochrome() { return monochrome; }

void screenSetNormalAttribute(std::uint8_t normal) {
    normalAttribute = normal;
    renderer.setMonochrome(monochrome, normalAttribute);
}
ScreenCursor screenCursor() { return cursor; }
bool screenBlink() { return blink; }

void screenResize(int r, int c) {
    const std::vector<Cell> old = std::move(cells);
    const int oldRows = rows, oldColumns = columns;
    const ScreenCursor keptCursor = cursor;
    const bool keptBlink = blink;
    allocate(r, c);
    cursor = keptCursor;
    blink = keptBlink;
    for (int y = 0; y < std::min(rows, oldRows); ++y)
        std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(y) * oldColumns, std::min(columns, oldColumns),
                    cells.begin() + static_cast<std::ptrdiff_t>(y) * columns);
    if (resizeHook) resizeHook();
}

void screenSetResizeHook(void (*hook)()) { resizeHook = hook; }

namespace {

// The terminal's size into the renderer and, when it is a new one, into the buffer.
void followTerminalSize(bool changed) {
    int r = rows, c = columns;
    if (!terminalSize(r, c)) return;
    renderer.setTerminalSize(r, c);
    const int wantRows = std::clamp(r, minScreenRows, maxScreenSide);
    const int wantColumns = std::clamp(c, minScreenColumns, maxScreenSide);
    // Without a hook nobody would draw for the new size: the buffer stays, cut at the edge.
    if (changed && resizeHook && (wantRows != rows || wantColumns != columns)) screenResize(wantRows, wantColumns);
}

}  // namespace

void screenShowMain(bool shown) {
    if (backend != Backend::terminal || !terminalTaken() || shown == mainShown) return;
    mainShown = shown;
    terminalShowMainScreen(shown);
    if (!shown) renderer.invalidate();
}

void screenUpdate() {
    if (backend != Backend::terminal) return;
    bool first = !terminalTaken();
    if (first) {
        // Taken again after a stop, the terminal shows the shell's screen: all is repainted.
        renderer.invalidate();
        terminalTakeOver();
        if (!exitHookSet) {
            exitHookSet = true;
            std::atexit(restoreAtExit);
        }
    }
    const bool resized = terminalResized();
    if (first || resized) followTerminalSize(resized);
    if (mainShown) return;  // the buffer is shown again when the main screen is left
    terminalWrite(renderer.update(cells.data(), rows, columns, cursor, blink));
}

void screenRestore() {
    mainShown = false;
    terminalRestore();
    renderer.invalidate();  // a later take-over repaints everything
}

std::string screenRowText(int row) {
    std::string s;
    if (row < 0 || row >= rows) return s;
    for (int x = 0; x < columns; ++x)
        s += static_cast<char>(cells[static_cast<std::size_t>(row) * columns + x].byte());
    return s;
}

std::string screenRowUtf8(int row) {
    std::string s;
    if (row < 0 || row >= rows) return s;
    for (int x = 0; x < columns; ++x) appendShown(s, cells[static_cast<std::size_t>(row) * columns + x]);
    return s;
}

std::uint8_t screenAttribute(int row, int column) {
    if (row < 0 || row >= rows || column < 0 || column >= columns) return 0;
    return cells[static_cast<std::size_t>(row) * columns + column].attribute();
}
