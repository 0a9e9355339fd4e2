// The library file: byte layout, open and close, loading, saving, repair, the failure tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "engine/library.h"
#include "engine/links.h"
#include "platform/text/cp866.h"
#include "tests/engine/library_support.h"

using namespace libtest;

namespace {

std::string packed(const LibraryHeader& h) {
    unsigned char out[90];
    packHeader(h, out);
    // The explicit 90 keeps the zero bytes; a string built from the pointer alone would end at the
    // first of them.
    return std::string(reinterpret_cast<char*>(out), 90);
}

// A failed loadIndex reports this phrase with the name as its subject, while a failed open reports
// the bare name.
std::string loadReport(const std::string& name) {
    return std::string("Загрузка индексов из "_866) + name;
}

}  // namespace

TEST(LibraryFormat, DefaultSpecificationIsItsSixtyFourBytes) {
    unsigned char out[64];
    packSpecification(defaultSpecification, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 64), specImage("<!--", '~', '#', "No comment"));
}

TEST(LibraryFormat, HeaderFieldsSitAtTheirOffsetsAndRoundTrip) {
    // The two bytes of each count differ, so a swapped byte order shows up, and the marks 0x80 and
    // 0xFF have their top bit set to catch a change of sign or value.
    std::string image = headerImage(0x1234, 0x0203, specImage("@@", '\x80', '\xFF', "c"), 3);
    image[80] = 'r';  // reserved bytes are carried along as they are
    LibraryHeader h;
    unpackHeader(reinterpret_cast<const unsigned char*>(image.data()), h);
    EXPECT_EQ(h.keywordCount, 0x1234);
    EXPECT_EQ(h.sourceCount, 0x0203);
    EXPECT_EQ(h.signature, 0xFF62);
    EXPECT_EQ(h.version, 0x0104);
    EXPECT_EQ(h.damage, 3);
    EXPECT_STREQ(h.spec.BeginMark, "@@");
    EXPECT_EQ(h.spec.KeyWordON, '\x80');
    EXPECT_EQ(h.spec.KeyWordOFF, '\xFF');
    EXPECT_EQ(packed(h), image);

    SourceEntry r;
    // The size has its top bit set: it must come back as the negative 32-bit value with the same
    // bits and pack to the same four bytes.
    std::string source = sourceImage("C:\\A.ASM", 0x1111, 0x2222, 0x80000001u);
    unpackSource(reinterpret_cast<const unsigned char*>(source.data()), r);
    EXPECT_EQ(r.fileTime, 0x1111);
    EXPECT_EQ(r.fileDate, 0x2222);
    EXPECT_EQ(r.fileSize, static_cast<std::int32_t>(0x80000001u));
    unsigned char out[88];
    packSource(r, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 88), source);
}

TEST(LibraryFormat, NameHashRotatesSignExtendedBytes) {
    EXPECT_EQ(nameHash(""), 0);
    // Each byte is XORed in, then the 16-bit value rotates left by one: 0x61 gives 0xC2, with 0x62
    // 0xA0 and so 0x140, with 0x63 0x123 and so 0x0246.
    EXPECT_EQ(nameHash("abc"), 0x0246);
    EXPECT_EQ(nameHash("\x9F"), 0xFF3F);  // 0x9F enters as -97 = 0xFF9F, then rotates
    EXPECT_EQ(nameHash("\x80"), 0xFF01);
    // With a length given, the bytes after it do not count, so this equals the hash of "abc".
    EXPECT_EQ(nameHash("abcdef", 3), 0x0246);
}

TEST(LibraryFormat, TextFieldsEndAtTheirWidth) {
    Specification s;
    // No NUL anywhere: the lengths must stop at the field width less one, 15 of 16 and 45 of 46,
    // instead of running into the next field.
    std::memset(&s, 'x', sizeof s);
    EXPECT_EQ(beginMarkLength(s), 15u);
    EXPECT_EQ(refCommentLength(s), 45u);
    SourceEntry r;
    std::memset(&r, 'y', sizeof r);
    // An 80-byte name without a NUL names no file, though its length is still bounded at 79. A NUL
    // at index 10 makes it a name of ten characters.
    EXPECT_FALSE(namesFile(r));
    EXPECT_EQ(sourceNameLength(r), 79u);
    r.fileName[10] = 0;
    EXPECT_TRUE(namesFile(r));
    EXPECT_EQ(sourceNameLength(r), 10u);
}

using LibraryOpen = LibraryTest;

