// The viewer's process-wide marking settings: mark characters, their colours and the tab stops.
#pragma once
#include <cstdint>

#include "engine/markup.h"
#include "tui/lineedit.h"

// Opens and closes a keyword mark (a CP866 byte, sign-extended as the project file keeps it).
extern std::int16_t Char;
// Opens and closes the reference part that may follow a mark's closing Char.
extern std::int16_t RefChar;
// Attribute (low byte) of a keyword mark.
extern std::uint16_t Color;
// Attribute (low byte) of the mark under the cursor and of the prompt field.
extern std::uint16_t HiColor;
// tabMask (tab stops, key TabSize) is the toolkit's shared tab byte, declared in tui/lineedit.h.

inline constexpr std::int16_t defaultChar = 0x40;     // '@'
inline constexpr std::int16_t defaultRefChar = 0x24;  // '$'
inline constexpr std::uint16_t defaultColor = 0x0E;
inline constexpr std::uint16_t defaultHiColor = 0x5E;
inline constexpr std::uint8_t defaultTabMask = 7;

// The settings as bytes, the form in which text is compared with them.
inline unsigned char markByte() { return static_cast<unsigned char>(Char); }
inline unsigned char refByte() { return static_cast<unsigned char>(RefChar); }
inline MarkChars markChars() { return {static_cast<char>(markByte()), static_cast<char>(refByte())}; }
inline std::uint8_t markAttr() { return static_cast<std::uint8_t>(Color); }
inline std::uint8_t hiAttr() { return static_cast<std::uint8_t>(HiColor); }

// Puts every setting above back to its default.
void resetMarkSettings();
