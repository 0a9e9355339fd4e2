// The cell buffer that plays video memory, and the display that shows it (terminal or headless).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One screen cell: the PC's word (low byte the CP866 character, high byte the attribute: fg
// bits 0-3, bg bits 4-6, bit 7 blink) and, where a text holds a character CP866 lacks, that
// character itself. The cell shows own when it is set, else the Unicode form of the byte;
// the byte is then the character's CP866 form, the one every comparison works on.
struct Cell {
    std::uint16_t word = 0;
    char32_t own = 0;  // a printable character one cell wide, or 0

    constexpr Cell() = default;
    constexpr Cell(std::uint16_t pcWord) : word(pcWord) {}  // NOLINT: a cell is the PC's word
    constexpr Cell(std::uint8_t attribute, unsigned char byte, char32_t ownCharacter = 0)
        : word(static_cast<std::uint16_t>(attribute << 8 | byte)), own(ownCharacter) {}

    constexpr unsigned char byte() const { return static_cast<unsigned char>(word & 0xFF); }
    constexpr std::uint8_t attribute() const { return static_cast<std::uint8_t>(word >> 8); }
    // The same character in another attribute.
    constexpr Cell withAttribute(std::uint8_t attribute) const { return Cell(attribute, byte(), own); }
    // The character shown: own, else the byte's Unicode form (box drawing and the PC glyphs of
    // the bytes below 0x20 included).
    char32_t character() const;
    constexpr bool operator==(const Cell&) const = default;
};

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
std::string screenRowText(int row);       // CP866 characters of the row (the forms of own ones)
std::string screenRowUtf8(int row);       // the characters as the terminal shows them
std::uint8_t screenAttribute(int row, int column);

// Builds the terminal output that brings a shown copy up to date with the buffer. Kept apart
// from the descriptor so tests can read exactly what would be written.
class TerminalRenderer {
public:
    // Visible terminal size; cells beyond it are not written. Forces a full repaint.
    void setTerminalSize(int rows, int columns);
    // Forget what the terminal shows: the next update clears and repaints everything.
    void invalidate();
    // Attributes as monochrome SGR (sgrOfMonochrome against normal), or as colours.
    void setMonochrome(bool on, std::uint8_t normal);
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
    bool monochrome_ = false;
    std::uint8_t normal_ = 0x07;
    ScreenCursor cursorShown_;
    bool cursorKnown_ = false;
};

// SGR parameters of a PC attribute ("0;34;47" style, without CSI and m).
std::string sgrOfAttribute(std::uint8_t attribute, bool blink);

// Without colour (NO_COLOR set and not empty) an attribute is told by the terminal's own
// colours and reverse video or underline alone, measured against the text's normal attribute:
// the normal attribute is plain text; one of another background (the marked block, the mark
// under the cursor, the prompt field, the frame while it is moved) is reverse; one of the
// normal background and another foreground (a keyword mark, a reference) is underlined.
std::string sgrOfMonochrome(std::uint8_t attribute, std::uint8_t normal);
// The display without colour, from NO_COLOR when the screen is opened; normal is the text's
// attribute the others are told from (0x07 until the viewer gives its own).
void screenSetMonochrome(bool on);
bool screenMonochrome();
void screenSetNormalAttribute(std::uint8_t normal);
