// The code-page table: round trips, terminal form of control bytes, compile-time literals.
#include "platform/text/cp866.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

TEST(Cp866, EveryByteButNulSurvivesTheTerminalFormAndBack) {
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
    EXPECT_EQ(cp866::fromUtf8("\xE2\x82"), "??");   // a cut sequence, byte by byte
}

TEST(Cp866, LiteralsAreCp866AtCompileTime) {
    constexpr const char* text = "Нет памяти"_866;
    static_assert(text[0] == '\x8D' && text[1] == '\xA5' && text[2] == '\xE2');
    EXPECT_STREQ(text, "\x8D\xA5\xE2 \xAF\xA0\xAC\xEF\xE2\xA8");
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
    for (const Row& row : rows) EXPECT_EQ(cp866::fromArgument(row.in), row.out) << row.in;
}

TEST(Cp866Text, Utf8TextIsValidUtf8WithAMultiByteSequence) {
    struct Row { std::string in; bool utf8; } rows[] = {
        {"копия", true},
        {"mixed ASCII и текст", true},
        {"\xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x99\x82", true},        // CJK, an emoji
        {"plain ASCII", false},
        {"", false},
        {"\x8A\xAE\xAF\xA8\xEF", false},                              // "Копия" in CP866
        {"\xE0\xA0", false},                                          // CP866 "ра": cut sequence
        {"\xC0\xAF", false},                                          // overlong '/'
        {"\xE0\x80\xAF", false},                                      // overlong, three bytes
        {"\xED\xA0\x80", false},                                      // a surrogate
        {"\xF4\x90\x80\x80", false},                                  // past U+10FFFF
        {"\xC2\xA0", true},                                           // no-break space
    };
    for (const Row& row : rows) EXPECT_EQ(cp866::isUtf8Text(row.in), row.utf8) << row.in;
}

// The decision for a whole file, the same whether its bytes come at once or in pieces of
// any size (a sequence cut between two pieces).
TEST(Cp866Text, ASourceIsUtf8TextOnlyWhenAllOfItIs) {
    std::string cyrillic, ascii;
    for (int i = 0; i < 500; ++i) cyrillic += "; копия строки\r\n";
    for (int i = 0; i < 500; ++i) ascii += "; copy of a line\r\n";
    struct Row { std::string name, bytes; bool utf8; };
    std::vector<Row> rows = {
        {"byte order mark", "\xEF\xBB\xBF; copy\r\n", true},
        {"byte order mark, then no UTF-8", "\xEF\xBB\xBF" + cp866::fromUtf8("; текст\r\n"), true},
        {"byte order mark alone", "\xEF\xBB\xBF", true},
        {"ASCII only: read as CP866, the same bytes", ascii, false},
        {"empty", "", false},
        {"UTF-8 beyond ASCII", ascii + cyrillic, true},
        {"two-, three- and four-byte sequences", "ж — \xE6\xBC\xA2 \xF0\x9F\x99\x82\n", true},
        {"a CP866 word valid as UTF-8, in CP866 text", cp866::fromUtf8("; <!-- ~Ёлка~\r\n; текст\r\n"), false},
        {"no UTF-8 late in the file", cyrillic + "\xA0\r\n", false},
        {"a continuation byte among Cyrillic", "абв\x80где\n", false},
        {"a lead byte before ASCII", cyrillic + "\xD0x\n", false},
        {"cut by the end of the file", cyrillic + "\xD0", false},
        {"three bytes cut by the end", cyrillic + "\xE2\x80", false},
        {"overlong, two bytes", cyrillic + "\xC0\xAF", false},
        {"overlong C1 among Cyrillic", "абвг\xC1\xBFдежз\n", false},
        {"overlong, three bytes", cyrillic + "\xE0\x80\xAF", false},
        {"overlong, four bytes", cyrillic + "\xF0\x80\x80\xAF", false},
        {"a surrogate", cyrillic + "\xED\xA0\x80", false},
        {"past U+10FFFF", cyrillic + "\xF4\x90\x80\x80", false},
        {"no UTF-8 after a Ctrl-Z: the text ended", cyrillic + "\x1A\xA0\xA0", true},
        {"a sequence cut by a Ctrl-Z", cyrillic + "\xD0\x1A\xB6", false},
        {"only ASCII before a Ctrl-Z", ascii + "\x1Aж", false},
    };
    // A two-byte character, and a lead byte without its follower, at every place of a word.
    for (std::size_t k = 0; k < 9; ++k) {
        const std::string before(k, 'x'), after(10, 'x');
        rows.push_back({"ж after " + before, before + "ж" + after, true});
        rows.push_back({"a lead byte alone after " + before, before + "\xD0" + after, false});
    }
    for (const Row& row : rows) {
        EXPECT_EQ(cp866::isUtf8Source(row.bytes), row.utf8) << row.name;
        for (std::size_t piece : {1, 2, 3, 5, 7, 4096}) {
            cp866::SourceEncoding encoding;
            for (std::size_t at = 0; at < row.bytes.size(); at += piece)
                encoding.take(std::string_view(row.bytes).substr(at, piece));
            EXPECT_EQ(encoding.utf8(), row.utf8) << row.name << ", pieces of " << piece;
        }
    }
}

