// Link maintenance: finding, updating, removing and refreshing sources, change detection, merging.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/collection.h"
#include "engine/library.h"
#include "engine/links.h"
#include "platform/files/dosfs.h"
#include "tests/engine/library_support.h"

using namespace libtest;
namespace fs = std::filesystem;

namespace {

// Checks that a library's source table and its keyword records stay in step while sources are
// added, removed, refreshed and merged. The fixture builds source files and library images byte by
// byte, runs the engine calls on them, and then compares three things: the counts and entries in
// memory, the report lines, and the file left on disk. Keywords of the open libraries sit in one
// shared collection, so a test that opens a library again must empty it first. Errors stay in the
// library's status until the test sets it back to 0, and takeLines is called after an expected
// failure so that later checks see new lines alone.
class Links : public LibraryTest {
protected:
    // The source entry a scan of leaf writes: the file's time, date and size.
    std::string scanned(const std::string& leaf) {
        // The stamp is read from the file as it is now, so call this after the last put or time
        // change of leaf; an earlier result would describe the old contents.
        FindData data;
        EXPECT_TRUE(dosFindFirst(dos(leaf).c_str(), AttrAll, data));
        return sourceImage(dos(leaf), data.time, data.date, data.size);
    }
    // A keyword record carries its source's table index and also this hash of the full DOS path.
    // When a source moves to another slot the index changes and the hash does not.
    std::uint16_t hashOf(const std::string& leaf) { return nameHash(dos(leaf).c_str()); }

    // A library holding A, B and C, one keyword each (a, b, c).
    std::unique_ptr<Library> threeSources() {
        // The sources get indexes 0, 1 and 2 in the order they are added. A position is the byte
        // offset of the declaring line: b stands at 2, after the x and its newline, while a and c
        // stand at 0. Tests below rely on these numbers.
        put("A.SRC", "<!-- ~a~\n");
        put("B.SRC", "x\n<!-- ~b~\n");
        put("C.SRC", "<!-- ~c~\n");
        auto lib = open("L.QZ", &defaultSpecification);
        for (const char* s : {"A.SRC", "B.SRC", "C.SRC"}) EXPECT_EQ(updateSource(*lib, dos(s).c_str()), 1);
        return lib;
    }
};

}  // namespace

TEST(SameFileName, IgnoresOnlyLatinCase) {
    EXPECT_TRUE(sameFileName("C:\\SRC\\A.ASM", "c:\\src\\a.asm"));
    EXPECT_FALSE(sameFileName("C:\\SRC\\A.ASM", "C:\\SRC\\A.AS"));
    EXPECT_FALSE(sameFileName("\x80", "\xA0"));  // Cyrillic case counts
}

