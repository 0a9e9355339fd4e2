// The block scan of a source against the line-by-line reading it replaces: the same
// declarations at the same offsets, the same rejected keywords with the same line numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/fmgr/filemgr.h"
#include "engine/library.h"
#include "engine/links.h"
#include "engine/scanner.h"
#include "platform/files/dosfs.h"
#include "platform/files/doshandle.h"
#include "tests/engine/library_support.h"

using namespace libtest;

namespace {

struct Found {
    std::int32_t position;
    std::uint32_t length;
    std::string text;         // the keyword; for a rejected one the line from it on
    std::uint32_t lineNumber; // rejected ones only
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << "{" << f.position << ", " << f.length << ", \"" << f.text << "\", " << f.lineNumber << "}";
}

// The full path: the text-line stream, one piece of at most 256 characters at a time.
std::vector<Found> byLines(const Specification& spec, const char* name) {
    std::vector<Found> out;
    FindData entry;
    if (!dosFindFirst(name, sourceAttributes, entry)) return out;
    ManagedFile* file = openExisting(name, OpenText | OpenReadOnly, PermRead);
    if (!file) return out;
    TextFile text(file);
    char line[257];
    unsigned number = 0;
    for (;;) {
        ++number;
        const std::int32_t position = text.tell();
        if (position >= static_cast<std::int32_t>(entry.size)) break;
        const int n = text.readLine(line, 256);
        if (position < 0 || (n == 0 && text.tell() <= position)) break;
        const char* at = nullptr;
        DeclaredKeyword k;
        while (nextDeclaredKeyword(spec, line, at, k)) {
            const bool rejected = k.length == 0 || k.length > maxKeywordLength;
            out.push_back({position, static_cast<std::uint32_t>(k.length),
                           rejected ? std::string(k.text) : std::string(k.text, k.length), rejected ? number : 0});
            if (rejected) break;
        }
    }
    return out;
}

std::vector<Found> byBlocks(const Specification& spec, const std::string& host) {
    SourceScan scan;
    ScanRoom room;
    EXPECT_TRUE(scanFile(spec, host, scan, room));
    std::vector<Found> out;
    for (const auto& k : scan.keywords)
        out.push_back({k.position, k.length, scan.texts.substr(k.textAt, k.textLength), k.lineNumber});
    return out;
}

// Random text built from the pieces that meet the reader's edges: marks, delimiters, line
// ends of every kind, runs that cross the 256-character pieces, NULs and a Ctrl-Z.
std::string randomSource(std::mt19937& random, const std::string& mark, bool ctrlZ) {
    const std::string bits[] = {mark, mark + " ~kw~", mark + "\t~a~ ~b~ ~c~", mark + " ~~", "~x~", " ",
                                "\t", "\r\n", "\n", "\r", "\r\r\n", "word", std::string(1, '\0'),
                                std::string(70, '~'), mark.substr(0, mark.size() / 2)};
    std::string text;
    const int parts = static_cast<int>(random() % 400);
    for (int i = 0; i < parts; ++i) {
        const int pick = static_cast<int>(random() % 18);
        if (pick < 15) text += bits[pick];
        else if (pick == 15) text += std::string(random() % 600, 'y');  // a long run
        else if (pick == 16) {
            // A mark that starts just before, on or after a piece boundary of a line of z.
            const long run = 256 - static_cast<long>(text.size() % 256) - static_cast<long>(random() % 6);
            text += "\n" + std::string(static_cast<std::size_t>(run > 0 ? run : 0) + 256 * (random() % 2), 'z') + mark + " ~edge~";
        }
        else text += mark + " ~" + std::string(random() % 70, 'k') + "~";
    }
    if (ctrlZ && !text.empty()) text.insert(random() % text.size(), 1, '\x1a');
    return text;
}

class BlockScan : public LibraryTest {};

}  // namespace

TEST_F(BlockScan, FindsWhatTheLineReaderFinds) {
    const Specification specs[] = {makeSpec(), makeSpec("<", '~'), makeSpec("", '~'), makeSpec("\r", '~'),
                                   makeSpec("<!--", ' ')};
    std::mt19937 random(15);
    int declared = 0, rejected = 0;
    for (int round = 0; round < 300; ++round) {
        const Specification& spec = specs[round % std::size(specs)];
        const std::string text = randomSource(random, spec.BeginMark[0] ? spec.BeginMark : "<!--", round % 3 == 0);
        put("S.SRC", text);
        const auto expected = byLines(spec, dos("S.SRC").c_str());
        ASSERT_EQ(byBlocks(spec, host("S.SRC")), expected) << "round " << round;
        for (const auto& f : expected) (f.lineNumber ? rejected : declared) += 1;
    }
    // The rounds do reach both kinds.
    EXPECT_GT(declared, 1000);
    EXPECT_GT(rejected, 100);
}

TEST_F(BlockScan, LinesLongerThanTheBlockAndPiecesAtItsEdges) {
    // A line of a megabyte, then declarations straddling the block and piece boundaries.
    std::string text = std::string(1 << 20, 'x') + "\r\n";
    for (int shift = 0; shift < 600; ++shift)
        text += std::string(static_cast<std::size_t>(shift), ' ') + "<!-- ~k" + std::to_string(shift) + "~ ~~\r\n";
    text += "<!-- ~last~";  // no line end
    put("BIG.SRC", text);
    const auto expected = byLines(defaultSpecification, dos("BIG.SRC").c_str());
    ASSERT_GT(expected.size(), 1000u);  // those that straddle a piece boundary are lost
    EXPECT_EQ(byBlocks(defaultSpecification, host("BIG.SRC")), expected);
}

