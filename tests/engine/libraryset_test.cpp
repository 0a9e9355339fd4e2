// The library set: opening, loading and sorting, lookup, the index, the history, list files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "support/capture_sink.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

class LineSink : public vxtest::LineRecorder {
public:
    // Index entries are told from lines by a leading '@'.
    int putEntry(const KeywordEntry& entry) override {
        // entryRoom counts the entries still accepted: 0 refuses, a positive number counts down, a
        // negative one sets no limit. The refusal stands in for a sink that ran out of memory.
        if (entryRoom == 0) return 0;
        if (entryRoom > 0) --entryRoom;
        lines.push_back(std::string("@") + entry.text);
        return 1;
    }
    int entryRoom = -1;
};

using Lines = std::vector<std::string>;

// The last line of an error report, enough to recognise it by its code without its subject.
std::string errorLine(ErrorCode code) { return std::string("Ошибка: "_866) + errorText(code); }

// A declaration of each word, one text line, and its closing line.
std::string describe(const std::vector<std::string>& words, const std::string& body = "text of ") {
    // For "beta" this gives "<!-- ~beta~", "text of beta" and "<!-- #beta#". Shown without the
    // banner, the two mark lines become empty, hence the empty lines around the text in the
    // expectations below.
    std::string s;
    for (const auto& w : words) s += "<!-- ~" + w + "~\r\n" + body + w + "\r\n<!-- #" + w + "#\r\n";
    return s;
}

class Set : public ::testing::Test {
protected:
    Set() { set = std::make_unique<LibrarySet>(sink); }
    ~Set() override { set.reset(); }
    std::string dos(const std::string& file) const { return dosFormOf((root / file).string()); }
    std::string write(const std::string& file, const std::string& bytes) const {
        vxtest::writeFileWithDirs(root / file, bytes);
        return dos(file);
    }
    // Creates a library holding the given sources (file name, contents).
    Library* build(const std::string& lib, const std::vector<std::pair<std::string, std::string>>& sources) {
        Library* library = set->openLibrary(dos(lib).c_str(), &defaultSpecification);
        EXPECT_NE(library, nullptr);
        library->status = 0;
        for (const auto& [file, text] : sources) {
            std::string name = write(file, text);
            EXPECT_EQ(updateSource(*library, name.c_str()), 1) << file;
        }
        return library;
    }
    // The set deleted (saving every library) and a new one opened on the same files.
    void reopen(const std::vector<std::string>& libs) {
        set = std::make_unique<LibrarySet>(sink);
        for (const auto& lib : libs) {
            Library* library = set->openLibrary(dos(lib).c_str(), nullptr);
            ASSERT_NE(library, nullptr) << lib;
            library->status = 0;  // a damaged one (-9) is repaired by the load
        }
        ASSERT_EQ(set->loadAll(), 1);
    }
    Lines shown(bool raw = false) {
        sink.lines.clear();
        set->showCurrent(sink, raw);
        return sink.lines;
    }

    vxtest::TempDir dir;
    const fs::path& root = dir.path();
    LineSink sink;
    std::unique_ptr<LibrarySet> set;
};

// Names are compared without regard to case. A second object for the same file would have its own
// header and keywords, and the two would overwrite each other on saving.
TEST_F(Set, OpeningTheSameNameTwiceGivesTheSameLibrary) {
    Library* a = build("main.qz", {});
    std::string lower = dos("main.qz");
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(set->openLibrary(lower.c_str(), nullptr), a);
    EXPECT_EQ(set->count, 1);
    EXPECT_EQ(set->libraries.count(), 1);
}

// The caller gets null and a report, and the failed attempt leaves neither a file nor a gap: the
// next library still gets number 0.
TEST_F(Set, AMissingLibraryUsesUpNoNumber) {
    EXPECT_EQ(set->openLibrary(dos("none.qz").c_str(), nullptr), nullptr);
    EXPECT_FALSE(fs::exists(root / "none.qz"));
    EXPECT_TRUE(sink.has(dos("none.qz")));
    EXPECT_EQ(set->count, 0);
    Library* b = build("b.qz", {});
    EXPECT_EQ(b->number, 0);
    EXPECT_EQ(set->count, 1);
}

