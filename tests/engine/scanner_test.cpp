// Source scanning: declaration lines, links and their positions, the duplicate test, limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/collection.h"
#include "engine/library.h"
#include "engine/links.h"
#include "engine/scanner.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "tests/engine/library_support.h"

using namespace libtest;

namespace {

// A line and the keywords it declares, in their order; an empty list means that the line declares
// nothing.
struct LineCase {
    const char* line;
    std::vector<std::string> keywords;
};

// Walks a line as a caller of nextDeclaredKeyword does: at starts as null and is carried from call
// to call, so each call goes on where the last one stopped. A keyword comes as a pointer and a
// length, hence the copy by k.length.
std::vector<std::string> declared(const Specification& spec, const char* line) {
    std::vector<std::string> out;
    const char* at = nullptr;
    DeclaredKeyword k;
    while (nextDeclaredKeyword(spec, line, at, k)) out.emplace_back(k.text, k.length);
    return out;
}

std::string line(const std::string& text) { return text + "\r\n"; }

// The subject of the report on a keyword of bad length. It has two lines: the source's name, then
// the line's number, the text from just after the opening delimiter to the line's end, and the
// length found.
std::string withLength(const std::string& name, unsigned number, const std::string& rest, unsigned length) {
    return name + "\n" + "Строка "_866 + std::to_string(number) + "; '" + rest + "' "_866 + "имеет длину "_866 +
           std::to_string(length);
}

}  // namespace

