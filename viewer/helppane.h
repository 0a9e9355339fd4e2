// The help pane: description text with keyword marks, mark search and the prompt line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/markup.h"
#include "engine/search.h"
#include "viewer/textpane.h"

struct ViewerSettings;

// In view mode the mark characters and the reference parts are hidden and each mark is
// coloured; in edit mode the raw text is shown with the marks coloured.
class HelpPane : public TextPane {
public:
    // Word buffers handed to wordAtCursor and plainWordAtCursor: 64 characters and a NUL.
    static constexpr std::size_t wordSize = 65;

    // Pre: settings outlives the pane; the window, the editor and the text follow its rules.
    HelpPane(const ViewerSettings& settings, Window* window, LineEditor* editor, int autoIndent,
             std::uint32_t capacity, std::uint32_t growth);
    ~HelpPane() override;

    void drawLine(std::uint32_t lineNo, const LineRecord& line) override;
    std::uint32_t displayColumn(const LineRecord& line, std::uint32_t index) const override;
    std::uint32_t columnFromDisplay(const LineRecord& line, std::uint32_t column) const override;
    std::uint32_t settleCursor(const LineRecord& line, std::uint32_t index,
                               int direction) const override;

    // The word the cursor points at: a mark's reference part, else its keyword, else the
    // plain word. Pre: word holds wordSize bytes. The word's first byte, 0 when empty.
    int wordAtCursor(char* word);
    int plainWordAtCursor(char* word);
    // Tab: the cursor after the opening Char of the next mark; a mark that holds the cursor
    // counts as entered. Shift-Tab: the previous mark, before the one that holds the cursor.
    void nextMark();
    void previousMark();
    // Whether the cursor stands on a mark of its line (its opening character to its closing
    // one), as Enter looks it up.
    bool cursorOnMark();
    // The cursor into the first mark of its line; false when the line holds none.
    bool toFirstMark();
    // The typed search, forward from the start of the current line: the first mark whose
    // keyword begins with text (even empty), the cursor after the matched part; else the
    // longest partial match (the earlier of a tie); else the cursor stays.
    void searchMark(const char* text);
    // "[text]" on the bottom frame line in HiColor, filling the inner width from column 12.
    void showPrompt(const char* text);
    // The last prompt again (after the window was drawn anew).
    void redrawPrompt();
    // The matches of pattern (null: none) drawn in attribute over every other colour but the
    // block's. Pre: pattern outlives its use here.
    void setHighlight(const SearchPattern* pattern, std::uint8_t attribute);
    const SearchPattern* highlight() const { return highlight_; }
    // The cursor to the start of the next match after it (direction +1) or the last before
    // it (-1), round the text's end; false when the text holds none.
    bool gotoMatch(int direction);

private:
    // How the lines are drawn and their columns counted: as shown in view mode, raw in edit
    // mode.
    MarkReading reading() const;
    // The line as the pane shows it in its mode, or as the text stands: the marks the cursor
    // goes between and looks up are those of the raw text in either mode.
    Markup readLine(const LineRecord& line, MarkReading reading) const;

    const ViewerSettings& settings_;

    std::string promptText;
    const SearchPattern* highlight_ = nullptr;
    std::unique_ptr<SearchPattern::Matcher> matcher_;
    std::uint8_t highlightAttr_ = 0;
};