// A heading is the folded first character, so "beta" stands under "B". Entries starting with '#'
// or a digit get none, while '_' does and sorts after the Latin letters. "beta" precedes "Beta2"
// as its prefix.
TEST_F(Set, TheIndexIsInCaseInsensitiveOrderWithHeadings) {
    const std::string ya = "яблоко"_866, yu = "Юла"_866;
    build("main.qz", {{"one.asm", describe({"beta", "apple", "1st", ya})},
                      {"two.asm", describe({"Alpha", "_under", "Beta2", yu, "#x"})}});
    reopen({"main.qz"});
    sink.lines.clear();
    ASSERT_EQ(set->showIndex(sink), 1);
    EXPECT_EQ(sink.lines, (Lines{"@#x", "@1st", "A", "@Alpha", "@apple", "B", "@beta", "@Beta2", "_", "@_under",
                                 "Ю"_866, "@" + yu, "Я"_866, "@" + ya}));
    EXPECT_TRUE(set->flags & LibrarySet::indexShown);
}

TEST_F(Set, CompareKeywordsFoldsBothAlphabets) {
    EntryMaker maker;
    auto cmp = [&maker](const char* a, const char* b) {
        std::unique_ptr<KeywordEntry, void (*)(KeywordEntry*)> x(newKeywordEntry(maker, a, std::strlen(a)), freeKeywordEntry);
        std::unique_ptr<KeywordEntry, void (*)(KeywordEntry*)> y(newKeywordEntry(maker, b, std::strlen(b)), freeKeywordEntry);
        return compareKeywords(*x, *y);
    };
    EXPECT_EQ(cmp("Printf", "printf"), 0);
    EXPECT_EQ(cmp("ПРИВЕТ"_866, "привет"_866), 0);
    EXPECT_GT(cmp("abc", "abd"), 0);   // the smaller first
    EXPECT_LT(cmp("abd", "abc"), 0);
    EXPECT_GT(cmp("ab", "abc"), 0);    // a prefix first
    EXPECT_EQ(cmp("ab", "abc"), 'C');  // b's folded character minus a's NUL
    EXPECT_GT(cmp("z", "\x80"), 0);    // characters as unsigned values
}

// The collection sorts without regard to case, but a lookup needs the exact text: "PRINTF" finds
// neither spelling, and an empty word finds nothing.
TEST_F(Set, GoToKeywordIsCaseSensitiveAndPrefersTheHistory) {
    build("a.qz", {{"a.asm", describe({"printf", "Printf", "common"})}});
    build("b.qz", {{"b.asm", describe({"common"})}});
    set->sortKeywords();
    EXPECT_EQ(set->goToKeyword("PRINTF"), 0);
    EXPECT_EQ(set->goToKeyword(""), 0);
    ASSERT_EQ(set->goToKeyword("Printf"), 1);
    EXPECT_STREQ(set->currentText(), "Printf");
    ASSERT_EQ(set->goToKeyword("printf"), 1);
    EXPECT_STREQ(set->currentText(), "printf");

    // "common" of the first library comes first in the collection.
    ASSERT_EQ(set->goToKeyword("common"), 1);
    EXPECT_EQ(set->current.entry->libraryNumber, 0);
    // Once the other one was visited, the history resolves the text to it.
    KeywordEntry* other = nullptr;
    // Positions in the keyword collection run from 1 to count, unlike the history and the library
    // list, which these tests index from 0.
    for (std::int32_t p = 1; p <= set->keywords.count(); ++p) {
        auto* e = static_cast<KeywordEntry*>(set->keywords.itemAt(p));
        if (!std::strcmp(e->text, "common") && e->libraryNumber == 1) other = e;
    }
    ASSERT_NE(other, nullptr);
    // Starts from an empty history and records the second library's entry by hand, so nothing but
    // this record can change the outcome of the lookup.
    set->clearHistory();
    set->current.entry = other;
    ASSERT_EQ(set->pushHistory(), 1);
    ASSERT_EQ(set->goToKeyword("common"), 1);
    EXPECT_EQ(set->current.entry, other);
    std::size_t records = set->history.count();
    EXPECT_EQ(set->goToKeyword("common"), 1);  // already current: nothing pushed
    EXPECT_EQ(set->history.count(), records);
}