TEST(KeywordEntries, KeepTheirTextsWhateverTheOrderTheyAreMadeAndFreedIn) {
    // Enough entries of every length to fill many blocks, some made on another thread.
    std::vector<KeywordEntry*> made;
    auto make = [&made](std::size_t from, std::size_t to) {
        EntryMaker maker;  // the thread's own
        for (std::size_t i = from; i < to; ++i) {
            // Length and letter follow from the index alone, so the check below can rebuild the
            // expected text without storing it.
            const std::string text(1 + i % maxKeywordLength, static_cast<char>('a' + i % 26));
            made.push_back(newKeywordEntry(maker, text.c_str(), text.size()));
            made.back()->position = static_cast<std::int32_t>(i);
        }
    };
    make(0, 6000);
    // The thread is joined before the next call, so made needs no lock. The entries outlive both
    // the thread and its maker, and are freed on the main thread.
    std::thread other([&] { make(6000, 9000); });
    other.join();
    make(9000, 12000);
    ASSERT_EQ(made.size(), 12000u);
    std::vector<std::size_t> order(made.size());
    // 7919 has no common factor with 12000, so each index comes up exactly once, far from its
    // neighbours: 0, 7919, 3838 and so on. No entry is freed twice or left over.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 7919) % order.size();
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        const std::string text(1 + i % maxKeywordLength, static_cast<char>('a' + i % 26));
        ASSERT_EQ(std::string(made[i]->text), text) << i;
        ASSERT_EQ(made[i]->position, static_cast<std::int32_t>(i));
        freeKeywordItem(made[i]);
    }
    EntryMaker maker;
    // A text that is empty or one character over the limit yields null, not a shortened entry.
    EXPECT_EQ(newKeywordEntry(maker, "", 0), nullptr);
    EXPECT_EQ(newKeywordEntry(maker, std::string(maxKeywordLength + 1, 'x').c_str(), maxKeywordLength + 1), nullptr);
}

TEST_F(LibraryOpen, MissingFileWithoutSpecificationFailsAndCreatesNothing) {
    auto lib = open("NONE.QZ");
    // A failed open still returns an object; the outcome is in its status and in the reported
    // lines.
    EXPECT_EQ(lib->status, ErrNotFound);
    EXPECT_EQ(takeLines(), reportLines(ErrNotFound, dos("NONE.QZ")));
    // The file is looked for after the close, so neither opening nor closing may have created it.
    lib.reset();
    EXPECT_FALSE(exists("NONE.QZ"));
}

TEST_F(LibraryOpen, CreatingWritesExactlyTheHeader) {
    Specification spec = makeSpec("<!--", '~', '#', "Test");
    auto lib = open("NEW.QZ", &spec);
    EXPECT_EQ(lib->status, 0);
    EXPECT_TRUE(takeLines().empty());
    std::string expected = headerImage(0, 0, specImage("<!--", '~', '#', "Test"));
    // Compared before and after the close: the header is on disk as soon as open returns, and
    // closing an untouched library adds nothing.
    EXPECT_EQ(bytes("NEW.QZ"), expected);
    lib.reset();
    EXPECT_EQ(bytes("NEW.QZ"), expected);
}

TEST_F(LibraryOpen, SpecificationOverAShortFileReinitialisesIt) {
    // 40 bytes cannot hold the 90-byte header. With a specification such a file becomes an empty
    // library without a report; without one, a short file is ErrBadFormat.
    put("OLD.QZ", std::string(40, 'z'));
    auto lib = open("OLD.QZ", &defaultSpecification);
    EXPECT_EQ(lib->status, 0);
    EXPECT_TRUE(takeLines().empty());
    lib.reset();
    EXPECT_EQ(bytes("OLD.QZ"), headerImage(0, 0));
}

TEST_F(LibraryOpen, SpecificationOverALibraryWithContentIsADuplicate) {
    put("A.SRC", "x\n");
    std::string image = headerImage(1, 1, specImage("<!--")) + sourceImage(dos("A.SRC"), 1, 2, 2) +
                        recordImage(0, 0, nameHash(dos("A.SRC").c_str()), "k");
    put("LIB.QZ", image);
    Specification other = makeSpec("//");
    auto lib = open("LIB.QZ", &other);
    EXPECT_EQ(lib->status, ErrDuplicate);
    EXPECT_EQ(takeLines(), reportLines(ErrDuplicate, dos("LIB.QZ")));
    // The library keeps the specification read from its file; the one passed in is not applied,
    // neither in memory nor on disk.
    EXPECT_STREQ(lib->header.spec.BeginMark, "<!--");
    lib.reset();
    EXPECT_EQ(bytes("LIB.QZ"), image);
}

struct OpenShape {
    const char* name;
    std::string bytes;
    ErrorCode status;
    // Whether open itself writes the report. If not, the fault shows only in status.
    bool reported;
};

