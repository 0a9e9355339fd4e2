// Screen and keyboard access in the BIOS manner: cells, frames, saved areas, cursor and keys.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/screen.h"

// Geometry, read directly by the callers: 25 × 80 until initVideo takes the terminal's.
extern const std::uint8_t& screenRows;
extern const std::uint8_t& screenColumns;

// Frame characters (CP866) of the four frame types: top-left, horizontal, top-right,
// vertical, bottom-left, bottom-right.
inline constexpr int frameTypeCount = 4;
extern const std::uint8_t frameTable[frameTypeCount][6];

// Detects the screen once; later calls return at once.
void initVideo();
bool videoInitialized();
// Forgets the detection, so the next initVideo detects again (a new headless screen).
void videoReset();

// Absolute screen coordinates, row 0 at the top. Cells outside the screen are not written;
// getCell outside it (or before initVideo) returns 0.
void putCell(int row, int column, Cell cell);
Cell getCell(int row, int column);

// The outline of the rectangle in the attribute; the inside is not touched. A type above 3
// is taken as 3; a rectangle of fewer than 2 rows or columns draws nothing.
void drawFrame(int type, std::uint8_t attribute, int top, int left, int bottom, int right);

// lines > 0 scrolls up, < 0 down, 0 blanks; new lines are blanks in the fill attribute.
void scrollArea(int lines, int top, int left, int bottom, int right, std::uint8_t fillAttribute);

// Copies the rectangle's cells row by row into buffer ((bottom-top+1) × (right-left+1)
// cells) and back. Cells outside the screen are skipped (their buffer slots stay as they are).
void saveArea(int top, int left, int bottom, int right, Cell* buffer);
void restoreArea(int top, int left, int bottom, int right, const Cell* buffer);

void setCursor(int row, int column);
// Cursor to row screenRows, column 0 (below the screen); the shape stays.
void hideCursor();
void getCursor(int& row, int& column);
// 0x0607 underline, 0x000D block.
void setCursorShape(std::uint16_t shape);
// 1: attribute bit 7 blinks; 0: bright backgrounds.
void setBlink(int on);

// Keys as the BIOS delivers them; every wait brings the screen up to date first.
KeyCode readKey();
KeyCode peekKey();  // 0 when no key is waiting
std::uint8_t shiftState();
// The enhanced-keyboard forms (grey keys carry 0xE0 in the low byte).
KeyCode readKeyEnhanced();
KeyCode peekKeyEnhanced();
std::uint16_t shiftStateEnhanced();

// The mouse: reports come as key::Mouse where the terminal sends them (off until asked for);
// what the last one read told.
void setMouseReporting(bool on);
MouseReport mouseReport();

// True once SIGTERM, SIGHUP or SIGINT asked the program to end; from then on every key
// read delivers Esc, so key loops end as on Esc.
bool terminationRequested();

// Runs after the screen took a new size (the terminal was resized), with screenRows and
// screenColumns already the new ones, so that the program draws again what it shows. Without
// a handler the screen keeps its size, and a smaller terminal shows only part of it.
void setResizeHandler(std::function<void()> handler);

// While shown, the terminal shows the screen it had before the program started (a headless
// screen has none; its buffer stays as it is).
void showMainScreen(bool shown);