TEST_F(Set, FindKeywordAgreesWithAWalkOverManyEntries) {
    // Case variants in every order, so the run of texts equal but for case is long.
    std::mt19937 rng(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        std::string t = "kw" + std::to_string(rng() % 3000);
        for (auto& c : t)
            if (rng() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        texts.push_back(t);
        KeywordEntry* e = newKeywordEntry(set->entryMaker, t.c_str(), t.size());
        e->sourceIndex = static_cast<std::uint16_t>(i);
        set->keywords.insertAfter(e);
    }
    set->sortKeywords();
    for (int probe = 0; probe < 500; ++probe) {
        std::string word = probe % 50 == 0 ? "nothere" : texts[rng() % texts.size()];
        if (probe % 7 == 0) word[0] = 'K';
        KeywordEntry* walked = nullptr;
        for (std::int32_t p = 1; p <= set->keywords.count() && !walked; ++p) {
            auto* e = static_cast<KeywordEntry*>(set->keywords.itemAt(p));
            if (word == e->text) walked = e;
        }
        EXPECT_EQ(set->findKeyword(word.c_str()), walked) << word;
    }
}

TEST_F(Set, FindKeywordKeepsTheCollectionOrderOfLinksAddedSinceTheSort) {
    const char* texts[] = {"beta", "alpha", "beta"};
    for (std::uint16_t i = 0; i < 3; ++i) {
        KeywordEntry* e = newKeywordEntry(set->entryMaker, texts[i], std::strlen(texts[i]));
        e->sourceIndex = i;
        set->keywords.insertAfter(e);
    }
    // Not sorted: a binary search would miss the first beta.
    EXPECT_EQ(set->findKeyword("beta"), set->keywords.itemAt(1));
    EXPECT_EQ(set->findKeyword("alpha"), set->keywords.itemAt(2));
    set->sortKeywords();
    EXPECT_EQ(set->findKeyword("alpha"), set->keywords.itemAt(1));
    set->keywords.last();
    KeywordEntry* added = newKeywordEntry(set->entryMaker, "aardvark", 8);
    set->keywords.insertAfter(added);
    EXPECT_EQ(set->findKeyword("aardvark"), added);
}

// The banner is the library, the source and the keyword line. Normal display strips the marks but
// keeps the rest of their lines, here "; ". Raw display keeps the marks and has no banner, even
// with the flag set.
TEST_F(Set, ShowsTheDescriptionWithABanner) {
    build("main.qz", {{"s.asm", "; <!-- ~alpha~\r\nthe text\r\n; <!-- #alpha#\r\n"}});
    set->sortKeywords();
    ASSERT_EQ(set->goToKeyword("alpha"), 1);
    // Set beforehand to show that displaying a keyword clears both: neither the index nor the
    // history is on screen any more.
    set->flags |= LibrarySet::indexShown | LibrarySet::historyShown;
    EXPECT_EQ(shown(), (Lines{dos("main.qz"), dos("s.asm"), "▄▄▄ alpha ▄▄▄"_866, "; ", "the text", "; "}));
    EXPECT_FALSE(set->flags & (LibrarySet::indexShown | LibrarySet::historyShown));
    EXPECT_EQ(shown(true), (Lines{"; <!-- ~alpha~", "the text", "; <!-- #alpha#"}));
    set->flags &= static_cast<std::uint16_t>(~LibrarySet::banner);
    EXPECT_EQ(shown(), (Lines{"; ", "the text", "; "}));
}

// Display notices that the source has changed and scans it before using the stored offset. The
// scan replaces the entries, so the current keyword has to be found again by its text.
TEST_F(Set, AnEditedSourceIsRescannedBeforeItIsShown) {
    build("main.qz", {{"s.asm", describe({"first", "second"})}});
    reopen({"main.qz"});
    ASSERT_EQ(set->goToKeyword("second"), 1);
    // New lines in front move the declaration; the link still has the old offset.
    write("s.asm", "new line\r\nand another one\r\n" + describe({"first"}) + describe({"second"}, "new text of "));
    set->flags &= static_cast<std::uint16_t>(~LibrarySet::banner);
    EXPECT_EQ(shown(), (Lines{"", "new text of second", ""}));
    // The refresh emptied the history; the keyword is current again.
    EXPECT_STREQ(set->currentText(), "second");
    Library* library = static_cast<Library*>(set->libraries.itemAt(0));
    EXPECT_EQ(library->status, 0);
}

// Another program renames a new version over the source after the lookup found it unchanged
// and before the reader opens it (here as the banner goes out): the file opened is not the
// one checked, so it is rescanned and read, under the one banner.
TEST_F(Set, ASourceReplacedBetweenTheCheckAndTheReadIsRescannedAndReadAgain) {
    build("main.qz", {{"s.asm", describe({"first", "second"})}});
    reopen({"main.qz"});
    ASSERT_EQ(set->goToKeyword("second"), 1);
    struct Replacing : LineSink {
        int putLine(const char* text) override {
            if (replace && text == std::string("▄▄▄ second ▄▄▄"_866)) {
                // Its declaration now lies before the offset the link holds.
                vxtest::writeFileWithDirs(replace->parent_path() / "s.new", describe({"second"}, "new text of "));
                fs::rename(replace->parent_path() / "s.new", *replace);
                replace.reset();
            }
            return LineSink::putLine(text);
        }
        std::optional<fs::path> replace;
    } replacing;
    replacing.replace = root / "s.asm";
    set->setMessages(replacing);  // the banner goes to the same sink
    set->showCurrent(replacing, false);
    set->setMessages(sink);
    EXPECT_EQ(replacing.lines, (Lines{dos("main.qz"), dos("s.asm"), "▄▄▄ second ▄▄▄"_866, "", "new text of second", ""}));
    EXPECT_STREQ(set->currentText(), "second");
}

TEST_F(Set, AKeywordGoneFromItsChangedSourceShowsTheIndex) {
    build("main.qz", {{"s.asm", describe({"keep", "gone"})}});
    reopen({"main.qz"});
    ASSERT_EQ(set->goToKeyword("gone"), 1);
    write("s.asm", describe({"keep"}) + "\r\n");
    // The library and source are still named, then the missing word is marked with ">>>", and the
    // index follows so that the reader is not left with an empty screen.
    EXPECT_EQ(shown(), (Lines{dos("main.qz"), dos("s.asm"), ">>> gone ?", "", "K", "@keep"}));
    EXPECT_EQ(set->current.entry, nullptr);
}

TEST_F(Set, AnEntryOfNoLibraryOfTheSet) {
    build("main.qz", {{"s.asm", describe({"real"})}});
    set->sortKeywords();
    std::unique_ptr<KeywordEntry, void (*)(KeywordEntry*)> stray(newKeywordEntry(set->entryMaker, "stray", 5), freeKeywordEntry);
    stray->libraryNumber = 9;
    sink.lines.clear();
    set->showKeyword(*stray, sink, false);
    EXPECT_EQ(sink.lines, (Lines{"", "********************", "stray", errorLine(ErrNotFound),
                                 ">>> Этого не может случиться!!! ?"_866, "", "R", "@real"}));
}

// With no current keyword, an empty history means a fresh start and shows the home word. Once the
// history holds something, the same call lists the index.
TEST_F(Set, TheHomeWordIsShownOnlyWithAnEmptyHistory) {
    build("main.qz", {{"s.asm", describe({"home", "other"})}});
    set->sortKeywords();
    set->flags &= static_cast<std::uint16_t>(~LibrarySet::banner);
    set->setHomeWord("home");
    EXPECT_FALSE(set->isAtHome());  // the home word is not on display yet
    EXPECT_EQ(shown(), (Lines{"", "text of home", ""}));
    EXPECT_STREQ(set->currentText(), "home");
    EXPECT_TRUE(set->isAtHome());

    set->pushHistory();  // the history holds one record now
    set->pushHistory();
    EXPECT_FALSE(set->isAtHome());
    EXPECT_EQ(shown(), (Lines{"H", "@home", "O", "@other"}));
}

// Leaving a keyword for the index keeps it in the history together with its view state, so that
// going back can restore the position on screen.
TEST_F(Set, TheIndexPushesTheCurrentKeyword) {
    build("main.qz", {{"s.asm", describe({"one"})}});
    set->sortKeywords();
    ASSERT_EQ(set->goToKeyword("one"), 1);
    set->setViewState(3, 4, 5);
    std::size_t before = set->history.count();
    ASSERT_EQ(set->showIndex(sink), 1);
    EXPECT_EQ(set->current.entry, nullptr);
    ASSERT_EQ(set->history.count(), before + 1);
    auto* newest = static_cast<HistoryRecord*>(set->history.itemAt(set->history.count() - 1));
    EXPECT_STREQ(newest->entry->text, "one");
    EXPECT_EQ(newest->viewState[2], 5);

    // The refusal of a single entry must reach the caller as 0.
    sink.entryRoom = 0;  // a sink out of memory stops the listing
    EXPECT_EQ(set->showIndex(sink), 0);
}

TEST_F(Set, TheIndexCanStartWithTheLibraries) {
    set->flags |= LibrarySet::listLibraries;
    ASSERT_EQ(set->showIndex(sink), 1);
    EXPECT_EQ(sink.lines, (Lines{"Нет справочников"_866}));
    // With no libraries there is only the message, which does not count as an index on display.
    EXPECT_FALSE(set->flags & LibrarySet::indexShown);

    // Twelve entries, "wa" to "wl", make the count in the first line two digits long.
    std::vector<std::string> twelve;
    for (char c = 'a'; c < 'a' + 12; ++c) twelve.push_back(std::string("w") + c);
    build("main.qz", {{"s.asm", describe(twelve)}});
    set->sortKeywords();
    sink.lines.clear();
    ASSERT_EQ(set->showIndex(sink), 1);
    ASSERT_GE(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], dos("main.qz") + " (12)");
    EXPECT_EQ(sink.lines[1], "No comment");
    EXPECT_EQ(sink.lines[2], "W");
}