TEST_F(LibraryOpen, EveryBrokenHeaderShapeHasItsStatusAndLeavesTheFileAlone) {
    std::string sound = headerImage(0, 0);
    // A file too short for a header is reported. A foreign identity or a damage mark only sets the
    // status, and the identity is judged on both magic and signature: 0xFF63 is one off the sound
    // 0xFF62.
    const OpenShape shapes[] = {
        {"empty", "", ErrBadFormat, true},
        {"header cut at 89 bytes", sound.substr(0, 89), ErrBadFormat, true},
        {"header only", sound, ErrOk, false},
        {"wrong magic", headerImage(0, 0, specImage(), 0, "VY"), ErrBadParameter, false},
        {"wrong signature", headerImage(0, 0, specImage(), 0, "VX", 0xFF63), ErrBadParameter, false},
        {"damage set", headerImage(0, 0, specImage(), 2), ErrBadMode, false},
        {"text file", std::string(200, 'a'), ErrBadParameter, false},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        put("S.QZ", shape.bytes);
        auto lib = open("S.QZ");
        EXPECT_EQ(lib->status, shape.status);
        auto lines = takeLines();
        if (shape.reported) EXPECT_EQ(lines, reportLines(shape.status, dos("S.QZ")));
        else EXPECT_TRUE(lines.empty());
        lib.reset();
        EXPECT_EQ(bytes("S.QZ"), shape.bytes);
    }
}

using LibraryFile = LibraryTest;

struct LoadShape {
    const char* name;
    std::string region3;        // after the header and one source entry
    // The count the header claims, which may disagree with region3.
    std::uint16_t keywordCount;
};

TEST_F(LibraryFile, EveryMalformedIndexIsRejectedMarkedAndRepairedNextTime) {
    put("A.SRC", "<!-- ~alpha~\r\ntext\r\n<!-- #alpha#\r\n");
    std::string src = sourceImage(dos("A.SRC"), 1, 2, 3);
    std::uint16_t h = nameHash(dos("A.SRC").c_str());
    std::string one = recordImage(0, 0, h, "alpha");
    auto withLength = [&](unsigned char length) {
        std::string r = one;
        // The length byte follows the index (2), the position (4) and the hash (2), hence offset
        // 8.
        r[8] = static_cast<char>(length);
        return r;
    };
    // Each shape breaks one rule. With one source the only valid index is 0. A record has at least
    // 10 bytes, nine fixed and one of text. Length 65 is one over the limit, and 0x80 would be
    // negative as a signed byte. The last shape leaves a whole unclaimed record, unlike a few
    // stray bytes, which are accepted.
    const LoadShape shapes[] = {
        {"count above the records", one, 2},
        {"last record cut short", one + one.substr(0, one.size() - 2), 2},
        {"length 0", withLength(0) + one, 2},
        {"length 65", withLength(65) + std::string(70, 'x'), 1},
        {"length 0x80", withLength(0x80) + std::string(70, 'x'), 1},
        {"source index past the table", recordImage(1, 0, h, "alpha"), 1},
        {"a block with fewer than 10 bytes", std::string(5, 'q'), 1},
        {"one record past the count", one + one, 1},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::string image = headerImage(shape.keywordCount, 1) + src + shape.region3;
        put("L.QZ", image);
        {
            auto lib = open("L.QZ");
            ASSERT_EQ(lib->status, 0);
            // The header's counts fit the file, so no repair is due yet; the fault comes to light
            // only when loadIndex walks the records.
            EXPECT_EQ(lib->repairIfNeeded(), 0);
            EXPECT_EQ(lib->loadIndex(), 0);
            EXPECT_EQ(lib->status, ErrBadFormat);
            EXPECT_EQ(takeLines(), reportLines(ErrBadFormat, loadReport(dos("L.QZ"))));
            EXPECT_TRUE(lib->header.damage & formatDamage);
            lib->status = 0;
        }
        // Only the damage word changed on disk.
        std::string after = bytes("L.QZ");
        std::string expected = image;
        // The damage word sits at 74, after ten bytes of header and 64 of specification. Counts
        // and records stay as they were, since the repair is left to the next run.
        expected.replace(74, 2, word(formatDamage));
        EXPECT_EQ(after, expected);
        keywords.clear();

        auto lib = open("L.QZ");
        // The mark written by the first run is what this open finds. The repair then keeps the
        // source but drops its keywords, and refreshAll gets "alpha" back by reading A.SRC again.
        EXPECT_EQ(lib->status, ErrBadMode);
        lib->status = 0;
        EXPECT_EQ(lib->repairIfNeeded(), 1);
        EXPECT_EQ(lib->header.sourceCount, 1);
        EXPECT_EQ(lib->header.keywordCount, 0);
        EXPECT_EQ(refreshAll(*lib), 1);
        EXPECT_EQ(texts(), std::vector<std::string>{"alpha"});
        lib.reset();
        keywords.clear();
        EXPECT_TRUE(takeLines().empty());
    }
}