// Once the mark is found, keywords are taken while nothing but blanks and tabs stands between
// them. The x in "~a~ x ~b~" ends the list, so b is lost, and an opening delimiter without its
// closing one yields nothing.
TEST(DeclarationLine, KeywordsFollowTheFirstMarkAfterBlanksOnly) {
    const LineCase cases[] = {
        {"<!-- ~a~ ~b~", {"a", "b"}},
        {"<!-- ~a~ x ~b~", {"a"}},
        {"x ~a~", {}},
        {"; <!--\t~printf~\t ~fprintf~ tail", {"printf", "fprintf"}},
        {"<!-- #a#", {}},
        {"<!-- x <!-- ~a~", {}},  // only the first mark counts
        {"<!--~~", {""}},         // empty: the caller reports it
        {"<!-- ~open", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(declared(defaultSpecification, c.line), c.keywords);
    }
}

TEST(DeclarationLine, OddSpecificationsStayWithinTheLine) {
    // With NUL as the delimiter, the end of the line looks like an opening delimiter. Taking it
    // for one would send the search for the closing one past the end of the string.
    Specification nulOn = makeSpec("<!--", '\0', '#');
    EXPECT_TRUE(declared(nulOn, "<!--").empty());
    EXPECT_TRUE(declared(nulOn, "<!-- x").empty());

    // Bytes above 0x7F are negative where char is signed, so mark, delimiters and line must be
    // compared in the same type.
    Specification high = makeSpec("\xB3\xB3", '\xFE', '\xFF');
    EXPECT_EQ(declared(high, "x \xB3\xB3 \xFEkw\xFE"), std::vector<std::string>{"kw"});

    Specification full;
    std::memset(&full, 0, sizeof full);
    std::memcpy(full.BeginMark, "ABCDEFGHIJKLMNOP", 16);  // no NUL: the mark is 15 characters
    full.KeyWordON = '~';
    // The line holds the letters A to O, without the P stored as the sixteenth. Were P counted as
    // part of the mark, the line would not contain it and k would not be found.
    EXPECT_EQ(declared(full, "ABCDEFGHIJKLMNO ~k~"), std::vector<std::string>{"k"});

    // An empty mark matches at the line's first character, so a keyword may stand right at the
    // beginning.
    Specification empty = makeSpec("", '~', '#');
    EXPECT_EQ(declared(empty, "~k~"), std::vector<std::string>{"k"});
}

using Scanner = LibraryTest;

// A link's position is the byte offset of the line that declares it, not of the keyword: one and
// two share offset 0, and three points at the two blanks before its mark. An offset reckoned as if
// all lines ended alike would be wrong from the first LF line on.
TEST_F(Scanner, LinksPointAtTheTrueOffsetsOfTheirLinesWhateverTheLineEnds) {
    // CR LF lines, LF lines, and a last line without its end.
    std::string text = "<!-- ~one~ ~two~\r\nbody\r\n<!-- #one#\r\n\n  <!-- ~three~\nx\n<!-- ~four~";
    put("A.SRC", text);
    auto lib = open("L.QZ", &defaultSpecification);
    ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(entry("one")->position, 0);
    EXPECT_EQ(entry("two")->position, 0);
    EXPECT_EQ(entry("three")->position, static_cast<std::int32_t>(text.find("  <!-- ~three~")));
    EXPECT_EQ(entry("four")->position, static_cast<std::int32_t>(text.find("<!-- ~four~")));
    EXPECT_EQ(lib->header.keywordCount, 4);
    EXPECT_EQ(lib->header.sourceCount, 1);
    EXPECT_TRUE(takeLines().empty());
    // The library is closed before its file is compared byte for byte at the end of the test.
    lib.reset();

    // The source's record carries the time, date and size that the directory search gives, so they
    // are read from the file rather than fixed here.
    FindData data;
    ASSERT_TRUE(dosFindFirst(dos("A.SRC").c_str(), AttrAll, data));
    std::uint16_t h = nameHash(dos("A.SRC").c_str());
    // The expected layout is the header with its counts, one source record, then the links in the
    // order of their declaration, each with the hash of the source's full DOS name.
    std::string expected = headerImage(4, 1) + sourceImage(dos("A.SRC"), data.time, data.date, data.size) +
                           recordImage(0, 0, h, "one") + recordImage(0, 0, h, "two") +
                           recordImage(0, static_cast<std::uint32_t>(text.find("  <!-- ~three~")), h, "three") +
                           recordImage(0, static_cast<std::uint32_t>(text.find("<!-- ~four~")), h, "four");
    EXPECT_EQ(bytes("L.QZ"), expected);
}

TEST_F(Scanner, KeywordsOfAUtf8LineAreTakenInCp866AtTheLinesByteOffset) {
    std::string longest;  // 128 bytes of UTF-8, 64 characters of CP866: not too long
    for (int i = 0; i < 64; ++i) longest += "ж";
    std::string text = "\xEF\xBB\xBF// intro — ok\n"
                       "// <!-- ~копия~ ~“q”~\n"
                       "текст\n"
                       "; <!-- ~\x8A\xAE\xAF\xA8\xEF~\r\n"  // no UTF-8, after the byte order mark
                       "<!-- ~" + longest + "~\n";
    put("A.SRC", text);
    auto lib = open("L.QZ", &defaultSpecification);
    ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    EXPECT_TRUE(takeLines().empty());
    // The five bytes between the delimiters on the fourth line are not valid UTF-8, and each
    // becomes one '?'. The typographic quotes around q become plain ones, so that keyword is three
    // characters long.
    const std::string copy = "копия"_866, cp866Copy = "?????";
    std::string cp866Longest;
    for (int i = 0; i < 64; ++i) cp866Longest += "ж"_866;
    EXPECT_EQ(texts(), (std::vector<std::string>{copy, "\"q\"", cp866Copy, cp866Longest}));
    // Offsets count the bytes of the file, not converted characters. This line begins at 19: three
    // bytes of byte order mark and 16 for the first line, whose dash alone takes three.
    EXPECT_EQ(entry(copy)->position, static_cast<std::int32_t>(text.find("// <!--")));
    EXPECT_EQ(entry(cp866Copy)->position, static_cast<std::int32_t>(text.find("; <!--")));
    EXPECT_EQ(entry(cp866Longest)->position, static_cast<std::int32_t>(text.rfind("<!--")));
}

// In UTF-8 each '│' is three bytes, in the specification one, so the line must be converted before
// the mark is looked for. The position is still that of the file: 2, after "x" and its line feed.
TEST_F(Scanner, AMarkInTheUpperHalfOfTheCodePageIsFoundInAUtf8Line) {
    Specification high = makeSpec("\xB3\xB3", '\xFE', '\xFF');  // "││", '■' around keywords
    put("A.SRC", "x\n// ││ ■ключ■\n");
    auto lib = open("L.QZ", &high);
    ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    ASSERT_EQ(texts(), std::vector<std::string>{"ключ"_866});
    EXPECT_EQ(entry("ключ"_866)->position, 2);
}

// Lengths from 1 to 64 are accepted, so 0 and 65 are each reported. Neither stops the scan:
// updateSource gives 1, the status stays 0 and the next line is read, but the good keyword behind
// the bad one on the same line is not taken.
TEST_F(Scanner, BadLengthsAreReportedAndSkipTheRestOfTheirLine) {
    std::string long65(65, 'q');
    put("A.SRC", line("<!-- ~ok~") + line("<!-- ~~ ~lost~") + line("<!-- ~" + long65 + "~ ~lost2~") +
                     line("<!-- ~next~"));
    auto lib = open("L.QZ", &defaultSpecification);
    ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    EXPECT_EQ(lib->status, 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ok", "next"}));
    std::vector<std::string> expected;
    // The rest begins after the opening delimiter. For "<!-- ~~ ~lost~" it is "~ ~lost~", its
    // first character being the delimiter that closes the empty keyword.
    for (auto& l : reportLines(ErrOutOfRange, withLength(dos("A.SRC"), 2, "~ ~lost~", 0))) expected.push_back(l);
    for (auto& l : reportLines(ErrOutOfRange, withLength(dos("A.SRC"), 3, long65 + "~ ~lost2~", 65)))
        expected.push_back(l);
    // The subject holds a line feed: the sink gets it as two lines.
    std::vector<std::string> split;
    // Cuts at the first line feed only, which is enough because withLength puts in just one.
    for (auto& l : expected) {
        std::size_t nl = l.find('\n');
        if (nl == std::string::npos) split.push_back(l);
        else {
            split.push_back(l.substr(0, nl));
            split.push_back(l.substr(nl + 1));
        }
    }
    EXPECT_EQ(takeLines(), split);
}

TEST_F(Scanner, LineNumbersCountThePiecesOfLongLines) {
    std::string longLine(600, 'x');  // pieces of 256, 256 and 88: lines 1 to 3
    std::string text = line(longLine) + line("<!-- ~~");
    put("A.SRC", text + line("<!-- ~after~"));
    auto lib = open("L.QZ", &defaultSpecification);
    ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    auto lines = takeLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "Строка 4; '~' имеет длину 0"_866);
    // Pieces count as lines but do not disturb offsets: 602 bytes for the long line with its end
    // and 9 for "<!-- ~~" with its own put the last line at 611.
    EXPECT_EQ(entry("after")->position, static_cast<std::int32_t>(text.size()));
}

// Links made before the duplicate stay: a from the first line and b from the second. The second a
// ends the reading, so c on the same line and d on the next are not taken, and the counts in the
// header match the two links kept.
TEST_F(Scanner, AKeywordDeclaredTwiceInOneSourceStopsTheScan) {
    put("A.SRC", line("<!-- ~a~") + line("<!-- ~b~ ~a~ ~c~") + line("<!-- ~d~"));
    auto lib = open("L.QZ", &defaultSpecification);
    EXPECT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 0);
    EXPECT_EQ(lib->status, ErrDuplicate);
    EXPECT_EQ(takeLines(), reportLines(ErrDuplicate, "a"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lib->header.keywordCount, 2);
    EXPECT_EQ(lib->header.sourceCount, 1);
    SourceEntry record;
    ASSERT_EQ(lib->readSource(0, record), 1);
    EXPECT_NE(record.fileDate, 0);  // written with the file's time, so not seen as changed
    lib->status = 0;
    EXPECT_EQ(sourceChanged(*lib, 0, record), 0);
}

// The duplicate test looks within one source of one library. The collection is common to both
// libraries and holds three links called k: two for library 0, from its two sources, and one for
// library 1.
TEST_F(Scanner, TheSameKeywordInTwoSourcesOrTwoLibrariesGivesTwoLinks) {
    put("A.SRC", line("<!-- ~k~"));
    put("B.SRC", line("<!-- ~k~"));
    auto one = open("ONE.QZ", &defaultSpecification, 0);
    auto two = open("TWO.QZ", &defaultSpecification, 1);
    EXPECT_EQ(updateSource(*one, dos("A.SRC").c_str()), 1);
    EXPECT_EQ(updateSource(*one, dos("B.SRC").c_str()), 1);
    EXPECT_EQ(updateSource(*two, dos("A.SRC").c_str()), 1);
    EXPECT_EQ(texts(0).size(), 2u);
    EXPECT_EQ(texts(1).size(), 1u);
    EXPECT_EQ(keywords.count(), 3);
    EXPECT_TRUE(takeLines().empty());
}

// Finding no declaration is a success that adds nothing, while a file that isn't there gives 0, a
// status and a report. In both cases the library's file ends as a header with zero counts.
TEST_F(Scanner, ANewSourceWithoutDeclarationsIsNotAddedAndAMissingOneIsReported) {
    put("A.SRC", "plain text\n");
    auto lib = open("L.QZ", &defaultSpecification);
    EXPECT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    EXPECT_EQ(lib->header.sourceCount, 0);
    EXPECT_EQ(updateSource(*lib, dos("GONE.SRC").c_str()), 0);
    EXPECT_EQ(lib->status, ErrNotFound);
    EXPECT_EQ(takeLines(), reportLines(ErrNotFound, dos("GONE.SRC")));
    lib.reset();
    EXPECT_EQ(bytes("L.QZ"), headerImage(0, 0));
}

namespace {

// Makes count distinct keywords, twenty to a line. Even with five digits a line is at most 4 + 20
// * 9 = 184 characters, within the reader's piece of 256, so none is cut off.
std::string declarations(const std::string& prefix, int count) {
    std::string text;
    // The inner loop advances i, so the outer one has no step of its own; the test on i in both
    // lets the last line be shorter.
    for (int i = 0; i < count;) {
        std::string l = "<!--";
        for (int k = 0; k < 20 && i < count; ++k, ++i) l += " ~" + prefix + std::to_string(i) + "~";
        text += l + "\n";
    }
    return text;
}

}  // namespace

// A library holds at most 65535 links. The one keyword of B.SRC would be number 65536, so nothing
// of that source is kept, neither a link nor a place in the list of sources.
TEST_F(Scanner, ASourceThatWouldPassTheKeywordLimitIsRefusedWhole) {
    put("A.SRC", declarations("a", 65535));
    put("B.SRC", declarations("b", 1));
    auto lib = open("L.QZ", &defaultSpecification);
    ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    EXPECT_EQ(lib->header.keywordCount, 65535);
    EXPECT_EQ(updateSource(*lib, dos("B.SRC").c_str()), 0);
    EXPECT_EQ(lib->status, ErrOutOfRange);
    EXPECT_EQ(takeLines(), reportLines(ErrOutOfRange, dos("B.SRC")));
    // Named once, however often it is refused.
    EXPECT_EQ(updateSource(*lib, dos("B.SRC").c_str()), 0);
    takeLines();
    EXPECT_EQ(lib->refusedForRoom, std::vector<std::string>{dos("B.SRC")});
    EXPECT_EQ(lib->header.keywordCount, 65535);
    EXPECT_EQ(lib->header.sourceCount, 1);
    EXPECT_EQ(keywords.count(), 65535);
    lib->status = 0;
    lib.reset();
    // With the collection emptied, the count at the end comes from loadIndex reading the file
    // back.
    keywords.clear();
    auto again = open("L.QZ");
    ASSERT_EQ(again->status, 0);
    EXPECT_EQ(again->loadIndex(), 1);
    EXPECT_EQ(keywords.count(), 65535);
}

TEST_F(Scanner, AListedSourceThatGrowsPastTheLimitStaysListedWithoutLinks) {
    put("A.SRC", declarations("a", 65533));
    put("B.SRC", declarations("b", 1));
    auto lib = open("L.QZ", &defaultSpecification);
    ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    ASSERT_EQ(updateSource(*lib, dos("B.SRC").c_str()), 1);
    // Now 65533 + 3 = 65536 links would be needed, one too many. The old link of B.SRC is gone as
    // well, which leaves the 65533 of A.SRC.
    put("B.SRC", declarations("b", 3));
    EXPECT_EQ(updateSource(*lib, dos("B.SRC").c_str()), 0);
    EXPECT_EQ(lib->status, ErrOutOfRange);
    EXPECT_EQ(takeLines(), reportLines(ErrOutOfRange, dos("B.SRC")));
    EXPECT_EQ(lib->refusedForRoom, std::vector<std::string>{dos("B.SRC")});
    lib->status = 0;
    EXPECT_EQ(lib->header.keywordCount, 65533);
    EXPECT_EQ(lib->header.sourceCount, 2);
    EXPECT_EQ(keywords.count(), 65533);
    SourceEntry b{};
    const int at = findSource(*lib, dos("B.SRC").c_str(), b);
    ASSERT_EQ(at, 1);
    // A date of 0 is what makes sourceChanged answer 1, so later refreshes try the source again.
    // With the file's real date it would pass for up to date and stay without links.
    EXPECT_EQ(b.fileDate, 0);
    EXPECT_EQ(sourceChanged(*lib, static_cast<std::uint16_t>(at), b), 1);
    // Once it fits again, the refresh takes it back.
    put("B.SRC", declarations("b", 2));
    // Two keywords bring the total to exactly 65535, the last number allowed.
    EXPECT_EQ(refreshAll(*lib), 1);
    EXPECT_EQ(lib->header.keywordCount, 65535);
    EXPECT_EQ(lib->header.sourceCount, 2);
}

// The limit is 744 sources, whose records of 88 bytes take 65472 bytes together; one more would
// pass 65536. Each source here declares a single keyword, so the limit on links plays no part.
TEST_F(Scanner, TheSevenHundredFortyFifthSourceIsRefused) {
    auto lib = open("L.QZ", &defaultSpecification);
    for (int i = 0; i < 744; ++i) {
        std::string leaf = "S" + std::to_string(i) + ".SRC";
        put(leaf, "<!-- ~k" + std::to_string(i) + "~\n");
        ASSERT_EQ(updateSource(*lib, dos(leaf).c_str()), 1);
    }
    put("LAST.SRC", "<!-- ~last~\n");
    EXPECT_EQ(updateSource(*lib, dos("LAST.SRC").c_str()), 0);
    EXPECT_EQ(lib->status, ErrOutOfRange);
    EXPECT_EQ(takeLines(), reportLines(ErrOutOfRange, dos("LAST.SRC")));
    EXPECT_EQ(lib->refusedForRoom, std::vector<std::string>{dos("LAST.SRC")});
    EXPECT_EQ(lib->header.sourceCount, 744);
    EXPECT_EQ(lib->header.keywordCount, 744);
    EXPECT_EQ(entry("last"), nullptr);
    lib->status = 0;
    lib.reset();
    std::string file = bytes("L.QZ");
    EXPECT_EQ(file.substr(0, 10), headerImage(744, 744).substr(0, 10));
    // Header, source records, nine bytes for each link besides its text, then the texts: k0 to k9
    // have two characters, k10 to k99 three, k100 to k743 four. The sum is 75124 bytes.
    EXPECT_EQ(file.size(), 90u + 744 * 88 + 744 * 9 + (10 * 2 + 90 * 3 + 644 * 4));
}

TEST_F(Scanner, TheDuplicateIndexAnswersAsAWalkOfTheCollectionWould) {
    // A fixed seed, with the numbers reduced by % rather than by a distribution, gives the same
    // sequence on every platform, so the step named in a failure can be reached again.
    std::mt19937 random(7);
    // The "A" beside "a" shows whether the index tells case apart, as the strcmp in walk does.
    const char* words[] = {"a", "b", "c", "A"};
    auto one = open("ONE.QZ", &defaultSpecification, 0);
    auto two = open("TWO.QZ", &defaultSpecification, 1);
    Library* libs[] = {one.get(), two.get()};
    auto writeSource = [&](int s) {
        std::string text;
        for (const char* w : words)
            if (random() % 2) text += std::string("<!-- ~") + w + "~\n";
        put("S" + std::to_string(s) + ".SRC", text);
    };
    // The plain answer that the index is held against: a link is a duplicate if library, source
    // slot, name hash and text all agree.
    auto walk = [&](const KeywordEntry& probe) {
        for (CollectionIterator it(keywords, false); it.valid(); it.next()) {
            auto* e = static_cast<const KeywordEntry*>(it.current());
            if (e->libraryNumber == probe.libraryNumber && e->sourceIndex == probe.sourceIndex &&
                e->nameHash == probe.nameHash && std::strcmp(e->text, probe.text) == 0)
                return true;
        }
        return false;
    };
    int duplicates = 0;
    EntryMaker maker;
    for (int step = 0; step < 400; ++step) {
        Library& lib = *libs[random() % 2];
        int s = static_cast<int>(random() % 5);
        std::string name = dos("S" + std::to_string(s) + ".SRC");
        // Half of the steps rewrite a source and update it, a quarter delete one and a quarter
        // refresh the library. Both libraries read the same five files, so one may hold links to a
        // text that has since been rewritten for the other.
        switch (random() % 4) {
            case 0:
            case 1:
                writeSource(s);
                updateSource(lib, name.c_str());
                break;
            case 2:
                deleteSource(lib, name.c_str());
                break;
            case 3:
                refreshAll(lib);
                break;
        }
        lib.status = 0;
        // Probe: a word, a source slot and a name, duplicates of existing links included.
        SourceEntry record{};
        std::strcpy(record.fileName, name.c_str());
        SourceEntry listed;
        int at = findSource(lib, name.c_str(), listed);
        // A listed source gets its true slot three times in four. Otherwise the slot is any of 0
        // to 4, so the name and the slot of a probe may disagree, which the index must take as a
        // different link.
        std::uint16_t index = static_cast<std::uint16_t>(at >= 0 && random() % 4 ? at : random() % 5);
        const char* w = words[random() % 4];
        KeywordEntry* probe = newKeywordEntry(maker, w, std::strlen(w));
        probe->libraryNumber = lib.number;
        probe->sourceIndex = index;
        probe->nameHash = nameHash(record.fileName);
        // This has to come before addLink, which puts the link into the collection when it is new;
        // a walk after that would find it either way.
        bool present = walk(*probe);
        duplicates += present;
        freeKeywordEntry(probe);
        int added = lib.addLink(record, index, w, std::strlen(w), 0);
        EXPECT_EQ(added == 0, present) << "step " << step;
        EXPECT_EQ(lib.status, present ? ErrDuplicate : 0);
        lib.status = 0;
        if (added) lib.removeSourceLinks(index, record);  // keep the counts honest
    }
    EXPECT_GT(duplicates, 80);  // the sequence does reach the duplicate case
    takeLines();
}

TEST_F(Scanner, ADeviceNamedAsASourceEndsItsScan) {
    // /dev/zero never reaches its end: only regular files are scanned, so it is reported by
    // name and skipped.
    auto lib = open("L.QZ", &defaultSpecification);
    EXPECT_EQ(updateSource(*lib, "C:\\DEV\\ZERO"), 0);
    EXPECT_EQ(lib->header.sourceCount, 0);
    const auto lines = takeLines();
    // The name must be a reported line of its own, whatever other lines come with it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "C:\\DEV\\ZERO"), lines.end());
}