// Each lookup pushes what was current before it: first an empty record, then a1 with its view
// state 10, 11, 12, then b2. The history list leaves the empty record out, and going back takes
// the records off in reverse order.
TEST_F(Set, TheViewersSideOfTheHistory) {
    build("main.qz", {{"s.asm", describe({"a1", "b2", "c3"})}});
    set->sortKeywords();
    set->flags &= static_cast<std::uint16_t>(~LibrarySet::banner);
    EXPECT_STREQ(set->currentText(), "");
    ASSERT_EQ(set->goToKeyword("a1"), 1);
    set->setViewState(10, 11, 12);
    ASSERT_EQ(set->goToKeyword("b2"), 1);
    ASSERT_EQ(set->goToKeyword("c3"), 1);
    std::uint16_t a, b, c;
    set->getViewState(a, b, c);
    // A newly opened keyword starts with a zero view state and does not inherit that of the
    // previous one. The values are unsigned, so a zero sum means that all three are zero.
    EXPECT_EQ(a + b + c, 0);

    sink.lines.clear();
    EXPECT_EQ(set->showHistory(sink, false), 1);
    EXPECT_EQ(sink.lines, (Lines{"История просмотренных справок"_866, "@a1", "@b2"}));
    EXPECT_TRUE(set->flags & LibrarySet::historyShown);

    sink.lines.clear();
    ASSERT_EQ(set->goBack(sink, false), 1);  // back to b2
    EXPECT_STREQ(set->currentText(), "b2");
    EXPECT_EQ(sink.lines, (Lines{"", "text of b2", ""}));
    set->popHistory();
    EXPECT_STREQ(set->currentText(), "a1");
    set->getViewState(a, b, c);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 11);
    EXPECT_EQ(c, 12);
    set->popHistory();  // the empty record pushed by the first lookup
    EXPECT_EQ(set->current.entry, nullptr);
    EXPECT_EQ(set->history.count(), 0);
    set->popHistory();  // nothing left: nothing happens
    EXPECT_EQ(set->current.entry, nullptr);

    ASSERT_EQ(set->goToKeyword("c3"), 1);
    sink.lines.clear();
    set->showHistory(sink, true);  // pushing first lists the current keyword too
    EXPECT_EQ(sink.lines.back(), "@c3");
    // Pushing moves the keyword into the history, which leaves nothing current.
    EXPECT_EQ(set->current.entry, nullptr);

    set->setHomeWord("a1");
    set->setHomeWord("b2");
    EXPECT_STREQ(set->homeWord, "b2");
    set->setHomeWord(nullptr);
    EXPECT_EQ(set->homeWord, nullptr);
}

