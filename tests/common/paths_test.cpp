// Path and text helpers, directories and full-path resolution on a real temporary tree.
#include "common/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/files/dosfs.h"
#include "support/tempdir_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST(TextHelpers, SkipStripBaseCopyAppendReplace) {
    EXPECT_STREQ(skipBlanks(" \t x y"), "x y");
    EXPECT_STREQ(skipBlanks(""), "");

    struct Strip {
        // Only a dot at the very end is removed: "A.B." becomes "A.B" and keeps the inner one. The
        // empty string has no last character to look at and must stay empty.
        const char* in;
        const char* out;
    } strips[] = {{"A.B", "A.B"}, {"A", "A"}, {"A.", "A"}, {"", ""}, {"A.B.", "A.B"}};
    for (const Strip& s : strips) {
        char buffer[16];
        std::strcpy(buffer, s.in);
        stripTrailingDot(buffer);
        EXPECT_STREQ(buffer, s.out) << s.in;
    }

    // Both kinds of slash separate names, and a path that ends in one has an empty base name.
    EXPECT_STREQ(baseName("C:\\X\\Y.QZ"), "Y.QZ");
    EXPECT_STREQ(baseName("Y.QZ"), "Y.QZ");
    EXPECT_STREQ(baseName("src/io.asm"), "io.asm");
    EXPECT_STREQ(baseName("C:\\X\\"), "");

    char dest[8];
    std::memset(dest, 'Z', sizeof dest);
    // The limit counts characters without the NUL: a limit of 3 writes dest[0] to dest[3] and
    // leaves dest[4] alone.
    EXPECT_STREQ(copyBounded(dest, "ABCDE", 3), "ABC");
    EXPECT_EQ(dest[3], '\0');
    EXPECT_EQ(dest[4], 'Z');
    EXPECT_STREQ(copyBounded(dest, "AB", 5), "AB");
    // dest[5] still held 'Z' after the first copy, so this zero was written although "AB" ends at
    // dest[2]. The destination must have limit + 1 bytes even for a short text.
    EXPECT_EQ(dest[5], '\0');

    // The array has spare room because appendChar writes the character and a new NUL in place.
    char text[8] = "AB";
    EXPECT_STREQ(appendChar(text, 'C'), "ABC");

    char* slot = nullptr;
    char* first = replaceText(&slot, "one");
    // The new text is both returned and left in the slot, so the two pointers are one string and
    // must not be freed twice.
    EXPECT_EQ(first, slot);
    EXPECT_STREQ(slot, "one");
    char* second = replaceText(&slot, "two");
    EXPECT_EQ(second, slot);
    EXPECT_STREQ(slot, "two");
    // Without a slot nothing else holds the copy: the caller owns it and frees it with delete[].
    char* loose = replaceText(nullptr, "free");
    EXPECT_STREQ(loose, "free");
    delete[] loose;
    assignText(&slot, "three");
    EXPECT_STREQ(slot, "three");
    // A null text makes the slot null, not an empty string.
    assignText(&slot, nullptr);
    EXPECT_EQ(slot, nullptr);
}

class PathsTest : public vxtest::InTempDir {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp returns only from that function. This check stops
        // here as well, before directories are made under a root that was not set up.
        ASSERT_NO_FATAL_FAILURE(InTempDir::SetUp());
        fs::create_directories(root + "/work/sub");
        fs::create_directories(root + "/lib");
        fs::create_directories(root + "/bin");
        // x.qz exists in several directories, so only the full path shows which one was found.
        // only.qz exists in bin alone, out of reach from work except through PATH.
        touch("x.qz");
        touch("work/sub/x.qz");
        touch("lib/x.qz");
        touch("bin/only.qz");
        // Relative names in the tests start from work, unless a test moves elsewhere.
        fs::current_path(root + "/work");
    }
    void touch(const std::string& rel) { put(rel, "x"); }
    // Only root is converted. rel must already be in the form the result should have, with
    // backslashes and its final case.
    std::string dos(const std::string& rel) { return dosFormOf(root) + "\\" + rel; }
    vxtest::SavedVariable savedPath{"PATH"};
};

