// Order of the shared keyword collection: case folding in both alphabets, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/library.h"
#include "engine/libraryset.h"

namespace {

// Upper case as the case table gives it, written out independently of the code under test.
int folded(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xA0 && c <= 0xAF)) return c - 0x20;
    if (c >= 0xE0 && c <= 0xEF) return c - 0x50;
    if (c == 0xF1 || c == 0xF3) return c - 1;
    return c;
}

// Folded b minus folded a at the first difference, the NUL counting as 0.
int expected(const std::string& a, const std::string& b) {
    for (std::size_t i = 0;; ++i) {
        const int x = i < a.size() ? folded(static_cast<unsigned char>(a[i])) : 0;
        const int y = i < b.size() ? folded(static_cast<unsigned char>(b[i])) : 0;
        if (x != y || x == 0) return y - x;
    }
}

using Entry = std::unique_ptr<KeywordEntry, void (*)(KeywordEntry*)>;

Entry entry(EntryMaker& maker, const std::string& text) {
    return Entry(newKeywordEntry(maker, text.c_str(), text.size()), freeKeywordEntry);
}

TEST(KeywordOrder, EveryPairOfBytesComparesAsTheFoldedDifference) {
    EntryMaker maker;
    for (int x = 1; x < 256; ++x) {
        for (int y = 1; y < 256; ++y) {
            // A shared prefix, then the pair; after it texts of other lengths.
            const std::string a = std::string("Ab\xE5") + static_cast<char>(x) + "z";
            const std::string b = std::string("aB\x95") + static_cast<char>(y);
            const Entry ea = entry(maker, a), eb = entry(maker, b);
            ASSERT_EQ(compareKeywords(*ea, *eb), expected(a, b)) << std::hex << x << " " << y;
            ASSERT_EQ(compareKeywordItems(ea.get(), eb.get()), expected(a, b)) << std::hex << x << " " << y;
        }
    }
    EXPECT_EQ(compareKeywords(*entry(maker, "printf"), *entry(maker, "PRINTF")), 0);
    EXPECT_EQ(compareKeywords(*entry(maker, "ab"), *entry(maker, "abc")), 'C');
    EXPECT_EQ(compareKeywords(*entry(maker, "abc"), *entry(maker, "ab")), -'C');
    EXPECT_EQ(compareKeywords(*entry(maker, "\xF1"), *entry(maker, "\xF0")), 0);
}

}  // namespace