TEST_F(Set, LoadingKeepsWhatWasSavedAndPassesOverABadIndex) {
    build("good.qz", {{"g.asm", describe({"good1", "good2"})}});
    build("bad.qz", {{"b.asm", describe({"bad1"})}});
    set.reset();  // saves both
    // The length byte of the only keyword record of bad.qz: 0 is no keyword.
    {
        std::fstream f(root / "bad.qz", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(90 + 88 + 8);
        f.put('\0');
    }
    set = std::make_unique<LibrarySet>(sink);
    Library* good = set->openLibrary(dos("good.qz").c_str(), nullptr);
    Library* bad = set->openLibrary(dos("bad.qz").c_str(), nullptr);
    ASSERT_TRUE(good && bad);
    sink.lines.clear();
    ASSERT_EQ(set->loadAll(), 1);
    EXPECT_TRUE(sink.has(errorLine(ErrBadFormat)));
    EXPECT_EQ(bad->status, 0);  // reported; it must not fail the next rescan
    EXPECT_NE(set->findKeyword("good2"), nullptr);
    EXPECT_EQ(set->findKeyword("bad1"), nullptr);

    // The next run repairs the damaged library and rescans its sources.
    reopen({"good.qz", "bad.qz"});
    EXPECT_NE(set->findKeyword("bad1"), nullptr);
    EXPECT_NE(set->findKeyword("good1"), nullptr);
}

TEST_F(Set, ALibraryListOpensEveryLibraryItNames) {
    build("ok.qz", {{"s.asm", describe({"x"})}});
    set.reset();
    write("foreign.qz", std::string(120, 'z'));  // not a library: opens with -8
    write("libs.lst", dos("ok.qz") + "\r\n" + dos("foreign.qz") + "\r\n");
    set = std::make_unique<LibrarySet>(sink);
    sink.lines.clear();
    openLibraryList(dos("libs.lst").c_str(), *set);
    ASSERT_EQ(set->libraries.count(), 2);
    EXPECT_EQ(static_cast<Library*>(set->libraries.itemAt(1))->status, 0);
    EXPECT_TRUE(sink.has("При инициализации "_866 + dos("foreign.qz")));
    EXPECT_TRUE(sink.has(errorLine(ErrBadParameter)));
}

TEST_F(Set, AFileThatIsNotALibraryLoadsNothing) {
    // Counts that would pass, and one well-formed record "bad" after one source entry,
    // but the magic is wrong.
    std::string bytes(90 + 88, '\0');
    bytes[0] = 'X';
    bytes[1] = 'X';
    bytes[6] = 1;  // keywordCount
    bytes[8] = 1;  // sourceCount
    // The explicit length 9 is needed because the string begins with NULs. The last of these bytes
    // is the text length, 3 for "bad".
    bytes += std::string("\0\0\0\0\0\0\0\0\x03", 9) + "bad";
    write("foreign.qz", bytes);
    Library* foreign = set->openLibrary(dos("foreign.qz").c_str(), nullptr);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->status, ErrBadParameter);
    // Cleared as openLibraryList does, so that loadAll itself has to recognise the foreign file
    // and not rely on the old status.
    foreign->status = 0;
    ASSERT_EQ(set->loadAll(), 1);
    EXPECT_EQ(set->keywords.count(), 0);
    set.reset();
    EXPECT_EQ(vxtest::readFile(root / "foreign.qz"), bytes);  // left as it was
}

// Here no library object comes back, so nothing joins the set, and the message differs from the
// one for a library that opened with an error.
TEST_F(Set, ALibraryThatCannotBeHadIsAMessage) {
    // A directory exists under the name, so the list takes it, but it opens as no library.
    fs::create_directories(root / "dir.qz");
    write("libs.lst", dos("dir.qz") + "\r\n");
    openLibraryList(dos("libs.lst").c_str(), *set);
    EXPECT_EQ(set->libraries.count(), 0);
    EXPECT_TRUE(sink.has("Ошибка инициализации "_866 + dos("dir.qz")));
}

}  // namespace