// Names shown in host form where the program asks for it; under the tests' C.UTF-8 the
// texts are the system's own, so the viewer's form keeps DOS names.
TEST_F(PathsTest, ShownNamesTakeTheHostFormWhereAsked) {
    put("MixedCase.asm", "");
    const std::string dos = dosFormOf(root);
    struct Case {
        NameForm form;
        std::string name, shown;
    };
    // The MIXEDCASE rows ask for one file in three forms. Only NameForm::host looks up the
    // spelling on disk; for a file not there it takes the directory as it is and the last name in
    // lower case.
    const Case cases[] = {
        {NameForm::host, dos + "\\MIXEDCASE.ASM", root + "/MixedCase.asm"},
        {NameForm::host, dos + "\\NOTHERE.ASM", root + "/nothere.asm"},  // as it would be created
        {NameForm::host, dos, root},
        {NameForm::host, "D:\\X.ASM", "D:\\X.ASM"},                       // no such drive: as it is
        {NameForm::host, dos + "\\NO\\DIR.ASM", dos + "\\NO\\DIR.ASM"},   // no such directory
        {NameForm::host, "", ""},
        {NameForm::dos, dos + "\\MIXEDCASE.ASM", dos + "\\MIXEDCASE.ASM"},
        {NameForm::hostWhereEnglish, dos + "\\MIXEDCASE.ASM", dos + "\\MIXEDCASE.ASM"},
    };
    for (const Case& c : cases) EXPECT_EQ(shownName(c.name.c_str(), c.form), c.shown) << c.name;
}

TEST_F(PathsTest, FileExistsCountsDirectories) {
    EXPECT_TRUE(fileExists("SUB\\X.QZ"));
    EXPECT_TRUE(fileExists("SUB"));
    EXPECT_TRUE(fileExists("../lib"));
    EXPECT_FALSE(fileExists("NONE.QZ"));
    EXPECT_FALSE(fileExists("D:\\X.QZ"));
}

