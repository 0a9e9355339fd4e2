// How many terminal cells a character takes.
#pragma once

namespace unicode {

// 2 for an East Asian wide or fullwidth character (CJK, Hangul, kana, most emoji), 0 for a
// combining mark or a zero-width format character, 1 for every other printable character;
// -1 for a control character (C0, DEL, C1) or what is no character (a surrogate, past U+10FFFF).
int cellWidth(char32_t cp);

}  // namespace unicode