TEST_F(BlockScan, AFileThatCannotBeOpenedIsNotOpened) {
    SourceScan scan;
    ScanRoom room;
    EXPECT_TRUE(scanFile(defaultSpecification, host("NONE.SRC"), scan, room));
    EXPECT_FALSE(scan.opened);
    EXPECT_TRUE(scanFile(defaultSpecification, root.string(), scan, room));  // a directory
    EXPECT_FALSE(scan.opened);
}

TEST_F(BlockScan, ScansMadeAheadGiveTheSequentialLibraryByteForByte) {
    // Sources with duplicates (the scan stops there), rejected keywords, one that declares
    // nothing, one missing and one named twice; the library and the reports must not tell
    // how they were scanned.
    std::mt19937 random(4);
    std::vector<std::string> names;
    for (int s = 0; s < 24; ++s) {
        std::string text;
        for (int k = 0; k < 40; ++k) {
            const int word = static_cast<int>(random() % 60);
            text += (random() % 7 == 0 ? "<!-- ~~ ~late~\r\n" : "") + std::string("; <!-- ~w") +
                    std::to_string(word) + "~ ~W" + std::to_string(word) + "~\r\nbody\r\n";
        }
        const std::string leaf = "S" + std::to_string(s) + ".SRC";
        if (s != 5) put(leaf, s == 7 ? "nothing marked\r\n" : text);
        names.push_back(dos(leaf));
    }
    names.push_back(names[3]);
    auto build = [&](const std::string& leaf, bool ahead) {
        auto lib = open(leaf, &defaultSpecification);
        std::unique_ptr<ScanAheadScope> scope;
        if (ahead) scope = std::make_unique<ScanAheadScope>(*lib, names);
        for (const auto& name : names) {
            updateSource(*lib, name.c_str());
            lib->status = 0;
        }
        refreshAll(*lib);  // the refresh scans ahead by itself
        scope.reset();
        lib.reset();
        return std::make_pair(bytes(leaf), takeLines());
    };
    const auto sequential = build("ONE.QZ", false);
    const auto ahead = build("TWO.QZ", true);
    EXPECT_GT(sequential.first.size(), 90u + 88u * 20u);
    EXPECT_EQ(ahead.first, sequential.first);
    EXPECT_EQ(ahead.second, sequential.second);
}

TEST_F(BlockScan, TheFirstRepeatedKeywordIsTheOneAComparisonWithEveryEarlierOneFinds) {
    std::mt19937 random(9);
    int repeated = 0;
    for (int round = 0; round < 200; ++round) {
        // Few or many words from a small or large vocabulary, case variants, rejected ones.
        const int count = static_cast<int>(random() % 400), vocabulary = 1 + static_cast<int>(random() % 500);
        std::string text;
        for (int k = 0; k < count; ++k) {
            const int word = static_cast<int>(random() % vocabulary);
            text += random() % 9 == 0 ? "<!-- ~~ ~skipped~\n"
                                      : "<!-- ~" + std::string(word % 2 ? "w" : "W") + std::to_string(word / 2) + "~\n";
        }
        SourceScan scan;
        ASSERT_TRUE(scanText(defaultSpecification, text, scan));
        std::size_t expected = scan.keywords.size();
        auto linkable = [&](std::size_t i) { return scan.keywords[i].length >= 1 && scan.keywords[i].length <= maxKeywordLength; };
        auto textOf = [&](std::size_t i) { return scan.texts.substr(scan.keywords[i].textAt, scan.keywords[i].length); };
        for (std::size_t i = 0; i < scan.keywords.size() && expected == scan.keywords.size(); ++i)
            for (std::size_t j = 0; j < i && linkable(i); ++j)
                if (linkable(j) && textOf(j) == textOf(i)) {
                    expected = i;
                    break;
                }
        ASSERT_EQ(scan.firstDuplicate, expected) << "round " << round;
        repeated += expected < scan.keywords.size();
    }
    EXPECT_GT(repeated, 100);  // most rounds repeat a word, some do not
    EXPECT_LT(repeated, 200);
}

TEST_F(BlockScan, EachScanMadeAheadIsTakenOnceUnderItsOwnMarking) {
    put("A.SRC", "<!-- ~a~\r\n");
    put("B.SRC", "<!-- ~b~\r\n");
    const std::vector<std::string> names{dos("A.SRC"), dos("B.SRC"), dos("A.SRC")};
    ScanAhead ahead(defaultSpecification, names);
    SourceScan scan;
    EXPECT_FALSE(ahead.take(names[1].c_str(), makeSpec("<!", '~'), scan));  // another marking
    for (const char* leaf : {"B.SRC", "A.SRC", "A.SRC"}) {
        ASSERT_TRUE(ahead.take(dos(leaf).c_str(), defaultSpecification, scan)) << leaf;
        EXPECT_TRUE(scan.opened);
        ASSERT_EQ(scan.keywords.size(), 1u);
        EXPECT_EQ(scan.texts, std::string(1, static_cast<char>(leaf[0] - 'A' + 'a')));
    }
    EXPECT_FALSE(ahead.take(names[0].c_str(), defaultSpecification, scan));  // both taken
    EXPECT_FALSE(ahead.take(dos("C.SRC").c_str(), defaultSpecification, scan));
}
