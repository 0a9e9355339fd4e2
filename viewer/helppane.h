// The help pane: description text with keyword marks, mark search and the prompt line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "viewer/textpane.h"

// In view mode the mark characters and the reference parts are hidden and each mark is
// coloured; in edit mode the raw text is shown with the marks coloured.
class HelpPane : public TextPane {
public:
    // Word buffers handed to wordAtCursor and plainWordAtCursor: 64 characters and a NUL.
    static constexpr std::size_t wordSize = 65;

    HelpPane(Window* window, LineEditor* editor, int autoIndent, std::uint32_t capacity,
             std::uint32_t growth);
    ~HelpPane() override;

    void drawLine(std::uint32_t lineNo, const LineRecord& line) override;
    std::uint32_t displayColumn(std::uint32_t index) override;
    void columnFromDisplay() override;
    void settleCursor(std::uint32_t index, int direction) override;

    // The word the cursor points at: a mark's reference part, else its keyword, else the
    // plain word. Pre: word holds wordSize bytes. The word's first byte, 0 when empty.
    int wordAtCursor(char* word);
    int plainWordAtCursor(char* word);
    // Without text (null): the next (+1) or previous (-1) mark, the cursor after its opening
    // Char. With text (even empty; always forward from the start of the current line): the
    // first mark whose keyword begins with it, the cursor after the matched part; else the
    // longest partial match; else the cursor stays.
    void findMark(const char* text, int direction);
    // "[text]" on the bottom frame line in HiColor, filling the inner width from column 12.
    void showPrompt(const char* text);
};
