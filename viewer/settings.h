// The viewer's marking settings: mark characters, their colours, the tab stops and the
// delimiters, as one run holds them.
#pragma once
#include <cstdint>
#include <cstring>

#include "common/inputs.h"
#include "engine/markup.h"
#include "tui/lineedit.h"
#include "tui/window.h"

inline constexpr std::int16_t defaultChar = 0x40;     // '@'
inline constexpr std::int16_t defaultRefChar = 0x24;  // '$'
inline constexpr std::uint16_t defaultColor = 0x0E;
inline constexpr std::uint16_t defaultHiColor = 0x5E;
inline constexpr std::uint8_t defaultTabMask = 7;

// Owned by the run's application object; its pane, editor and window point at it, so that it
// is not copied.
struct ViewerSettings {
    ViewerSettings() { std::memcpy(wordDelimiters, defaultWordDelimiters, sizeof wordDelimiters); }
    ViewerSettings(const ViewerSettings&) = delete;
    ViewerSettings& operator=(const ViewerSettings&) = delete;

    // Opens and closes a keyword mark (a CP866 byte, sign-extended as the project file keeps it).
    std::int16_t Char = defaultChar;
    // Opens and closes the reference part that may follow a mark's closing Char.
    std::int16_t RefChar = defaultRefChar;
    // Attribute (low byte) of a keyword mark.
    std::uint16_t Color = defaultColor;
    // Attribute (low byte) of the mark under the cursor and of the prompt field.
    std::uint16_t HiColor = defaultHiColor;
    // The word delimiters; setup and project put Char and RefChar into the first two places.
    char wordDelimiters[sizeof defaultWordDelimiters] = {};
    // The tab stops (key TabSize, as text.tabMask) and the delimiters the editor and the
    // window follow: wordDelimiters.
    TextRules text{defaultTabMask, wordDelimiters};
    // The colour record of the viewer's window.
    AreaColors areaColors;

    // The settings as bytes, the form in which text is compared with them.
    unsigned char markByte() const { return static_cast<unsigned char>(Char); }
    unsigned char refByte() const { return static_cast<unsigned char>(RefChar); }
    MarkChars markChars() const { return {static_cast<char>(markByte()), static_cast<char>(refByte())}; }
    std::uint8_t markAttr() const { return static_cast<std::uint8_t>(Color); }
    std::uint8_t hiAttr() const { return static_cast<std::uint8_t>(HiColor); }
};