TEST_F(Links, FindingASourceComparesAsSameFileNameDoesOverTheTable) {
    // The list mixes near misses on purpose: a case variant of entry 0 at index 2, a name that is
    // a prefix of another, a wildcard, an empty name and a Cyrillic letter. C:\S\A1.ASM must give
    // 0 and not 2, because the first match wins.
    const std::vector<std::string> listed = {"C:\\S\\A1.ASM", "C:\\S\\A2.ASM", "C:\\S\\a1.asm", "C:\\S\\A1.AS",
                                             "C:\\S\\*.ASM",  "",               "C:\\S\\\x80.ASM", "C:\\T\\A2.ASM"};
    std::string image = headerImage(0, static_cast<std::uint16_t>(listed.size()));
    for (const auto& name : listed) image += sourceImage(name, 1, 2, 3);
    put("T.QZ", image);
    auto lib = open("T.QZ");
    const std::vector<std::string> probes = {"C:\\S\\A1.ASM", "c:\\s\\a2.ASM", "C:\\S\\A1.AS", "C:\\S\\A1.ASMX",
                                             "C:\\S\\*.ASM", "C:\\S\\\xA0.ASM", "C:\\S\\\x80.ASM", "C:\\T\\a2.asm",
                                             "C:\\S\\A3.ASM", std::string(85, 'A')};
    for (const auto& probe : probes) {
        int expected = -1;
        // The expected index comes from a plain walk with sameFileName. Empty names and names with
        // an asterisk are left out, so the probe C:\S\*.ASM must give -1 although entry 4 is
        // spelled the same.
        for (std::size_t i = 0; i < listed.size() && expected < 0; ++i)
            if (!listed[i].empty() && listed[i].find('*') == std::string::npos && sameFileName(listed[i].c_str(), probe.c_str()))
                expected = static_cast<int>(i);
        SourceEntry record;
        EXPECT_EQ(findSource(*lib, probe.c_str(), record), expected) << probe;
        // The entry found, or the last one read.
        EXPECT_EQ(std::string(record.fileName), listed[expected < 0 ? listed.size() - 1 : expected]) << probe;
    }
    // A source that is not in the table is an ordinary answer of -1, not an error, so no line may
    // be reported.
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(Links, AKnownSourceThatDeclaresNothingLeavesAndTheLastTakesItsSlot) {
    auto lib = threeSources();
    // A.SRC leaves slot 0 and C.SRC, the last at 2, moves into it. The records of c must be
    // renumbered from 2 to 0 with it, or they would point past the two entries left; b keeps index
    // 1.
    put("A.SRC", "no declarations\n");
    EXPECT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    EXPECT_EQ(lib->header.sourceCount, 2);
    EXPECT_EQ(lib->header.keywordCount, 2);
    EXPECT_EQ(entry("c")->sourceIndex, 0);
    EXPECT_EQ(entry("b")->sourceIndex, 1);
    SourceEntry record;
    EXPECT_EQ(findSource(*lib, dos("C.SRC").c_str(), record), 0);
    EXPECT_EQ(findSource(*lib, dos("A.SRC").c_str(), record), -1);
    // The library is closed before its file is read. In the file the sources stand in slot order,
    // C then B, but the records stand in keyword order, b then c.
    lib.reset();
    EXPECT_EQ(bytes("L.QZ"), headerImage(2, 2) + scanned("C.SRC") + scanned("B.SRC") +
                                 recordImage(1, 2, hashOf("B.SRC"), "b") + recordImage(0, 0, hashOf("C.SRC"), "c"));
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(Links, DeletingTheLastSourceMovesNothingAndAnUnknownOneIsReported) {
    auto lib = threeSources();
    EXPECT_EQ(deleteSource(*lib, dos("c.src").c_str()), 1);  // Latin case ignored
    EXPECT_EQ(lib->header.sourceCount, 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b"}));
    // Unlike findSource, deleteSource treats an unknown name as an error: it returns 0, sets the
    // status and reports the library's name, not the source's.
    EXPECT_EQ(deleteSource(*lib, dos("NONE.SRC").c_str()), 0);
    EXPECT_EQ(lib->status, ErrNotFound);
    EXPECT_EQ(takeLines(), reportLines(ErrNotFound, dos("L.QZ")));
    lib->status = 0;
    lib.reset();
    EXPECT_EQ(bytes("L.QZ"), headerImage(2, 2) + scanned("A.SRC") + scanned("B.SRC") +
                                 recordImage(0, 0, hashOf("A.SRC"), "a") + recordImage(1, 2, hashOf("B.SRC"), "b"));
}

// Removing slot 1 brings C.SRC from slot 2 into it, so the refresh has to look at slot 1 again
// before going on. If it stepped straight to 2, the change in C.SRC would be missed and the old
// keyword c would remain instead of c2.
TEST_F(Links, RefreshAllRemovesAGoneSourceAndScansTheOneThatTakesItsSlot) {
    struct Case {
        const char* name;
        bool removeFile;
    } cases[] = {{"second file vanished", true}, {"second file declares nothing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lib = threeSources();
        put("C.SRC", "\n\n<!-- ~c2~\n");  // the last source changed too
        if (c.removeFile) fs::remove(host("B.SRC"));
        else put("B.SRC", "nothing\n");
        EXPECT_EQ(refreshAll(*lib), 1);
        EXPECT_EQ(lib->header.sourceCount, 2);
        EXPECT_EQ(texts(), (std::vector<std::string>{"a", "c2"}));
        EXPECT_EQ(entry("c2")->sourceIndex, 1);
        EXPECT_EQ(entry("c2")->position, 2);
        lib.reset();
        EXPECT_EQ(bytes("L.QZ"), headerImage(2, 2) + scanned("A.SRC") + scanned("C.SRC") +
                                     recordImage(0, 0, hashOf("A.SRC"), "a") +
                                     recordImage(1, 2, hashOf("C.SRC"), "c2"));
        // The next case builds the same three sources again, so the shared keywords and the
        // library file of this one must go first.
        keywords.clear();
        fs::remove(host("L.QZ"));
        EXPECT_TRUE(takeLines().empty());
    }
}

TEST_F(Links, RefreshAllGoesOnPastASourceWhoseScanFailed) {
    auto lib = threeSources();
    // Declaring b twice in one source makes its scan fail. The failure is reported with the
    // keyword as its text, but refreshAll still returns 1 with status 0, and one b remains, so the
    // count stays at 3.
    put("B.SRC", "<!-- ~b~ ~b~\n");
    EXPECT_EQ(refreshAll(*lib), 1);
    EXPECT_EQ(lib->status, 0);
    EXPECT_EQ(takeLines(), reportLines(ErrDuplicate, "b"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(lib->header.keywordCount, 3);
    SourceEntry record;
    EXPECT_EQ(sourceChanged(*lib, 2, record), 0);  // the last source got its new time too
}

TEST_F(Links, SourceChangedComparesTimeDateAndSize) {
    auto lib = threeSources();
    SourceEntry record;
    EXPECT_EQ(sourceChanged(*lib, 1, record), 0);
    EXPECT_STREQ(record.fileName, dos("B.SRC").c_str());
    auto when = fs::last_write_time(host("B.SRC"));
    // Thirty hours is more than a day, so the stored date can no longer match. Putting the old
    // time back gives 0 again, which shows that the check compares without updating the entry.
    fs::last_write_time(host("B.SRC"), when - std::chrono::hours(30));  // same size, other date
    EXPECT_EQ(sourceChanged(*lib, 1, record), 1);
    fs::last_write_time(host("B.SRC"), when);
    EXPECT_EQ(sourceChanged(*lib, 1, record), 0);
    // The extra newline makes the file 10 bytes instead of 9. Rewriting it also moved its time, so
    // the next line gives it the time of A.SRC, written during the same setup.
    put("C.SRC", "<!-- ~c~\n\n");
    fs::last_write_time(host("C.SRC"), fs::last_write_time(host("A.SRC")));
    EXPECT_EQ(sourceChanged(*lib, 2, record), 1);  // size alone
    // A file that is gone counts as changed, which is how a refresh comes to handle it.
    fs::remove(host("A.SRC"));
    EXPECT_EQ(sourceChanged(*lib, 0, record), 1);
}

TEST_F(Links, MergingAppendsTheSourcesTheTargetLacksUnchanged) {
    put("A.SRC", "<!-- ~a~\n");
    put("B.SRC", "<!-- ~b~\n");
    // The other library lists a (in another Latin case) and b; other comment, same marks.
    std::string b = sourceImage(dos("B.SRC"), 0x1234, 0x5678, 77);
    b[87] = 'j';  // bytes after the name's NUL travel with the entry
    // The last five characters are the leaf name, so only its case differs from the entry the
    // target already has. The merge must see the same file and skip it.
    std::string lowerA = dos("A.SRC");
    lowerA.replace(lowerA.size() - 5, 5, "a.src");
    put("O.QZ", headerImage(0, 2, specImage("<!--", '~', '#', "other")) + sourceImage(lowerA, 1, 2, 3) + b);
    auto target = open("T.QZ", &defaultSpecification, 0);
    ASSERT_EQ(updateSource(*target, dos("A.SRC").c_str()), 1);
    auto other = open("O.QZ", nullptr, 1);
    ASSERT_EQ(other->status, 0);
    EXPECT_EQ(mergeFrom(*target, *other), 1);
    EXPECT_EQ(target->header.sourceCount, 2);
    EXPECT_TRUE(takeLines().empty());
    target.reset();
    std::string file = bytes("T.QZ");
    // Offset 8 holds the source count and offset 74 the damage word. The header takes 90 bytes and
    // an entry 88, so the second entry starts at 178. It must equal b byte for byte, with its
    // invented time, date and size, since merging copies the entry and does not stamp it from the
    // real B.SRC.
    EXPECT_EQ(file.substr(8, 2), word(2));
    EXPECT_EQ(file.substr(74, 2), word(0));
    EXPECT_EQ(file.substr(90 + 88, 88), b);
}

TEST_F(Links, MergingRefusesOtherMarksTheSameFileAndAFullTable) {
    auto target = open("T.QZ", &defaultSpecification, 0);
    std::string padded = specImage();
    padded[15] = 'p';  // the whole BeginMark field counts, bytes after its NUL included
    // Each of the four specifications differs from the target's in one place: the second mark
    // character, the begin mark, the first mark character, or a byte behind the begin mark's NUL.
    // The status is set on the target, while the report names the library being merged in.
    for (const std::string& spec : {specImage("<!--", '~', '@'), specImage("<!-", '~', '#'),
                                    specImage("<!--", '^', '#'), padded}) {
        put("M.QZ", headerImage(0, 0, spec));
        std::unique_ptr<Library> marks(Library::open(sink, keywords, 1, dos("M.QZ").c_str(), nullptr));
        EXPECT_EQ(mergeFrom(*target, *marks), 0);
        EXPECT_EQ(target->status, ErrBadParameter);
        EXPECT_EQ(takeLines(), reportLines(ErrBadParameter, dos("M.QZ")));
        target->status = 0;
    }

    // The target's own file is opened a second time under another number. Merging a library into
    // itself is refused as a duplicate, with the target's status set.
    std::unique_ptr<Library> same(Library::open(sink, keywords, 2, dos("T.QZ").c_str(), nullptr));
    EXPECT_EQ(mergeFrom(*target, *same), 0);
    EXPECT_EQ(target->status, ErrDuplicate);
    EXPECT_EQ(takeLines(), reportLines(ErrDuplicate, dos("T.QZ")));
    target->status = 0;
    same.reset();
    target.reset();

    // With 744 entries the table is full. Of the three offered sources, C:\S1 is already listed
    // and needs no room, so just the other two land in refusedForRoom, and only the first of them
    // is reported.
    std::string full = headerImage(0, 744);
    for (int i = 0; i < 744; ++i) full += sourceImage("C:\\S" + std::to_string(i));
    put("F.QZ", full);
    // The first source that finds no room is reported; it and every later one are counted.
    put("N.QZ", headerImage(0, 3) + sourceImage("C:\\NEW.SRC") + sourceImage("C:\\S1") + sourceImage("C:\\TWO.SRC"));
    auto f = open("F.QZ", nullptr, 3);
    auto n = open("N.QZ", nullptr, 4);
    EXPECT_EQ(mergeFrom(*f, *n), 0);
    EXPECT_EQ(f->status, ErrOutOfRange);
    EXPECT_EQ(takeLines(), reportLines(ErrOutOfRange, "C:\\NEW.SRC"));
    EXPECT_EQ(f->refusedForRoom, (std::vector<std::string>{"C:\\NEW.SRC", "C:\\TWO.SRC"}));
    EXPECT_EQ(f->header.sourceCount, 744);
}

TEST_F(Links, AListLibraryThatNeededARepairIsMergedAndRescanned) {
    put("B.SRC", "<!-- ~b~\n");
    // The header claims five keywords and carries the damage flag, and junk stands where records
    // should be. Opening sets ErrBadMode, which is cleared below so that the merge can go ahead.
    put("O.QZ", headerImage(5, 1, specImage(), formatDamage) + sourceImage(dos("B.SRC"), 1, 1, 1) + "junk");
    auto target = open("T.QZ", &defaultSpecification, 0);
    auto other = open("O.QZ", nullptr, 1);
    EXPECT_EQ(other->status, ErrBadMode);
    other->status = 0;
    EXPECT_EQ(mergeFrom(*target, *other), 1);
    EXPECT_EQ(target->header.sourceCount, 1);
    // The keywords under number 1 belong to the merged library, not the target. Its sources were
    // scanned again, so the count falls from 5 to 1, and the closed file has a sound header, the
    // real stamp of B.SRC and no junk.
    EXPECT_EQ(texts(1), std::vector<std::string>{"b"});
    EXPECT_EQ(other->header.keywordCount, 1);
    other.reset();
    EXPECT_EQ(bytes("O.QZ"), headerImage(1, 1) + scanned("B.SRC") + recordImage(0, 0, hashOf("B.SRC"), "b"));
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(Links, AKnownSourceThatCannotBeOpenedLeavesTheLibrary) {
    auto lib = threeSources();
    // A missing file is treated like one that declares nothing: the update succeeds without a
    // report, the source goes, and C.SRC moves from slot 2 to 0.
    fs::remove(host("A.SRC"));
    EXPECT_EQ(updateSource(*lib, dos("A.SRC").c_str()), 1);
    EXPECT_EQ(lib->header.sourceCount, 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(entry("c")->sourceIndex, 0);
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(Links, AnUnreadableSourceTableFailsFindAndMerge) {
    put("A.SRC", "");
    // Only one entry follows a count of 2. The probe does not match the first, so the search has
    // to read the second and fails there. The result is -1 as for a plain miss, and only the
    // status and the report tell them apart.
    std::string image = headerImage(0, 2) + sourceImage(dos("A.SRC"));  // the count says 2
    put("T.QZ", image);
    put("O.QZ", headerImage(0, 1) + sourceImage(dos("N.SRC")));
    auto target = open("T.QZ", nullptr, 0);
    SourceEntry record;
    EXPECT_EQ(findSource(*target, dos("NONE").c_str(), record), -1);
    EXPECT_EQ(target->status, ErrBadFormat);
    EXPECT_EQ(takeLines(), reportLines(ErrBadFormat, dos("T.QZ")));
    target->status = 0;
    auto other = open("O.QZ", nullptr, 1);
    EXPECT_EQ(mergeFrom(*target, *other), 0);
    EXPECT_EQ(target->status, ErrIo);
    // The merge reports twice, first the unreadable table and then ErrIo with A.SRC, the one entry
    // that could be read. The status keeps the later error.
    std::vector<std::string> expected = reportLines(ErrBadFormat, dos("T.QZ"));
    for (auto& l : reportLines(ErrIo, dos("A.SRC"))) expected.push_back(l);
    EXPECT_EQ(takeLines(), expected);
}

TEST_F(Links, ADeleteOverAnUnreadableTableFindsNothing) {
    put("A.SRC", "");
    put("T.QZ", headerImage(0, 2) + sourceImage(dos("A.SRC")));  // the count says 2
    auto lib = open("T.QZ");
    // The failed search is reported first, and then deleteSource adds its own ErrNotFound, which
    // replaces ErrBadFormat in the status.
    EXPECT_EQ(deleteSource(*lib, dos("B.SRC").c_str()), 0);
    EXPECT_EQ(lib->status, ErrNotFound);
    std::vector<std::string> expected = reportLines(ErrBadFormat, dos("T.QZ"));
    for (auto& l : reportLines(ErrNotFound, dos("T.QZ"))) expected.push_back(l);
    EXPECT_EQ(takeLines(), expected);
}

TEST_F(Links, OutOfRangeIndexesFailWithoutTouchingTheTable) {
    auto lib = threeSources();
    SourceEntry record;
    // The buffer is filled with a visible byte so that anything left over from before the call
    // would show. Index 3 is the first one past the three sources.
    std::memset(&record, 'g', sizeof record);
    // An entry that cannot be read counts as changed, with nothing left of the old buffer.
    EXPECT_EQ(sourceChanged(*lib, 3, record), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&record), sizeof record), std::string(sizeof record, '\0'));
    EXPECT_EQ(takeLines(), reportLines(ErrBadFormat, dos("L.QZ")));
    lib->status = 0;
    // The same index gives a different error here: removeSource answers ErrOutOfRange, where
    // sourceChanged reported ErrBadFormat. The count must still be 3.
    EXPECT_EQ(lib->removeSource(3, record), 0);
    EXPECT_EQ(lib->status, ErrOutOfRange);
    EXPECT_EQ(takeLines(), reportLines(ErrOutOfRange, dos("L.QZ")));
    EXPECT_EQ(lib->header.sourceCount, 3);
}

TEST_F(Links, RefreshingUpdatingDeletingOrMergingInAFileThatIsNotALibraryChangesNothing) {
    put("A.SRC", "<!-- ~a~\n");
    // The XX takes the place of the normal signature, while the rest of the image is well formed,
    // so the signature alone must cause the refusals.
    std::string image = headerImage(0, 1, specImage(), 0, "XX") + sourceImage(dos("A.SRC"));
    put("X.QZ", image);
    put("O.QZ", headerImage(0, 1) + sourceImage(dos("A.SRC")));
    auto x = open("X.QZ", nullptr, 0);
    auto other = open("O.QZ", nullptr, 1);
    // The status is cleared before each call, so the ErrBadParameter seen afterwards comes from
    // that call and not from opening the file or from the step before.
    x->status = 0;
    EXPECT_EQ(refreshAll(*x), 0);
    EXPECT_EQ(x->status, ErrBadParameter);
    EXPECT_EQ(takeLines(), reportLines(ErrBadParameter, dos("X.QZ")));
    x->status = 0;
    EXPECT_EQ(mergeFrom(*x, *other), 0);
    EXPECT_EQ(x->status, ErrBadParameter);
    EXPECT_EQ(takeLines(), reportLines(ErrBadParameter, dos("X.QZ")));
    for (int (*step)(Library&, const char*) : {&updateSource, &deleteSource}) {
        x->status = 0;
        EXPECT_EQ(step(*x, dos("A.SRC").c_str()), 0);
        EXPECT_EQ(x->status, ErrBadParameter);
        EXPECT_EQ(takeLines(), reportLines(ErrBadParameter, dos("X.QZ")));
    }
    EXPECT_TRUE(texts(0).empty());
    EXPECT_EQ(x->header.keywordCount, 0);
    x.reset();
    // Closing must not write either: the file keeps its foreign signature and every other byte,
    // and no keyword of A.SRC was added.
    EXPECT_EQ(bytes("X.QZ"), image);
}
