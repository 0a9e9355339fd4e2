// The lookup that reads only the records it needs against the full load and sort: the same
// entry for every word, over generated libraries with duplicates and case variants, and the
// full path itself wherever the records alone cannot tell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "tests/engine/library_support.h"

using namespace libtest;

namespace {

// Texts that fold together in groups (Latin and Cyrillic case), a prefix of another, one
// with a NUL inside its record, and a word found nowhere.
const std::vector<std::string> vocabulary = {
    "a", "A", "ab", "AB", "Ab", "aB", "abc", "b", "B", "\xA0\xA1", "\x80\x81", "\x80\xA1", "x", "X", "_x", "1"};

struct Found {
    bool found = false;
    std::uint16_t library = 0, sourceIndex = 0;
    std::int32_t position = 0;
    std::string text;
    bool operator==(const Found&) const = default;
};

class QuickLookup : public LibraryTest {
protected:
    // Opens the libraries into a new set and looks word up, by the full path or the quick one.
    Found lookUp(const std::vector<std::string>& libraries, const std::string& word, bool quick, bool* tookQuick = nullptr) {
        auto set = std::make_unique<LibrarySet>(sink);
        for (const auto& leaf : libraries) {
            Library* lib = set->openLibrary(dos(leaf).c_str(), nullptr);
            EXPECT_NE(lib, nullptr);
            if (lib) lib->status = 0;
        }
        EXPECT_EQ(quick ? set->loadForLookup(word.c_str()) : set->loadAll(), 1);
        if (tookQuick) *tookQuick = set->keywords.count() == 1;
        Found f;
        if (set->goToKeyword(word.c_str())) {
            const KeywordEntry& e = *set->current.entry;
            f = {true, e.libraryNumber, e.sourceIndex, e.position, e.text};
        }
        return f;
    }
    // Sources declaring random texts of the vocabulary; libraries of random sources, saved sorted
    // or not. The names of the libraries of one round.
    std::vector<std::string> randomLibraries(std::mt19937& random, int round) {
        const int sources = 1 + static_cast<int>(random() % 5);
        for (int s = 0; s < sources; ++s) {
            std::string text;
            std::vector<bool> used(vocabulary.size());
            const int declared = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < declared; ++k) {
                std::size_t w = random() % (vocabulary.size() - 1);
                if (used[w]) continue;  // twice in one source would stop its scan
                used[w] = true;
                text += "<!-- ~" + vocabulary[w] + "~\r\nline\r\n";
            }
            put("S" + std::to_string(s) + ".SRC", text);
        }
        std::vector<std::string> libraries;
        const int count = 1 + static_cast<int>(random() % 4);
        LibrarySet set(sink);
        for (int l = 0; l < count; ++l) {
            libraries.push_back("L" + std::to_string(round) + "_" + std::to_string(l) + ".QZ");
            Library* lib = set.openLibrary(dos(libraries.back()).c_str(), &defaultSpecification);
            EXPECT_NE(lib, nullptr);
            if (!lib) continue;
            lib->status = 0;
            for (int s = 0; s < sources; ++s)
                if (random() % 2) updateSource(*lib, dos("S" + std::to_string(s) + ".SRC").c_str());
            lib->status = 0;
        }
        if (random() % 2) set.sortKeywords();
        return libraries;
    }
};

}  // namespace

TEST_F(QuickLookup, FindsTheEntryTheFullLoadAndSortFind) {
    std::mt19937 random(12);
    int quick = 0, words = 0;
    for (int round = 0; round < 40; ++round) {
        const std::vector<std::string> libraries = randomLibraries(random, round);
        takeLines();
        for (const auto& word : vocabulary) {
            bool took = false;
            const Found full = lookUp(libraries, word, false);
            ASSERT_EQ(lookUp(libraries, word, true, &took), full) << "round " << round << ", word " << word;
            quick += took;
            words += full.found;
        }
        EXPECT_TRUE(takeLines().empty());
    }
    // Both paths are reached: most found words by the quick one, missing words by the full.
    EXPECT_GT(quick, words / 2);
    EXPECT_LT(quick, 40 * static_cast<int>(vocabulary.size()));
}

TEST_F(QuickLookup, TheIndexHeadIsTheFirstEntriesOfTheFullLoadAndSort) {
    auto entries = [](const LibrarySet& set) {
        std::vector<Found> v;
        for (void* item : set.keywords.items()) {
            const auto& e = *static_cast<const KeywordEntry*>(item);
            v.push_back({true, e.libraryNumber, e.sourceIndex, e.position, e.text});
        }
        return v;
    };
    auto openAll = [&](LibrarySet& set, const std::vector<std::string>& libraries) {
        for (const auto& leaf : libraries)
            if (Library* lib = set.openLibrary(dos(leaf).c_str(), nullptr)) lib->status = 0;
    };
    std::mt19937 random(21);
    for (int round = 0; round < 60; ++round) {
        const std::vector<std::string> libraries = randomLibraries(random, round);
        std::vector<Found> all;
        {
            LibrarySet full(sink);
            openAll(full, libraries);
            ASSERT_EQ(full.loadAll(), 1);
            all = entries(full);
        }
        for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, all.size(),
                                  all.size() + 5}) {
            if (count == 0) continue;
            LibrarySet head(sink);
            openAll(head, libraries);
            ASSERT_TRUE(head.loadIndexHead(count)) << "round " << round << ", " << count << " of " << all.size();
            const std::vector<Found> want(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())));
            ASSERT_EQ(entries(head), want) << "round " << round << ", " << count << " of " << all.size();
            EXPECT_EQ(head.partialLoad(), !want.empty());
            // The whole load replaces the head.
            ASSERT_EQ(head.loadAll(), 1);
            EXPECT_FALSE(head.partialLoad());
            EXPECT_EQ(entries(head), all);
        }
    }
    EXPECT_TRUE(takeLines().empty());
}

