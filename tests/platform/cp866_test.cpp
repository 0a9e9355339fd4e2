// The code-page table: round trips, terminal form of control bytes, compile-time literals.
#include "platform/cp866.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(Cp866, EveryByteButNulSurvivesTheTerminalFormAndBack) {
    // NUL is left out because it comes back as a space, checked separately below. The counter is
    // an int, as an unsigned char would wrap before reaching 256.
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp866::fromUtf8(cp866::toUtf8(one)), one) << "byte 0x" << std::hex << b;
    }
    // A PC shows NUL as a blank, like the space.
    EXPECT_EQ(cp866::fromUtf8(cp866::toUtf8(std::string(1, '\0'))), " ");
}

TEST(Cp866, GlyphsAreDistinctAndMapBack) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        char32_t cp = cp866::toUnicode(static_cast<unsigned char>(b));
        // insert reports false for a code point already seen. Two bytes sharing one glyph couldn't
        // both map back, so this is what the round trip rests on.
        EXPECT_TRUE(seen.insert(cp).second) << "byte 0x" << std::hex << b;
        EXPECT_EQ(cp866::fromUnicode(cp), b) << "byte 0x" << std::hex << b;
    }
}

TEST(Cp866, ControlBytesReachATerminalAsGlyphs) {
    struct Case { std::string bytes, utf8; };
    const Case cases[] = {
        {"\x1B[2J", "←[2J"},        // ESC never starts a sequence
        {"a\rb", "a♪b"},
        {"\x07\x08\x7F", "•◘⌂"},
        {"a\nb\tc", "a\nb\tc"},     // line end and TAB stay
        {"\x8D\xA5\xE2 \xF0\xF1", "Нет Ёё"},
        {"\xB0\xC4\xDB\xFF", "░─█\u00a0"},
    };
    for (const Case& c : cases) EXPECT_EQ(cp866::toUtf8(c.bytes), c.utf8) << c.utf8;
}

TEST(Cp866, TextWithoutACp866FormBecomesQuestionMarks) {
    EXPECT_EQ(cp866::fromUtf8("€ и ✓"), "? \xA8 ?");
    // These are the first two bytes of the three-byte euro sign; each gives its own question mark.
    EXPECT_EQ(cp866::fromUtf8("\xE2\x82"), "??");   // a cut sequence, byte by byte
}

TEST(Cp866, LiteralsAreCp866AtCompileTime) {
    constexpr const char* text = "Нет памяти"_866;
    // The static_assert proves that the conversion happens in the compiler; the comparisons below
    // check whole strings at run time.
    static_assert(text[0] == '\x8D' && text[1] == '\xA5' && text[2] == '\xE2');
    EXPECT_STREQ(text, "\x8D\xA5\xE2 \xAF\xA0\xAC\xEF\xE2\xA8");
    // ASCII passes through unchanged, so a converted literal still works as a printf format.
    EXPECT_STREQ("Ошибка: %s"_866, "\x8E\xE8\xA8\xA1\xAA\xA0: %s");
    EXPECT_STREQ("ЯяЁё"_866, "\x9F\xEF\xF0\xF1");
}

TEST(Cp866Argument, Utf8WordsBecomeCp866AndOtherBytesStay) {
    struct Row { std::string in, out; } rows[] = {
        {"printf", "printf"},
        {"Привет", "Привет"_866},
        {"ёж_1", "ёж_1"_866},
        {std::string("\x8F\xE0\xA8", 3), std::string("\x8F\xE0\xA8", 3)},  // CP866 already
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},                                     // no CP866 form
        {"", ""},
    };
    // Unlike fromUtf8, fromArgument never puts in question marks here: the euro sign keeps its
    // three bytes. "\x8F\xE0\xA8" stays too, since 0x8F can't start a UTF-8 sequence.
    for (const Row& row : rows) EXPECT_EQ(cp866::fromArgument(row.in), row.out) << row.in;
}
