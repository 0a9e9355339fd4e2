// Rectangular windows with save-under, shadows, frames and a centred title.
#pragma once
#include <cstdint>
#include <memory>

#include "common/errors.h"
#include "platform/terminal/video.h"

// A screen rectangle, all four edges inclusive.
class Rect : public Object {
public:
    std::int16_t top = 0, left = 0, bottom = -1, right = -1;

    Rect() = default;
    // top = row, left = column, bottom = row + height - 1, right = column + width - 1.
    Rect(int row, int column, int height, int width);
    ~Rect() override = default;
    virtual void toScreen(int row, int column, int& screenRow, int& screenColumn) const;

    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
};

// The 6-byte colour and frame record of a window, shared by reference.
struct AreaColors {
    std::uint8_t fill = 0x20;       // 0: fill character for blanking
    std::uint8_t frameType = 0;     // 1: frame type 0-3
    std::uint8_t normal = 0x07;     // 2: text
    std::uint8_t hilite = 0x70;     // 3: marked block
    std::uint8_t frame = 0x07;      // 4: frame and title
    std::uint8_t altFrame = 0x70;   // 5: frame while the window is moved or resized

    // Indexes of the two frame bytes, as drawTitle takes them.
    static constexpr int frameIndex = 4;
    static constexpr int altFrameIndex = 5;

    // Byte i (0-5) of the record; an index beyond 5 reads byte 5.
    std::uint8_t& operator[](int i);
    std::uint8_t operator[](int i) const;
};

struct WindowDescriptor {
    std::int16_t row, column, height, width;
    AreaColors* colors;
};

// refresh flags.
inline constexpr int refreshClear = 0x01;
inline constexpr int refreshFrame = 0x02;
inline constexpr int refreshShadow = 0x0C;

struct TextRules;

class Window : public virtual Rect {
public:
    std::int16_t outputRow = 0, outputColumn = 0;  // relative to top-left; -1 and height: frame lines
    std::uint8_t currentAttr = 0x07, normalAttr = 0x07, hiliteAttr = 0x70, fillChar = 0x20;
    AreaColors* colors = nullptr;  // not owned; a window given none uses ownColors
    AreaColors ownColors;
    const TextRules* rules;        // tab stops of putChar; not owned
    // Word 0: bit 0 the saved flag (background saved); the saved cells follow, row by row.
    std::unique_ptr<Cell[]> saveUnder;
    int saveUnderCapacity = 0;  // cells of saveUnder, header word included (even)
    std::int16_t error = 0;  // -1 after a failed save-under allocation
    std::int16_t savedCursorRow = 0, savedCursorColumn = 0;
    std::int16_t shadow = 0;  // 0 none, > 0 dimming shadow, < 0 block-character shadow
    std::uint8_t cursorHidden = 1;

    Window(int row, int column, int height, int width, AreaColors* colors, bool saveUnder,
           int shadow);
    Window(const WindowDescriptor& descriptor, bool saveUnder, int shadow);
    ~Window() override;

    // restore: put the saved background back; otherwise save it (once) and then by flags:
    // refreshClear, refreshFrame, refreshShadow.
    virtual void refresh(bool restore, int flags);

    void setPos(int row, int column);
    void putChar(char ch);
    // Writes until the text ends or n characters are written; n = 0: up to the right edge.
    void printText(const char* text, int n);
    // Formats into a 256-byte buffer (longer output is cut at 255 characters) and writes it
    // with printText(buffer, 0); returns the length written into the buffer.
    int printFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void clearLine(int n);
    void clearToEnd();
    void drawBox(int type, int row, int column, int height, int width);
    void scrollUp(int n);
    void setColor(std::uint8_t attribute);
    void useHilite();
    void useNormal();
    void applyColors();
    void drawShadow(int flags);
    // Title centred on the top frame line, in the colours byte index: AreaColors::frameIndex,
    // or AreaColors::altFrameIndex while the window is moved.
    void drawTitle(const char* text, int index);

protected:
    void initialize(bool withSaveUnder);
    // Save-under size in cells for the current rect and shadow (header word included, even).
    int saveUnderCells() const;
    void restoreBackground();
};

// A window whose rect is the inner area, one cell inside its frame on every side.
class FramedWindow : public Window {
public:
    // row, column, height, width give the outer size, frame included.
    FramedWindow(int row, int column, int height, int width, AreaColors* colors, bool saveUnder,
                 int shadow);
    FramedWindow(const WindowDescriptor& descriptor, bool saveUnder, int shadow);
    ~FramedWindow() override;

    void refresh(bool restore, int flags) override;
};
