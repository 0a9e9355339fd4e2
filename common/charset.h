// Code page 866 letter test and upper-casing.
#pragma once
#include <array>

// True for A-Z, a-z, '_', 0x80-0xAF and 0xE0-0xF3.
bool isWordLetter(char c);

// Upper case of every byte: a-z, а-п (0xA0-0xAF), р-я (0xE0-0xEF), ё (0xF1), є (0xF3).
inline constexpr std::array<unsigned char, 256> upperCase866 = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        int u = c;
        if ((c >= 'a' && c <= 'z') || (c >= 0xA0 && c <= 0xAF)) u = c - 0x20;
        else if (c >= 0xE0 && c <= 0xEF) u = c - 0x50;
        else if (c == 0xF1 || c == 0xF3) u = c - 1;
        table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(u);
    }
    return table;
}();

// Latin and Cyrillic lower-case letters to upper case; everything else unchanged.
inline char toUpper866(char c) { return static_cast<char>(upperCase866[static_cast<unsigned char>(c)]); }
// Upper-cases text in place up to its NUL; returns text.
char* strUpper866(char* text);
