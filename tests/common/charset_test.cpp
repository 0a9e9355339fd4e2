// Code page 866 letter test and upper-casing.
#include "common/charset.h"

#include <gtest/gtest.h>

namespace {
// Checks the code page 866 letter test and the upper-casing of single bytes, strings and the table
// behind them. Chosen bytes at the edges of the ranges come first, then loops over the byte values
// check toUpper866, strUpper866 and upperCase866 against one set of rows. byte() lets values from
// 0x80 up be written as numbers; results go back through unsigned char, because plain char may be
// signed.
char byte(int b) { return static_cast<char>(b); }
}  // namespace

TEST(Charset, WordLetters) {
    struct Case { int c; bool letter; };
    const Case cases[] = {
        {'A', true},  {'Z', true},  {'a', true},  {'z', true},  {'_', true},
        {0x80, true}, {0xAF, true}, {0xE0, true}, {0xF3, true},
        {'5', false}, {'@', false}, {'[', false}, {'`', false}, {'{', false}, {' ', false},
        {0, false},   {0x1F, false}, {0x7F, false}, {0xB0, false}, {0xDF, false},
        {0xF4, false}, {0xFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isWordLetter(byte(c.c)), c.letter) << std::hex << c.c;
    int letters = 0;
    for (int c = 0; c < 256; ++c) letters += isWordLetter(byte(c));
    // Latin capitals and small letters, the underscore, 48 bytes from 0x80 to 0xAF and 20 from
    // 0xE0 to 0xF3. The total catches a wrong letter that the samples above miss.
    EXPECT_EQ(letters, 26 + 26 + 1 + 48 + 20);
}

TEST(Charset, UpperCase) {
    struct Case { int in, out; };
    const Case cases[] = {
        {0xA5, 0x85}, {0xA0, 0x80}, {0xAF, 0x8F}, {0xE0, 0x90}, {0xEF, 0x9F},
        {0xF1, 0xF0}, {0xF3, 0xF2}, {'a', 'A'},   {'z', 'Z'},
        {0x85, 0x85}, {0x9F, 0x9F}, {0xF0, 0xF0}, {0xF2, 0xF2}, {0xF5, 0xF5}, {0xF7, 0xF7},
        {0xB3, 0xB3}, {0xDF, 0xDF}, {'1', '1'},   {'Z', 'Z'},   {'_', '_'},   {0xFF, 0xFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<unsigned char>(toUpper866(byte(c.in))), c.out) << std::hex << c.in;
    for (int c = 0; c < 256; ++c) {
        unsigned char u = static_cast<unsigned char>(toUpper866(byte(c)));
        if (!isWordLetter(byte(c))) {
            EXPECT_EQ(u, c) << std::hex << c;   // only letters change
        }
        // Upper-casing a second time must change nothing, so no result may itself be a small
        // letter.
        EXPECT_EQ(static_cast<unsigned char>(toUpper866(byte(u))), u) << std::hex << c;
    }
}

TEST(Charset, UpperCaseOfEveryByteFollowsTheTable) {
    // The rows of the case table: a range of bytes and what is subtracted from them.
    struct Row { int from, to, minus; };
    const Row rows[] = {{'a', 'z', 0x20}, {0xA0, 0xAF, 0x20}, {0xE0, 0xEF, 0x50}, {0xF1, 0xF1, 1}, {0xF3, 0xF3, 1}};
    char all[256];
    for (int c = 0; c < 256; ++c) {
        // A byte outside the rows maps to itself; one inside is shifted, as 0xE5 - 0x50 = 0x95.
        int want = c;
        for (const Row& r : rows)
            if (c >= r.from && c <= r.to) want = c - r.minus;
        EXPECT_EQ(static_cast<unsigned char>(toUpper866(byte(c))), want) << std::hex << c;
        EXPECT_EQ(upperCase866[static_cast<std::size_t>(c)], want) << std::hex << c;
        all[c == 0 ? 255 : c - 1] = byte(c == 0 ? 0 : c);  // 1..255, then the NUL
        // Byte 0 is left out, since as a string it would be empty.
        if (c > 0) {
            char one[2] = {byte(c), 0};
            EXPECT_EQ(static_cast<unsigned char>(strUpper866(one)[0]), want) << std::hex << c;
        }
    }
    strUpper866(all);
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(static_cast<unsigned char>(all[c - 1]), upperCase866[static_cast<std::size_t>(c)]) << std::hex << c;
    // Checked while compiling, so the table has to stay usable in constant expressions.
    static_assert(upperCase866['q'] == 'Q' && upperCase866[0xE5] == 0x95 && upperCase866[0xF5] == 0xF5);
}

TEST(Charset, StringUpperCaseInPlace) {
    char text[] = "lib\xAF\xE0\xF1-\xF5.qz";
    // Both sides are char pointers, so this compares addresses: the function returns the buffer it
    // was given.
    EXPECT_EQ(strUpper866(text), text);
    // 0xF5 lies outside the letters and stays, as do the hyphen and the dot.
    EXPECT_STREQ(text, "LIB\x8F\x90\xF0-\xF5.QZ");
    char empty[] = "";
    EXPECT_STREQ(strUpper866(empty), "");
}
