// Character widths in terminal cells.
#include "platform/text/width.h"

#include <gtest/gtest.h>

TEST(Width, WideCombiningControlAndOrdinaryCharacters) {
    struct Case {
        char32_t cp;
        int width;
    };
    // Two cells go to the CJK, Hangul, fullwidth and emoji samples, none to the combining accent,
    // zero-width space, U+FEFF and soft hyphen; -1 marks controls, C1 bytes like 0x9B, surrogates
    // and values past U+10FFFF.
    const Case cases[] = {
        {U'a', 1},     {U'é', 1},     {U'ß', 1},     {U'ł', 1},     {U'€', 1},
        {U'✓', 1},     {U'Ж', 1},     {U'─', 1},     {0x00A0, 1},   {U'漢', 2},
        {U'字', 2},    {U'あ', 2},    {U'한', 2},    {U'Ａ', 2},    {0x1F600, 2},
        {U'✅', 2},    {0x0301, 0},   {0x200B, 0},   {0xFEFF, 0},   {0x00AD, 0},
        {0x1B, -1},    {0x7F, -1},    {0x9B, -1},    {0xD800, -1},  {0x110000, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(unicode::cellWidth(c.cp), c.width) << std::hex << static_cast<unsigned>(c.cp);
}