TEST_F(LibraryFile, AHeaderWhoseCountsLieIsRepaired) {
    put("A.SRC", "<!-- ~a~\n");
    std::string src = sourceImage(dos("A.SRC"), 1, 2, 3);
    // The first image claims 3 entries, 264 bytes, but holds 88. The second holds an entry its
    // header denies. The third really contains all 745 entries, so its count is refused for its
    // size and not for missing bytes.
    struct Case {
        const char* name;
        std::string image;
    } cases[] = {
        {"more sources than the table holds", headerImage(0, 3) + src},
        {"keywords without sources", headerImage(5, 0) + src},
        {"more sources than a table can have", headerImage(0, 745) + std::string(88 * 745, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("L.QZ", c.image);
        auto lib = open("L.QZ");
        // Open accepts these headers, as it does not weigh the counts; repairIfNeeded does.
        ASSERT_EQ(lib->status, 0);
        EXPECT_EQ(lib->repairIfNeeded(), 1);
        lib->status = 0;
        lib.reset();
        keywords.clear();
        // Repair goes by the entries found after the header, not by the count. So the second case
        // keeps its source although the header says 0, and the zeroed entries of the third name no
        // file and are dropped. 178 is the header plus one entry.
        std::string kept = c.image.size() >= 178 && c.image.compare(90, 88, src) == 0 ? src : "";
        EXPECT_EQ(bytes("L.QZ"), headerImage(0, kept.empty() ? 0 : 1) + kept);
        EXPECT_TRUE(takeLines().empty());
    }
}

TEST_F(LibraryFile, RepairKeepsExistingSourcesInFileOrderAndDropsWhatNamesNoFile) {
    put("A.SRC", "a");
    put("C.SRC", "c");
    std::string a = sourceImage(dos("A.SRC"), 7, 8, 9);
    std::string c = sourceImage(dos("C.SRC"), 10, 11, 12);
    // The name begins like an existing file's but runs to the end of its 80 bytes without a NUL,
    // so it must not be taken for A.SRC.
    std::string noNul = word(0) + word(0) + dword(0) + dos("A.SRC") + std::string(80 - dos("A.SRC").size(), 'x');
    // Found by fuzzing: a name full of wildcards, which a directory search matches slowly.
    std::string wild = dos("A.SR") + std::string(40, '*') + "C";
    // The header claims nine of each, yet six entries and one record follow. B.SRC was never
    // created, and "A.SR?" would find A.SRC if a name were matched as a pattern, so only a and c
    // may remain.
    std::string image = headerImage(9, 9, specImage(), ioDamage) + a + sourceImage(dos("B.SRC")) + noNul +
                        sourceImage(wild) + sourceImage(dos("A.SR?")) + c + recordImage(0, 0, 0, "kw");
    put("L.QZ", image);
    auto lib = open("L.QZ");
    EXPECT_EQ(lib->status, ErrBadMode);
    lib->status = 0;
    EXPECT_EQ(lib->repairIfNeeded(), 1);
    EXPECT_EQ(lib->header.sourceCount, 2);
    EXPECT_EQ(lib->header.damage, 0);
    lib.reset();
    // The kept entries move together with their old times and sizes, and the keywords are gone
    // until a refresh.
    EXPECT_EQ(bytes("L.QZ"), headerImage(0, 2) + a + c);
}

TEST_F(LibraryFile, RecordsAcrossBlockEdgesLoadWhole) {
    put("A.SRC", "");
    std::string src = sourceImage(dos("A.SRC"), 1, 2, 3);
    std::string region;
    const int n = 60;  // 19-byte records: the 27th starts at 494 and crosses 512
    for (int i = 0; i < n; ++i) {
        char text[11];
        std::snprintf(text, sizeof text, "kw%08d", i);
        // The positions reach 59000, past a signed 16-bit value. The hash is not that of A.SRC:
        // loading must hand it over as stored, without checking it.
        region += recordImage(0, static_cast<std::uint32_t>(i * 1000), 0x55AA, text);
    }
    put("L.QZ", headerImage(n, 1) + src + region);
    auto lib = open("L.QZ");
    ASSERT_EQ(lib->loadIndex(), 1);
    auto t = texts();
    ASSERT_EQ(t.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        char text[11];
        std::snprintf(text, sizeof text, "kw%08d", i);
        EXPECT_EQ(t[i], text);
        const KeywordEntry* e = entry(text);
        EXPECT_EQ(e->position, i * 1000);
        EXPECT_EQ(e->nameHash, 0x55AA);
        EXPECT_EQ(e->sourceIndex, 0);
        EXPECT_EQ(e->length, 10);
    }
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(LibraryFile, ALibraryWithoutSourcesDoesNotReadItsRecords) {
    // Read as a record, these bytes would have length 255 and be refused. The load succeeds
    // because a source count of 0 ends it first.
    put("L.QZ", headerImage(0, 0) + std::string(20, '\xFF'));
    auto lib = open("L.QZ");
    EXPECT_EQ(lib->loadIndex(), 1);
    EXPECT_EQ(lib->status, 0);
    EXPECT_TRUE(texts().empty());
}

TEST_F(LibraryFile, SavingWritesTheCollectionsOrderAndCutsTheFileAfterTheLastRecord) {
    put("A.SRC", "");
    put("B.SRC", "");
    std::string a = sourceImage(dos("A.SRC"), 1, 2, 3), b = sourceImage(dos("B.SRC"), 4, 5, 6);
    std::uint16_t ha = nameHash(dos("A.SRC").c_str()), hb = nameHash(dos("B.SRC").c_str());
    std::string r1 = recordImage(0, 10, ha, "one"), r2 = recordImage(1, 20, hb, "two"),
                r3 = recordImage(0, 30, ha, "three");
    put("L.QZ", headerImage(3, 2) + a + b + r1 + r2 + r3 + "junk!");  // 5 stray bytes load fine
    auto lib = open("L.QZ");
    ASSERT_EQ(lib->loadIndex(), 1);
    SourceEntry record;
    ASSERT_EQ(lib->readSource(1, record), 1);
    // Drops the links of source 1 but not its entry, so the table still has two sources. In the
    // saved file r3 stands where r2 began, and the old tail, "junk!" included, is cut off.
    lib->removeSourceLinks(1, record);
    EXPECT_EQ(lib->header.keywordCount, 2);
    lib.reset();
    EXPECT_EQ(bytes("L.QZ"), headerImage(2, 2) + a + b + r1 + r3);
}

TEST_F(LibraryFile, ChangesMarkTheFileDamagedUntilCloseWritesTheRealHeader) {
    put("A.SRC", "");
    std::string a = sourceImage(dos("A.SRC"), 1, 2, 3);
    std::string image = headerImage(0, 1) + a;
    put("L.QZ", image);
    auto lib = open("L.QZ");
    ASSERT_EQ(lib->loadIndex(), 1);
    SourceEntry record;
    ASSERT_EQ(lib->readSource(0, record), 1);
    record.fileTime = 99;
    ASSERT_EQ(lib->writeSource(0, record), 1);
    // Only the copy on disk carries the mark. The header in memory stays sound, because it is what
    // the close writes last.
    EXPECT_EQ(lib->header.damage, 0);
    std::string during = bytes("L.QZ");
    EXPECT_EQ(during.substr(74, 2), word(formatDamage));
    // A second run opening the file now (the first one cut short) sees a damaged library.
    {
        // A collection of its own keeps the second library's entries out of the fixture's.
        Collection other(freeKeywordItem, true);
        std::unique_ptr<Library> again(Library::open(sink, other, 0, dos("L.QZ").c_str(), nullptr));
        EXPECT_EQ(again->status, ErrBadMode);
    }
    lib.reset();
    EXPECT_EQ(bytes("L.QZ"), headerImage(0, 1) + sourceImage(dos("A.SRC"), 99, 2, 3));
}

TEST_F(LibraryFile, NothingIsWrittenIntoAFileThatIsNotALibrary) {
    std::string image = headerImage(0, 1, specImage(), 0, "XX") + sourceImage("C:\\A.SRC") + "tail";
    put("X.QZ", image);
    auto lib = open("X.QZ");
    ASSERT_EQ(lib->status, ErrBadParameter);
    // Clearing the status by hand shows that the refusals below rest on the file's identity and
    // not on a leftover error.
    lib->status = 0;
    SourceEntry record{};
    std::strcpy(record.fileName, "C:\\A.SRC");
    EXPECT_EQ(lib->writeSource(0, record), 0);
    EXPECT_EQ(lib->status, ErrBadParameter);
    EXPECT_EQ(takeLines(), reportLines(ErrBadParameter, dos("X.QZ")));
    lib->status = 0;
    EXPECT_EQ(lib->setSpecification(defaultSpecification), 0);
    EXPECT_EQ(lib->status, ErrBadParameter);
    EXPECT_EQ(takeLines(), reportLines(ErrBadParameter, dos("X.QZ")));
    lib->status = 0;
    // Marks the index as changed, so that saveIndex has something to write and must refuse it.
    lib->flags |= indexDirty;
    EXPECT_EQ(lib->saveIndex(), 0);
    EXPECT_EQ(takeLines(), reportLines(ErrBadParameter, dos("X.QZ")));
    // The close must not find a pending change, as this test compares the file afterwards.
    lib->flags = 0;
    EXPECT_EQ(lib->repairIfNeeded(), 0);  // nothing needed: counts fit
    lib.reset();
    EXPECT_EQ(bytes("X.QZ"), image);
}

TEST_F(LibraryFile, RepairRefusesAForeignFile) {
    // Three keywords without a source and a set damage word both call for a repair, but the wrong
    // magic must win: the file is reported and left as it is.
    std::string image = headerImage(3, 0, specImage(), 1, "XX");
    put("X.QZ", image);
    auto lib = open("X.QZ");
    lib->status = 0;
    EXPECT_EQ(lib->repairIfNeeded(), 0);
    EXPECT_EQ(lib->status, ErrBadParameter);
    EXPECT_EQ(takeLines(), reportLines(ErrBadParameter, dos("X.QZ")));
    lib.reset();
    EXPECT_EQ(bytes("X.QZ"), image);
}

TEST_F(LibraryFile, SetSpecificationWritesTheHeaderAtOnceAndKeepsLinks) {
    put("A.SRC", "");
    std::string a = sourceImage(dos("A.SRC"), 1, 2, 3);
    std::string r = recordImage(0, 5, nameHash(dos("A.SRC").c_str()), "kw");
    put("L.QZ", headerImage(1, 1) + a + r);
    auto lib = open("L.QZ");
    ASSERT_EQ(lib->loadIndex(), 1);
    Specification spec = makeSpec(";;");
    EXPECT_EQ(lib->setSpecification(spec), 1);
    // Read while the library is still open: the new header is already there without a damage mark,
    // unlike after writeSource, which leaves the mark until the close.
    EXPECT_EQ(bytes("L.QZ"), headerImage(1, 1, specImage(";;")) + a + r);
    EXPECT_EQ(texts(), std::vector<std::string>{"kw"});
}

TEST_F(LibraryFile, SourceTransfersCheckBoundsAndMarkFailures) {
    put("L.QZ", headerImage(0, 1) + sourceImage("C:\\ONE.SRC"));
    auto lib = open("L.QZ");
    SourceEntry record{};
    // sourceAt names the record passed in when the index is out of range, so the record needs a
    // name first.
    std::strcpy(record.fileName, "C:\\KEPT.SRC");
    EXPECT_EQ(lib->sourceAt(1, record), 0);
    EXPECT_EQ(lib->status, ErrOutOfRange);
    EXPECT_EQ(takeLines(), reportLines(ErrOutOfRange, "C:\\KEPT.SRC"));
    lib->status = 0;
    EXPECT_EQ(lib->sourceAt(0, record), 1);
    EXPECT_STREQ(record.fileName, "C:\\ONE.SRC");
    // readSource goes to the file without the check sourceAt makes: entry 3 would start at 90 + 3
    // * 88 = 354, beyond the 178 bytes there. That counts as damage and not as a wrong argument.
    EXPECT_EQ(lib->readSource(3, record), 0);
    EXPECT_EQ(lib->status, ErrBadFormat);
    EXPECT_EQ(takeLines(), reportLines(ErrBadFormat, dos("L.QZ")));
    EXPECT_TRUE(lib->header.damage & ioDamage);
    EXPECT_TRUE(lib->flags & headerDirty);
    lib->status = 0;
    lib.reset();
    // The damage word goes out with the header, so the next load repairs the library.
    EXPECT_EQ(bytes("L.QZ"), headerImage(0, 1, specImage(), ioDamage) + sourceImage("C:\\ONE.SRC"));
}

TEST_F(LibraryFile, AnUnchangedLibraryIsNotRewrittenAndForeignBytesAreCarried) {
    put("A.SRC", "");
    std::string a = sourceImage(dos("A.SRC"), 1, 2, 3);
    // Bytes behind the NUL mean nothing to the library, but they must travel through SourceEntry
    // unchanged.
    a[8 + dos("A.SRC").size() + 3] = 'p';  // padding after the name's NUL
    std::string head = headerImage(1, 1);
    head[4] = 0x05;       // version 1.05
    head[22] = 'm';       // BeginMark padding after its NUL
    head[80] = 'r';       // reserved
    std::string image = head + a + recordImage(0, 7, nameHash(dos("A.SRC").c_str()), "kw");
    put("L.QZ", image);
    {
        auto lib = open("L.QZ");
        // Loading alone marks nothing as changed, so this close must leave the file untouched.
        ASSERT_EQ(lib->loadIndex(), 1);
    }
    EXPECT_EQ(bytes("L.QZ"), image);
    keywords.clear();
    {
        auto lib = open("L.QZ");
        ASSERT_EQ(lib->loadIndex(), 1);
        SourceEntry record;
        ASSERT_EQ(lib->readSource(0, record), 1);
        ASSERT_EQ(lib->writeSource(0, record), 1);
        // The entry written back and the index marked as changed force a real rewrite, which must
        // give the same bytes, foreign ones included.
        lib->flags |= indexDirty;
    }
    EXPECT_EQ(bytes("L.QZ"), image);
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(LibraryOpen, AHeaderThatCannotBeWrittenOnCreationIsAnIoFailure) {
    // On Linux this device opens normally but fails each write for lack of space, which is the
    // failure wanted here. Systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
    std::unique_ptr<Library> lib(Library::open(sink, keywords, 0, "C:\\DEV\\FULL", &defaultSpecification));
    EXPECT_EQ(lib->status, ErrIo);
    EXPECT_EQ(takeLines(), reportLines(ErrIo, "C:\\DEV\\FULL"));
}

TEST_F(LibraryFile, ALibraryWhoseFileCannotBeReachedFailsItsSaveAndIsNeverRecreated) {
    put("A.SRC", "<!-- ~a~\n");
    put("L.QZ", headerImage(0, 0));
    auto lib = open("L.QZ");
    ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    takeLines();
    // The file manager closed the handle; meanwhile the file went away.
    suspend(lib->stream->file);
    std::filesystem::rename(host("L.QZ"), host("MOVED.QZ"));
    EXPECT_EQ(lib->saveIndex(), 0);
    EXPECT_EQ(lib->status, ErrIo);
    EXPECT_EQ(takeLines(), reportLines(ErrIo, dos("L.QZ")));
    EXPECT_TRUE(lib->header.damage & ioDamage);
    lib->status = 0;
    EXPECT_EQ(lib->loadIndex(), 0);  // damaged: neither saved nor loaded, silently
    EXPECT_EQ(lib->status, ErrBadMode);
    EXPECT_TRUE(takeLines().empty());
    // The close has unsaved links as well, and it must not bring the file back either.
    lib.reset();
    EXPECT_FALSE(exists("L.QZ"));
}

TEST_F(LibraryFile, DroppingKeywordsSavesThemAndLeavesTheOtherLibrariesInOrder) {
    put("A.SRC", "<!-- ~a1~\n<!-- ~a2~\n");
    put("B.SRC", "<!-- ~b1~\n<!-- ~b2~\n");
    auto one = open("ONE.QZ", &defaultSpecification, 0);
    auto two = open("TWO.QZ", &defaultSpecification, 1);
    ASSERT_EQ(updateSource(*one, dos("A.SRC").c_str()), 1);
    ASSERT_EQ(updateSource(*two, dos("B.SRC").c_str()), 1);
    // The shared collection now reads a1, a2, b1, b2, x, so library 0 has entries on both sides of
    // library 1 and dropping them cannot be a cut of one range.
    ASSERT_EQ(one->addLink(SourceEntry{}, 0, "x", 1, 0), 1);  // after b2, at the cursor
    // The entries are written before they leave the collection, which is why the index is no
    // longer marked as changed.
    one->dropKeywords();
    EXPECT_EQ(texts(0), std::vector<std::string>{});
    EXPECT_EQ(texts(1), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(keywords.count(), 2);
    EXPECT_EQ(one->flags & indexDirty, 0);
    std::uint16_t h = nameHash(dos("A.SRC").c_str());
    // The first line of A.SRC has ten bytes, hence position 10 for a2. The link added by hand came
    // with an empty source entry, whose name hashes to 0.
    EXPECT_EQ(bytes("ONE.QZ").substr(90 + 88), recordImage(0, 0, h, "a1") + recordImage(0, 10, h, "a2") +
                                                    recordImage(0, 0, 0, "x"));
}

TEST_F(LibraryFile, ALibraryCutAtAnyByteIsRepairedToItsSourcesNextTime) {
    put("A.SRC", "<!-- ~one~ ~two~\n<!-- ~three~\n");
    std::string sound;
    {
        auto lib = open("SOUND.QZ", &defaultSpecification);
        ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
        lib.reset();
        keywords.clear();
        sound = bytes("SOUND.QZ");
    }
    for (std::size_t cut = 0; cut < sound.size(); ++cut) {
        SCOPED_TRACE(cut);
        put("L.QZ", sound.substr(0, cut));
        // A cut inside the records leaves a plausible header: the first run fails in loadIndex and
        // marks the file, and only the second run sees the mark and repairs.
        for (int run = 0; run < 2; ++run) {
            auto lib = open("L.QZ");
            // Without a whole header nothing can be recovered, so one run is enough.
            if (cut < 90) {
                EXPECT_EQ(lib->status, ErrBadFormat);
                break;
            }
            lib->status = 0;
            // Repair leaves the sources without keywords, so they are read again from the source
            // files; an intact library just loads its index.
            int loaded = lib->repairIfNeeded() ? refreshAll(*lib) : lib->loadIndex();
            if (run == 1) {
                // A cut inside the one source entry loses it; any other cut costs nothing.
                EXPECT_EQ(loaded, 1);
                // Below 178 bytes the entry is incomplete and the library comes out empty. From
                // there on, all three keywords return, from the records or from A.SRC.
                EXPECT_EQ(texts().size(), cut < 90 + 88 ? 0u : 3u);
            }
            lib->status = 0;
            lib.reset();
            keywords.clear();
        }
        // The reports of the failed first run are expected and must not pile up.
        takeLines();
    }
}

TEST_F(LibraryFile, RepairKeepsEachSourceOnceAsItsFirstPiece) {
    // A delete cut short leaves the moved entry in its new slot and in its old one.
    put("A.SRC", "a");
    put("B.SRC", "b");
    const std::string a = sourceImage(dos("A.SRC"), 1, 2, 3);
    const std::string b = sourceImage(dos("B.SRC"), 4, 5, 6);
    std::string lower = dos("B.SRC");
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string bLower = sourceImage(lower, 7, 8, 9);
    // The header claims three entries but four follow, and all are looked at. The name in lower
    // case counts as the same source, so both later copies of B.SRC go and the first keeps its
    // time and size.
    put("L.QZ", headerImage(0, 3, specImage(), formatDamage) + b + a + bLower + b);
    auto lib = open("L.QZ");
    lib->status = 0;
    EXPECT_EQ(lib->repairIfNeeded(), 1);
    EXPECT_EQ(lib->header.sourceCount, 2);
    lib.reset();
    EXPECT_EQ(bytes("L.QZ"), headerImage(0, 2) + b + a);
}

// The file manager closed the library's handle; meanwhile the name was given to another file.
TEST_F(LibraryFile, AReplacedFileIsNeverWrittenAndTheLibraryIsReportedChanged) {
    put("A.SRC", "; <!-- ~ka~\r\n; a\r\n; <!-- #ka#\r\n");
    auto lib = open("L.QZ", &defaultSpecification);
    ASSERT_EQ(lib->status, 0);
    suspend(lib->stream->file);
    put("NOTES", "the user's own text");
    // The name now leads to another file, so finding a file under it is not enough to write there.
    std::filesystem::rename(host("NOTES"), host("L.QZ"));
    takeLines();
    // The update fails, since the change cannot be brought to the library's own file.
    EXPECT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 0);
    lib->status = 0;
    EXPECT_TRUE(lib->changedElsewhere());
    const auto lines = takeLines();
    // The sink holds CP866 bytes, so the expected text is converted before the comparison.
    EXPECT_NE(std::find(lines.begin(), lines.end(), dos("L.QZ") + cp866::fromUtf8(" изменён другой программой")),
              lines.end());
    lib.reset();
    EXPECT_EQ(bytes("L.QZ"), "the user's own text");
}

// A long-running process changes only memory until close, then writes the same file a
// builder run would have written.
TEST_F(LibraryFile, AWriteBackAtCloseGivesTheBytesOfADirectSave) {
    put("A.SRC", "; <!-- ~ka~ ~kb~\r\n; a\r\n; <!-- #ka#\r\n");
    put("B.SRC", "; <!-- ~kc~\r\n; c\r\n; <!-- #kc#\r\n");
    std::string direct;
    // The direct run comes first, because its bytes are the measure for the deferred one.
    for (bool deferred : {false, true}) {
        put("L.QZ", headerImage(0, 0));
        deferWriteBack(deferred);
        auto lib = open("L.QZ");
        ASSERT_EQ(lib->loadIndex(), 1);
        ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
        ASSERT_EQ(updateSource(*lib, dos("B.SRC").c_str()), 1);
        // Deleting the first source leaves B.SRC as the only entry, so the test also covers a
        // table that shrinks and links that must follow their source.
        ASSERT_EQ(deleteSource(*lib, dos("A.SRC").c_str()), 1);
        if (deferred) {
            // Not even the damage mark is on disk: in this mode a cut before the close loses the
            // changes but leaves the old library sound.
            EXPECT_EQ(bytes("L.QZ"), headerImage(0, 0));  // nothing written yet
        }
        lib.reset();
        deferWriteBack(false);
        keywords.clear();
        if (!deferred) {
            direct = bytes("L.QZ");
        } else {
            EXPECT_EQ(bytes("L.QZ"), direct);
        }
    }
    // The header, one source entry, and the record of "kc" with nine fixed bytes and two of text.
    EXPECT_EQ(direct.size(), 90u + 88u + 11u);
}

TEST_F(LibraryFile, AWriteBackSkipsAFileChangedSinceItWasReadAndSaysSo) {
    put("A.SRC", "; <!-- ~ka~\r\n; a\r\n; <!-- #ka#\r\n");
    put("L.QZ", headerImage(0, 0));
    deferWriteBack(true);
    auto lib = open("L.QZ");
    ASSERT_EQ(lib->loadIndex(), 1);
    ASSERT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    // Another process wrote the library meanwhile.
    const std::string newer = headerImage(0, 1, specImage("<!--", '~', '#', "newer")) + sourceImage(dos("B.SRC"));
    // The rewrite happens between the load and the write-back, the span in which this mode has
    // changes in memory only.
    put("L.QZ", newer);
    takeLines();
    // The close is where the write-back falls due. It finds another state than the one it read,
    // keeps that state and gives up its own changes.
    lib.reset();
    deferWriteBack(false);
    EXPECT_EQ(bytes("L.QZ"), newer);
    // The line says that the changes were not written, which is the only sign of the loss, since
    // the library object is already gone.
    EXPECT_EQ(takeLines(), std::vector<std::string>{dos("L.QZ") + cp866::fromUtf8(" изменён другой программой; изменения не записаны")});
}