// The answer is known early where it can be: at a byte order mark, at the first sequence
// that is no UTF-8; otherwise only the end of the file settles it.
TEST(Cp866Text, TheDecisionNeedsNoMoreBytesOnceSettled) {
    cp866::SourceEncoding bom, cp866Text, utf8Text;
    EXPECT_FALSE(bom.take("\xEF\xBB\xBF"));
    EXPECT_FALSE(bom.take("\xA0"));
    EXPECT_TRUE(bom.utf8());
    EXPECT_FALSE(cp866Text.take(cp866::fromUtf8("текст")));
    EXPECT_FALSE(cp866Text.possible());
    EXPECT_FALSE(cp866Text.take("ж"));
    EXPECT_FALSE(cp866Text.utf8());
    EXPECT_TRUE(utf8Text.take("ж"));
    EXPECT_TRUE(utf8Text.possible());
    EXPECT_TRUE(utf8Text.take("\xD0"));  // the rest of a sequence may still come
    EXPECT_FALSE(utf8Text.utf8());
    EXPECT_TRUE(utf8Text.take("\xB6"));
    EXPECT_TRUE(utf8Text.utf8());
}

TEST(Cp866Text, EveryCharacterGetsItsByteItsNearestFormOrTheSubstitute) {
    struct Row { std::string utf8, cp866; } rows[] = {
        {"Копирует строку, ёЁ №5", "Копирует строку, ёЁ №5"_866},
        {"mixed ASCII и Русский", "mixed ASCII и Русский"_866},
        {"“quoted” „нижние“ «ёлочки» ‹›", "\"quoted\" \"нижние\" \"ёлочки\" <>"_866},
        {"‘it’s’ ‚x‛ 5′ 6″", "'it's' 'x' 5' 6\""},
        {"a‐b‑c‒d–e—f―g−h", "a-b-c-d-e-f-g-h"},
        {"ждите…", "ждите..."_866},
        {"a\u00A0b\u2009c\u3000d", "a b c d"},                       // no-break and other spaces
        {"\xEF\xBB\xBFx\u200By", "xy"},                              // byte order mark, zero width
        {"за\u0301мок", "замок"_866},                                // the stress accent goes
        {"• x → y ← z ↔ w", "\xF9 x -> y <- z <-> w"},               // glyphs of control bytes
        {"≤ ≥ ≠ ± ×", "<= >= != +- x"},
        {"Ґанок, Іван", std::string("Ганок, "_866) + "I" + "ван"_866},  // І as the Latin I
        {"░▒▓ │┤ ° √ ·", "░▒▓ │┤ ° √ ·"_866},                         // CP866's own graphics
        {"漢字 € ✓ ☺ ⌂ é", "?? ? ? ? ? ?"},
        {"tab\tand\x1B", "tab\tand\x1B"},                            // ASCII controls stay
    };
    for (const Row& row : rows) EXPECT_EQ(cp866::fromUtf8Text(row.utf8), row.cp866) << row.utf8;
}

TEST(Cp866Text, ALineOfAUtf8SourceIsConvertedInPlace) {
    struct Row { std::string in, out; } rows[] = {
        {"; <!-- ~копия~ — “текст”", "; <!-- ~копия~ - \"текст\""_866},
        {"\x8A\xAE\xAF\xA8\xEF ~x~", "????? ~x~"},  // bytes that are no UTF-8: substitutes
        {"ascii only", "ascii only"},
        {"", ""},
    };
    for (const Row& row : rows) {
        std::string buffer = row.in + '#';  // a byte past the end, for the NUL
        std::size_t n = cp866::lineFromUtf8(buffer.data(), row.in.size());
        EXPECT_EQ(std::string(buffer.data(), n), row.out) << row.in;
        EXPECT_EQ(buffer[n], '\0') << row.in;
    }
}

TEST(Cp866Text, OffsetsMapBetweenTheTextAndItsForm) {
    const std::string text = "a—бв…c";  // bytes: a 0, — 1-3, б 4-5, в 6-7, … 8-10, c 11
    EXPECT_EQ(cp866::fromUtf8Text(text), "a-\xA1\xA2...c");
    struct Row { std::size_t offset, form; } rows[] = {
        {0, 0}, {1, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {8, 4}, {10, 4}, {11, 7}, {12, 8}, {99, 8},
    };
    for (const Row& row : rows) EXPECT_EQ(cp866::formOffset(text, row.offset), row.form) << row.offset;
    struct Back { std::size_t form, bytes; } backs[] = {
        {0, 0}, {1, 1}, {2, 4}, {3, 6}, {4, 8}, {5, 8}, {6, 8}, {7, 11}, {8, 12}, {99, 12},
    };
    for (const Back& b : backs) EXPECT_EQ(cp866::textLength(text, b.form), b.bytes) << b.form;
}

TEST(Cp866Text, UnicodeTextForATerminalCarriesNoControlSequence) {
    struct Row { std::string in, out; } rows[] = {
        {"копия \x1B[2J", "копия ←[2J"},
        {"a\rb\x07", "a♪b•"},
        {"\xC2\x9B" "31m", "?31m"},       // the C1 CSI
        {"tab\tline\n", "tab\tline\n"},
        {"“ок” 漢字", "“ок” 漢字"},
    };
    for (const Row& row : rows) EXPECT_EQ(cp866::terminalForm(row.in), row.out) << row.in;
}

TEST(Cp866Argument, NearestFormsCountAndCp866LookalikesStay) {
    struct Row { std::string in, out; } rows[] = {
        {"копия", "копия"_866},
        {"a–b", "a-b"},
        {"копия漢", "копия漢"},                             // a substitute: taken as it is
        {std::string("\xE0\xA0\xA4", 3), std::string("\xE0\xA0\xA4", 3)},  // CP866 "рад", U+0824
    };
    for (const Row& row : rows) EXPECT_EQ(cp866::fromArgument(row.in), row.out) << row.in;
}