TEST_F(PathsTest, CurrentAndChangeDirectory) {
    const std::string work = dos("WORK");
    char buffer[256];
    // The result is the length without the NUL.
    EXPECT_EQ(currentDirectory(buffer, sizeof buffer), static_cast<int>(work.size()));
    EXPECT_EQ(buffer, work);
    EXPECT_EQ(currentDirectory(), work);
    // Exactly fitting, and one byte short: refused, never written past.
    char exact[256];
    std::memset(exact, 'Q', sizeof exact);
    // The size includes the NUL, so length + 1 is the smallest buffer that is accepted.
    EXPECT_EQ(currentDirectory(exact, work.size() + 1), static_cast<int>(work.size()));
    EXPECT_EQ(exact, work);
    std::memset(exact, 'Q', sizeof exact);
    // One byte less gives 0 and an empty string, not a shortened path. The byte just past the
    // stated size keeps its 'Q'.
    EXPECT_EQ(currentDirectory(exact, work.size()), 0);
    EXPECT_EQ(exact[0], '\0');
    EXPECT_EQ(exact[work.size()], 'Q');

    EXPECT_TRUE(changeDirectory("sub"));
    EXPECT_EQ(currentDirectory(), dos("WORK\\SUB"));
    // A lower-case drive letter is accepted and comes back in upper case. The root keeps its
    // backslash, which makes the length 3.
    EXPECT_TRUE(changeDirectory("c:\\"));
    EXPECT_EQ(currentDirectory(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "C:\\");
    // A failed change leaves the current directory where it was, as the last check of this test
    // shows.
    EXPECT_FALSE(changeDirectory("D:\\"));
    EXPECT_FALSE(changeDirectory("NO_SUCH_DIR_HERE"));
    EXPECT_STREQ(currentDirectory().c_str(), "C:\\");
}

struct Locate {
    const char* name;  // as a caller hands it over (upper case)
    // Given for names that are not found too: the place where the file would be, or the name
    // unchanged if its directory or drive does not exist.
    std::string full;  // expected full path
    bool found;
};

TEST_F(PathsTest, LocateFileCases) {
    // PATH is narrowed to bin, so the machine's own directories cannot affect what is found.
    setenv("PATH", (root + "/bin").c_str(), 1);
    // Dropping the two characters of "C:" leaves a path from the root without a drive.
    const std::string abs = dosFormOf(root).substr(2);  // "\TMP\VXPATHS.XXXXXX"
    const std::string lib = abs + "\\LIB\\X.QZ";
    const std::string libSlash = "C:" + root + "/LIB/X.QZ";
    // ONLY.QZ is not in work and is found by way of PATH. C:SUB\X.QZ has a drive but no root, so
    // it starts from the current directory. A directory that is found counts as found, like a
    // file.
    const Locate cases[] = {
        {"SUB\\X.QZ", dos("WORK\\SUB\\X.QZ"), true},
        {"SUB/X.QZ", dos("WORK\\SUB\\X.QZ"), true},
        {"..\\X.QZ", dos("X.QZ"), true},
        {".\\SUB\\..\\..\\LIB\\X.QZ", dos("LIB\\X.QZ"), true},
        {lib.c_str(), dos("LIB\\X.QZ"), true},
        {libSlash.c_str(), dos("LIB\\X.QZ"), true},
        {"SUB", dos("WORK\\SUB"), true},
        {"NEW.QZ", dos("WORK\\NEW.QZ"), false},
        {"SUB\\NEW.QZ", dos("WORK\\SUB\\NEW.QZ"), false},
        {"..\\LIB\\NEW.QZ", dos("LIB\\NEW.QZ"), false},
        {"NODIR\\NEW.QZ", "NODIR\\NEW.QZ", false},
        {"ONLY.QZ", dos("BIN\\ONLY.QZ"), true},
        {"C:SUB\\X.QZ", dos("WORK\\SUB\\X.QZ"), true},
        {"D:\\X.QZ", "D:\\X.QZ", false},
    };
    const std::string before = dosSaveDirectory();
    for (const Locate& c : cases) {
        char full[FullPathSize];
        // Starts as true, so the check below proves that locateFile clears it.
        bool tooLong = true;
        EXPECT_EQ(locateFile(c.name, full, &tooLong), c.found) << c.name;
        EXPECT_FALSE(tooLong) << c.name;
        EXPECT_EQ(std::string(full), c.full) << c.name;
        // Whether or not the file is found, the current directory must be the same afterwards.
        EXPECT_EQ(dosSaveDirectory(), before) << c.name;
    }
}

TEST_F(PathsTest, LocateFileInTheRootHasOneBackslash) {
    // Iterating a path gives "/" first and then the first directory, so a root under /tmp gives
    // "tmp". The assertion below ends the test if root is not absolute.
    const std::string top = fs::path(root).begin()->string() == "/"
                                ? (++fs::path(root).begin())->string()
                                : std::string();
    ASSERT_FALSE(top.empty());
    fs::current_path("/");
    char full[FullPathSize];
    // "/tmp" becomes "C:\TMP", and dropping three characters leaves "TMP", a name relative to the
    // root.
    std::string upper = dosFormOf("/" + top).substr(3);
    ASSERT_TRUE(locateFile(upper.c_str(), full));
    // The root already ends in a backslash, so joining it with a name must not add a second one.
    EXPECT_EQ(std::string(full), "C:\\" + upper);
    ASSERT_FALSE(locateFile("NO_SUCH_FILE.QZ", full));
    EXPECT_STREQ(full, "C:\\NO_SUCH_FILE.QZ");
}

TEST_F(PathsTest, LocateFileRefusesWhatDoesNotFitAndRestoresLongDirectories) {
    // A directory deeper than any 80-byte buffer: the remembered directory is the host's.
    std::string deep = root + "/work";
    while (deep.size() < 150) deep += "/Long_Directory_Name";
    fs::create_directories(deep + "/sub");
    std::ofstream(deep + "/sub/x.qz") << "x";
    std::ofstream(deep + "/y.qz") << "y";
    fs::current_path(deep);
    const std::string before = dosSaveDirectory();

    // The 40 bytes after the allowed size are filled with a known value and checked after each
    // call, to catch a write past the buffer.
    char guarded[FullPathSize + 40];
    const struct {
        const char* name;
    } names[] = {{"SUB\\X.QZ"}, {"Y.QZ"}, {"NEW.QZ"}, {"SUB\\NEW.QZ"}};
    for (const auto& n : names) {
        std::memset(guarded, 0x55, sizeof guarded);
        // Starts as false, so locateFile has to set it itself.
        bool tooLong = false;
        // SUB\X.QZ and Y.QZ do exist. They are refused because the full path does not fit, so
        // callers need tooLong to tell this from a missing file.
        EXPECT_FALSE(locateFile(n.name, guarded, &tooLong)) << n.name;
        EXPECT_TRUE(tooLong) << n.name;
        // No shortened path is left behind, as it could name some other file.
        EXPECT_EQ(guarded[0], '\0') << n.name;
        for (std::size_t i = FullPathSize; i < sizeof guarded; ++i)
            ASSERT_EQ(guarded[i], 0x55) << n.name << " wrote past the buffer at " << i;
        // The way back must also work from a directory whose own path is too long for the buffer.
        EXPECT_EQ(dosSaveDirectory(), before) << n.name;
    }
    char small[FullPathSize];
    EXPECT_EQ(currentDirectory(small, sizeof small), 0);

    // A name of 80 characters is refused, not cut to 79.
    fs::current_path(root + "/work");
    const std::string name80(80, 'N');
    bool tooLong = false;
    EXPECT_FALSE(locateFile(name80.c_str(), small, &tooLong));
    EXPECT_TRUE(tooLong);
    EXPECT_STREQ(small, "");

    // Entering "..\..\.." from the deep directory comes back to a path that fits.
    fs::current_path(deep + "/sub");
    std::string up;
    // One step up for each level between deep/sub and work. At most 8 long directories and sub
    // make 9 steps, so the name has at most 27 + 8 = 35 characters and is itself no problem of
    // length.
    for (fs::path p = deep + "/sub"; p != fs::path(root + "/work"); p = p.parent_path()) up += "..\\";
    up += "SUB\\X.QZ";
    char full[FullPathSize];
    const std::string deepBefore = dosSaveDirectory();
    ASSERT_TRUE(locateFile(up.c_str(), full)) << up;
    EXPECT_EQ(std::string(full), dos("WORK\\SUB\\X.QZ"));
    EXPECT_EQ(dosSaveDirectory(), deepBefore);
}

TEST_F(PathsTest, LocateFileGoesBackToTheExactDirectoryAmongFoldedTwins) {
    // Both names become TWIN in DOS form, and only the first directory holds the file.
    fs::create_directories(root + "/Twin/sub");
    fs::create_directories(root + "/TWIN/sub");
    std::ofstream(root + "/Twin/sub/x.qz") << "x";
    fs::current_path(root + "/Twin");
    char full[FullPathSize];
    EXPECT_TRUE(locateFile("SUB\\X.QZ", full));
    // Compared as a host path, because the DOS form is equal for both directories and would hide a
    // return to the wrong one.
    EXPECT_EQ(fs::current_path(), fs::path(root + "/Twin"));
}

// A name is stored whole while it fits 79 characters, else relative to the directory of the
// file that stores it; with relative set, relative wherever it lies in that directory or
// below. Each stored name comes back as the full name it stands for.
TEST(StoredNames, WholeWhileItFitsElseRelativeToTheHolder) {
    // 3 + 70 + 1 + 20 = 94 characters, so no file below this directory can be stored whole.
    const std::string deep = "C:\\" + std::string(70, 'D') + "\\" + std::string(20, 'E');
    struct Case {
        std::string full, holder;
        bool relative;
        // Examples of the choice: RING.H has a full name of 106 characters and is stored relative
        // although relative is false. INCLUDE\X.H has 85 and goes through the parent directory.
        // The name of 80 F's is one character over the limit even in its relative form, so nothing
        // can be stored.
        std::optional<std::string> stored;  // none: it cannot be stored
    } cases[] = {
        {"C:\\SRC\\A.H", "C:\\LIB", false, "C:\\SRC\\A.H"},
        {"C:\\LIB\\SRC\\A.H", "C:\\LIB", true, "SRC\\A.H"},
        {"C:\\SRC\\A.H", "C:\\LIB", true, "C:\\SRC\\A.H"},  // outside: whole
        {"C:\\A.H", "C:\\", true, "A.H"},
        {deep + "\\RING\\RING.H", deep, false, "RING\\RING.H"},
        {"C:\\" + std::string(70, 'D') + "\\INCLUDE\\X.H", deep, false, "..\\INCLUDE\\X.H"},
        {deep + "\\" + std::string(80, 'F'), deep, false, std::nullopt},
        {"C:\\" + std::string(100, 'G') + "\\X.H", deep, false, std::nullopt},
        {deep + "\\lower\\xt_dscp.h", deep, true, "lower\\xt_dscp.h"},  // spelling kept
    };
    for (const Case& c : cases) {
        std::string stored;
        ASSERT_EQ(storedNameOf(c.full, c.holder, c.relative, stored), c.stored.has_value()) << c.full;
        // A name that cannot be stored has no text to compare or to turn back.
        if (!c.stored) continue;
        EXPECT_EQ(stored, *c.stored) << c.full;
        EXPECT_LE(stored.size(), storedNameLimit);
        // Storing must lose nothing: with the same holder, the stored text has to give back the
        // very name it came from, spelling included.
        EXPECT_EQ(fullNameOf(stored, c.holder), c.full) << c.full;
    }
    // Dots are resolved in the text: SUB is entered and left again, then the second ".." goes from
    // C:\A\B up to C:\A.
    EXPECT_EQ(fullNameOf(".\\SUB\\..\\..\\X.H", "C:\\A\\B"), "C:\\A\\X.H");
    EXPECT_EQ(fullNameOf("\\X.H", "C:\\A"), "\\X.H");  // from the root: not relative
}

// Of two files whose names differ only in case, each is located by its own spelling; the name
// of the one its upper case leads to stays upper case, the other keeps its spelling.
TEST_F(PathsTest, ASourceIsLocatedByItsOwnSpellingBesideItsCaseTwin) {
    touch("work/xt_DSCP.h");
    touch("work/xt_dscp.h");
    touch("work/Alone.h");
    // Both twins upper-case to XT_DSCP.H, and that name leads to xt_DSCP.h, which is therefore
    // shown in upper case. xt_dscp.h would be mistaken for its twin without its own spelling.
    // Alone.h has no twin, so it is found in any case and shown in upper case.
    const struct {
        const char* typed;
        std::string full;
    } cases[] = {{"xt_DSCP.h", dos("WORK\\XT_DSCP.H")},
                 {"XT_DSCP.H", dos("WORK\\XT_DSCP.H")},
                 {"xt_dscp.h", dos("WORK\\xt_dscp.h")},
                 {"../work/xt_dscp.h", dos("WORK\\xt_dscp.h")},
                 {"alone.H", dos("WORK\\ALONE.H")}};
    for (const auto& c : cases) {
        std::string full;
        EXPECT_TRUE(locateSource(c.typed, full)) << c.typed;
        EXPECT_EQ(full, c.full) << c.typed;
    }
}

}  // namespace