// A source that changes after the quick lookup chose its entry is rescanned with the whole
// index beside it: the library keeps every other link.
TEST_F(QuickLookup, ASourceChangedAfterTheQuickLookupIsRescannedOverTheWholeIndex) {
    put("A.SRC", "<!-- ~alpha~\r\ntext\r\n<!-- #alpha#\r\n");
    put("B.SRC", "<!-- ~beta~ ~gamma~\r\ntext\r\n<!-- #beta#\r\n");
    {
        LibrarySet set(sink);
        Library* lib = set.openLibrary(dos("R.QZ").c_str(), &defaultSpecification);
        ASSERT_NE(lib, nullptr);
        lib->status = 0;
        updateSource(*lib, dos("A.SRC").c_str());
        updateSource(*lib, dos("B.SRC").c_str());
    }
    {
        LibrarySet set(sink);
        ASSERT_NE(set.openLibrary(dos("R.QZ").c_str(), nullptr), nullptr);
        ASSERT_TRUE(set.loadWordOnly("alpha"));
        ASSERT_EQ(set.keywords.count(), 1);
        put("A.SRC", "\r\n<!-- ~alpha~ ~delta~\r\ntext\r\n<!-- #alpha#\r\n");
        std::filesystem::last_write_time(host("A.SRC"),
                                         std::filesystem::last_write_time(host("A.SRC")) + std::chrono::hours(1));
        ASSERT_TRUE(set.goToKeyword("alpha"));
        EXPECT_EQ(set.showCurrent(sink, false), 1);
        EXPECT_FALSE(set.partialLoad());
    }
    LibrarySet set(sink);
    ASSERT_NE(set.openLibrary(dos("R.QZ").c_str(), nullptr), nullptr);
    ASSERT_EQ(set.loadAll(), 1);
    std::vector<std::string> texts;
    for (void* item : set.keywords.items()) texts.emplace_back(static_cast<const KeywordEntry*>(item)->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"alpha", "beta", "delta", "gamma"}));
    takeLines();
}

TEST_F(QuickLookup, WhatTheRecordsCannotTellGoesTheFullWay) {
    put("A.SRC", "<!-- ~alpha~ ~beta~\r\n<!-- ~gamma~\r\n");
    {
        LibrarySet set(sink);
        Library* lib = set.openLibrary(dos("SOUND.QZ").c_str(), &defaultSpecification);
        lib->status = 0;
        updateSource(*lib, dos("A.SRC").c_str());
    }
    const std::string sound = bytes("SOUND.QZ");
    struct Case {
        const char* title;
        std::size_t at;  // byte changed
        char value;
    };
    const std::size_t firstRecord = 90 + 88;
    const Case cases[] = {
        {"a count above the records", 6, 4},
        {"a length byte of 0", firstRecord + 8, 0},
        {"a length above 64", firstRecord + 8, 65},
        {"a source index past the table", firstRecord, 1},
        {"the damage word", 74, 2},
        {"no source at all", 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string image = sound;
        image[c.at] = c.value;
        put("FULL.QZ", image);
        put("QUICK.QZ", image);
        const Found full = lookUp({"FULL.QZ"}, "beta", false);
        const auto fullLines = takeLines();
        bool took = true;
        EXPECT_EQ(lookUp({"QUICK.QZ"}, "beta", true, &took), full);
        EXPECT_FALSE(took);
        EXPECT_EQ(takeLines().size(), fullLines.size());
        EXPECT_EQ(bytes("QUICK.QZ"), bytes("FULL.QZ"));
    }
    // A record whose text holds a NUL is, for the lookup, the text before it.
    const std::uint16_t h = nameHash(dos("A.SRC").c_str());
    const std::vector<std::string> texts = {std::string("beta\0x", 6), "BETA", "beta", std::string("bet\0", 4)};
    for (std::size_t first = 0; first < texts.size(); ++first) {
        std::string records;
        for (std::size_t k = 0; k < texts.size(); ++k)
            records += recordImage(0, static_cast<std::uint32_t>(k), h, texts[(first + k) % texts.size()]);
        std::string image = sound.substr(0, firstRecord) + records;
        image[6] = static_cast<char>(texts.size());
        put("QUICK.QZ", image);
        const Found full = lookUp({"QUICK.QZ"}, "beta", false);
        bool took = false;
        EXPECT_EQ(lookUp({"QUICK.QZ"}, "beta", true, &took), full) << first;
        EXPECT_TRUE(took);
        EXPECT_EQ(lookUp({"QUICK.QZ"}, "bet", true), lookUp({"QUICK.QZ"}, "bet", false)) << first;
    }
    EXPECT_TRUE(takeLines().empty());
    // A changed source is rescanned by the description's reader only after the full load.
    put("A.SRC", "\r\n<!-- ~alpha~ ~beta~\r\n<!-- ~gamma~\r\n");
    put("QUICK.QZ", sound);
    bool took = true;
    const Found f = lookUp({"QUICK.QZ"}, "beta", true, &took);
    EXPECT_FALSE(took);
    EXPECT_TRUE(f.found);
}
