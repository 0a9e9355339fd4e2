// The cell buffer that plays video memory, and the display that shows it (terminal or headless).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Low byte: CP866 character; high byte: attribute (fg bits 0-3, bg bits 4-6, bit 7 blink).
using Cell = std::uint16_t;

// Largest geometry the screen takes from a terminal; a smaller terminal is taken as at least
// minScreenRows × minScreenColumns (cells beyond its edge are simply not shown).
inline constexpr int maxScreenSide = 255;
inline constexpr int minScreenRows = 4;
inline constexpr int minScreenColumns = 17;

// Choose the headless display (no terminal) with this geometry. Must come before screenOpen
// takes effect; tests call it first. A later call resets the buffer and the cursor state.
void screenUseHeadless(int rows, int columns);

// Picks the backend once: the terminal when the process has a controlling terminal,
// otherwise headless 25 × 80. The terminal itself is not touched until the first
// screenUpdate (the first wait for a key). Later calls return at once.
void screenOpen();
bool screenIsOpen();
// True when the backend is a real terminal.
bool screenIsTerminal();
// True once the terminal has been taken over (raw mode, alternate screen) and not yet restored.
bool screenTerminalActive();

int screenBufferRows();
int screenBufferColumns();
// rows × columns cells, row by row. Null before screenOpen.
Cell* screenCells();

// Cursor as the display shows it.
void screenSetCursor(int row, int column, bool visible);
// Cursor shape: start scan line in the high byte, end scan line in the low byte.
void screenSetCursorShape(std::uint16_t shape);
// On: attribute bit 7 blinks; off: bit 7 is a bright background.
void screenSetBlink(bool on);

struct ScreenCursor {
    int row = 0, column = 0;
    bool visible = false;
    std::uint16_t shape = 0x0607;
};
ScreenCursor screenCursor();
bool screenBlink();

// Gives the buffer a new geometry (each side within the limits above): the cells on both the
// old and the new screen are kept, the new ones blank. The resize hook runs after it.
void screenResize(int rows, int columns);
// Called whenever the buffer took a new geometry; null for none. Only with a hook does the
// buffer follow the terminal's size; without one it stays, and the display is cut at the edge.
void screenSetResizeHook(void (*hook)());

// While shown (a terminal only), the terminal shows its main screen, what was there before the
// program took it over; updates wait, and hiding it again repaints everything.
void screenShowMain(bool shown);

// Brings the display up to date with the buffer: only the cells changed since the last
// update, in one write. The first call on a terminal takes the terminal over. A terminal that
// changed its size since the last update gives the buffer that size first (see the hook).
void screenUpdate();

// Puts the terminal back as it was (modes, main screen, cursor shown). Idempotent and safe
// from a signal handler; also registered as the process's terminal restore.
void screenRestore();

// Headless views of the buffer.
std::string screenRowText(int row);       // CP866 characters of the row
std::string screenRowUtf8(int row);       // the same as the terminal shows them
std::uint8_t screenAttribute(int row, int column);

// Builds the terminal output that brings a shown copy up to date with the buffer. Kept apart
// from the descriptor so tests can read exactly what would be written.
class TerminalRenderer {
public:
    // Visible terminal size; cells beyond it are not written. Forces a full repaint.
    void setTerminalSize(int rows, int columns);
    // Forget what the terminal shows: the next update clears and repaints everything.
    void invalidate();
    // The bytes of one update (empty when nothing changed).
    std::string update(const Cell* cells, int rows, int columns, const ScreenCursor& cursor,
                       bool blink);

private:
    void followBuffer(int rows, int columns, bool blink);
    void appendCells(std::string& out, const Cell* cells, int columns, int visibleRows, int visibleColumns,
                     bool blink);
    void appendCursor(std::string& out, const ScreenCursor& cursor, int visibleRows, int visibleColumns);

    std::vector<Cell> shown_;
    int shownRows_ = 0, shownColumns_ = 0;
    int termRows_ = 0, termColumns_ = 0;
    bool full_ = true;
    int attr_ = -1;  // attribute last sent, -1 unknown
    bool blink_ = true;
    ScreenCursor cursorShown_;
    bool cursorKnown_ = false;
};

// SGR parameters of a PC attribute ("0;34;47" style, without CSI and m).
std::string sgrOfAttribute(std::uint8_t attribute, bool blink);
