// Setup files: the reader's syntax, the writer's bytes, import of every key, export, round trip.
#include <gtest/gtest.h>

#include <string>

#include "common/inputs.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/text/cp866.h"
#include "tui/window.h"
#include "viewer/app.h"
#include "viewer/settings.h"
#include "viewer/setup.h"
#include "viewer/viewer_fixture.h"  // tests/viewer

using namespace viewertest;

namespace {

// Drives the setup functions through real files in a temporary directory and a viewer built afresh
// before each test, then checks the parsed chain, the bytes on disk, the viewer's state and the
// messages left in its sink. Text goes through read(), which turns it into a chain of sections and
// keys; the load functions apply that chain to the library set and the viewer, and the save
// functions append to one that writeSetup puts on disk. The fixture owns whatever chain points to
// and frees it at teardown. A list kept in a local variable must be freed by its test.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override { viewer.makeViewer(); }
    void TearDown() override { freeSetup(chain); }

    SetupSection* read(const std::string& text) {
        dir.write("s.ini", text);
        // The former list goes first, so section and key pointers from an earlier read() are dead
        // after this call. On the first call chain is still null, which freeSetup has to accept.
        freeSetup(chain);
        chain = readSetup(viewer.sink, dir.file("s.ini").c_str());
        return chain;
    }

    // Every section as "[name]" and its keys as "name=value" ("name" alone without value).
    static std::string dump(SetupSection* s) {
        std::string out;
        for (; s; s = s->next) {
            out += "[" + std::string(s->name) + "]";
            // A null value prints the bare name, while an empty but non-null string would print
            // "name=", so the dump keeps the two cases apart.
            for (SetupKey* k = s->keys; k; k = k->next)
                out += std::string(" ") + k->name + (k->value ? "=" + std::string(k->value) : "");
            out += "\n";
        }
        return out;
    }

    TempDir dir;
    ViewerFixture viewer;
    SetupSection* chain = nullptr;
};

TEST_F(SetupTest, ReaderTakesTheSyntaxApart) {
    const std::string longValue(1000, 'v');
    // Each line tries one rule: a key before any section is dropped, as are comments, blank lines
    // and lines without an equals sign. Blanks and tabs are trimmed around names and before a
    // value, but kept after it. In "Double = = z" the second equals sign is skipped along with the
    // blanks, leaving "z", whereas the one inside "x=y" stays. A section header may lack its
    // closing bracket, and the last line may lack its line end.
    read("before=ignored\r\n"
         "; comment\r\n"
         "   \t\r\n"
         "[  First Part \t]\r\n"
         "Key = value with blanks  \r\n"
         "  Other\t=\t\tx=y\r\n"
         "Double = = z\n"
         "no equals sign here\n"
         "Empty=\n"
         "key=second\n"
         "[Second\n"
         "Long=" + longValue + "\n"
         "[]x]\n"
         "Last=no line end");
    // Three blanks follow "value with blanks": two belong to the value and one is the separator
    // dump() adds. The name in the last section is "]x", so a bracket right after the opening one
    // does not end the name.
    EXPECT_EQ(dump(chain), "[First Part] Key=value with blanks   Other=x=y Double=z Empty key=second\n"
                           "[Second] Long=" + longValue + "\n"
                           "[]x] Last=no line end\n");
    // Names compare ignoring the case of A-Z; the first of duplicates is found.
    SetupSection* first = findSection("FIRST part", chain);
    ASSERT_NE(first, nullptr);
    // The section also holds "key=second", so this result shows both the case-blind match and that
    // the earlier duplicate wins.
    EXPECT_STREQ(findKey("KEY", first)->value, "value with blanks  ");
    // The key exists but its value is null, so a caller must test the value as well as the key
    // before using the string.
    EXPECT_EQ(findKey("empty", first)->value, nullptr);
    EXPECT_EQ(findKey("missing", first), nullptr);
    // A null section is a valid argument, which lets the result of findSection be passed on
    // unchecked.
    EXPECT_EQ(findKey("Key", nullptr), nullptr);
    EXPECT_EQ(findSection("Third", chain), nullptr);
}

TEST_F(SetupTest, AMissingFileIsReportedAndGivesNoChain) {
    EXPECT_EQ(readSetup(viewer.sink, dir.file("none.ini").c_str()), nullptr);
    EXPECT_TRUE(viewer.sink.holds(dir.file("none.ini")));
    EXPECT_TRUE(viewer.sink.holds("Ошибка: Образец не найден"_866));
    // A readable file without any section also yields null, so a null chain alone does not mean
    // that the file could not be read.
    EXPECT_EQ(read("key=before any section\n"), nullptr);
}

TEST_F(SetupTest, WriterGivesCrLfLinesAndCutsAnOlderLongerFile) {
    // The old content is longer than the new, so leftover '#' bytes would break the exact
    // comparison below if the file were not cut.
    dir.write("out.ini", std::string(5000, '#'));
    SetupSection* head = addSection("One", nullptr);
    addKey(viewer.sink, "Name", "value", head);
    // A null value and an empty one are written alike, as the name and an equals sign, so the
    // difference between them is lost on disk.
    addKey(viewer.sink, "NoValue", nullptr, head);
    addKey(viewer.sink, "Empty", "", head);
    addSection("Two", head);
    // The head is passed here, not section "Two", yet "Three" comes out last: a new section goes
    // to the end of the list, whatever its length.
    SetupSection* three = addSection("Three", head);
    const std::string longValue(600, 'L');
    addKey(viewer.sink, "Long", longValue.c_str(), three);
    ErrorCode failure = 0;
    EXPECT_TRUE(writeSetup(viewer.sink, head, dir.file("out.ini").c_str(), &failure));
    EXPECT_EQ(failure, 0);
    EXPECT_EQ(dir.read("out.ini"), "[One]\r\nName=value\r\nNoValue=\r\nEmpty=\r\n\r\n"
                                   "[Two]\r\n\r\n"
                                   "[Three]\r\nLong=" + longValue + "\r\n\r\n");
    freeSetup(head);
}

TEST_F(SetupTest, WriteFailuresAreReportedWithTheirCode) {
    SetupSection* head = addSection("One", nullptr);
    addKey(viewer.sink, "Name", "value", head);
    ErrorCode failure = 0;
    // The parent directories do not exist, so the file cannot be created.
    EXPECT_FALSE(writeSetup(viewer.sink, head, dir.file("no/such/dir.ini").c_str(), &failure));
    EXPECT_EQ(failure, ErrBadParameter);
    EXPECT_TRUE(viewer.sink.holds("Ошибка: Неверный параметр"_866));
    // A device that takes no bytes: the short write is an error, not a success.
    failure = 0;
    EXPECT_FALSE(writeSetup(viewer.sink, head, "/dev/full", &failure));
    EXPECT_EQ(failure, ErrIo);
    EXPECT_TRUE(viewer.sink.holds("Ошибка: Ввода/вывода"_866));
    freeSetup(head);
}

TEST_F(SetupTest, ExportWritesEverySectionInItsOrder) {
    chain = addSection("Setup project", nullptr);
    addKey(viewer.sink, "Project", "C:\\WORK\\CLIB.VXP", chain);
    // The library section is added before the view's sections, so the order of these two calls
    // decides the order in the file.
    EXPECT_TRUE(saveToSetup(*viewer.set, chain));
    EXPECT_TRUE(saveViewToSetup(*viewer.app, chain));
    ASSERT_TRUE(writeSetup(viewer.sink, chain, dir.file("e.ini").c_str()));
    // These are the values of a fresh viewer. Colours are hexadecimal without a prefix, and an
    // empty library set still writes one RefBook line with no value.
    EXPECT_EQ(dir.read("e.ini"), "[Setup project]\r\nProject=C:\\WORK\\CLIB.VXP\r\n\r\n"
                                 "[RefLibrary]\r\nRefBook=\r\nHistory=1\r\nKeyHead=1\r\nIndexHead=0\r\nLastKey=\r\n\r\n"
                                 "[Area setting]\r\nNormalColor=7\r\nHiliteColor=70\r\nFrameType=0\r\n"
                                 "Title=Reference Book\r\nTabSize=7\r\n\r\n"
                                 "[MarkKeyWord]\r\nChar=@\r\nRefChar=$\r\nColor=e\r\nHiColor=5e\r\n\r\n"
                                 "[Hotkey]\r\nKey_F1=\r\n\r\n");
}

// The key Mouse=0 of "Area setting" turns the mouse off; it is exported only while it is off,
// after TabSize, and any other number turns it on again.
TEST_F(SetupTest, TheMouseKeyTurnsTheMouseOffAndIsExportedOnlyThen) {
    ASSERT_TRUE(viewer.app->mouse);
    ASSERT_TRUE(loadViewFromSetup(*viewer.app, read("[Area setting]\r\nMouse=0\r\n")));
    EXPECT_FALSE(viewer.app->mouse);
    // A separate list is needed, because chain still holds the imported section and exporting into
    // it would mix the two.
    SetupSection* out = addSection("Setup project", nullptr);
    EXPECT_TRUE(saveViewToSetup(*viewer.app, out));
    // The line end right after Mouse=0 in the searched text proves that it is the section's last
    // key.
    EXPECT_NE(dump(out).find("[Area setting] NormalColor=7 HiliteColor=70 FrameType=0 Title=Reference Book "
                             "TabSize=7 Mouse=0\n"),
              std::string::npos)
        << dump(out);
    freeSetup(out);
    ASSERT_TRUE(loadViewFromSetup(*viewer.app, read("[Area setting]\r\nMouse=1\r\n")));
    EXPECT_TRUE(viewer.app->mouse);
}

TEST_F(SetupTest, ImportTakesEveryKey) {
    std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
    dir.write("text.qz", std::string(120, 't'));
    // The RefBook lines give one good library, an empty name, a missing file and a file with the
    // wrong content. The colours mix plain hexadecimal with 0x and 0X prefixes.
    read("[RefLibrary]\n"
         "RefBook=" + lib + "\n"
         "RefBook=\n"
         "RefBook=" + dir.file("gone.qz") + "\n"
         "RefBook=" + dir.file("text.qz") + "\n"
         "History=0\nKeyHead=1\nIndexHead=5\nLastKey=BETA\n"
         "[Area setting]\nNormalColor=1f\nHiliteColor=0x4E\nFrameType=7\nTitle=Assembler\nTabSize=3\n"
         "[MarkKeyWord]\nChar=#x\nRefChar=%\nColor=ff9e\nHiColor=0X2F\n"
         "[Hotkey]\nKey_F1=GAMMA\n");
    // The import succeeds although two libraries fail to open; those failures show only in the
    // sink and in the count.
    EXPECT_TRUE(loadFromSetup(*viewer.set, chain));
    EXPECT_TRUE(loadViewFromSetup(*viewer.app, chain));
    // The missing library and the file that is not a library do not stay in the set.
    ASSERT_EQ(viewer.set->libraries.count(), 1);
    EXPECT_EQ(viewer.set->count, 1);
    EXPECT_TRUE(viewer.sink.holds("Ошибка инициализации "_866 + dir.file("gone.qz")));
    EXPECT_TRUE(viewer.sink.holds("При инициализации "_866 + dir.file("text.qz")));
    // A flag key counts as set for any nonzero number, so IndexHead=5 works like 1, while
    // History=0 leaves keepHistory out.
    EXPECT_EQ(viewer.set->flags, LibrarySet::banner | LibrarySet::listLibraries);
    EXPECT_STREQ(viewer.set->homeWord, "BETA");
    const AreaColors& c = viewer.app->colors();
    EXPECT_EQ(c.normal, 0x1F);
    // No key names the frame colour; it follows NormalColor.
    EXPECT_EQ(c.frame, 0x1F);
    EXPECT_EQ(c.hilite, 0x4E);
    EXPECT_EQ(c.frameType, 3);  // 7 is beyond the frame table: clamped
    // The import must also reach the existing window, not just the stored colours.
    EXPECT_EQ(viewer.app->window()->normalAttr, 0x1F);
    EXPECT_STREQ(viewer.app->titleText, "Assembler");
    EXPECT_EQ(viewer.app->settings.text.tabMask, 3);
    // Only the first character of "#x" is taken.
    EXPECT_EQ(viewer.app->settings.Char, '#');
    EXPECT_EQ(viewer.app->settings.RefChar, '%');
    EXPECT_EQ(viewer.app->settings.wordDelimiters[0], '#');
    EXPECT_EQ(viewer.app->settings.wordDelimiters[1], '%');
    // Only the low byte of ff9e is kept, giving 9E.
    EXPECT_EQ(viewer.app->settings.Color, 0x9E);
    EXPECT_EQ(viewer.app->settings.HiColor, 0x2F);
    EXPECT_STREQ(viewer.app->f1Word, "GAMMA");
}

// A library name has no length limit, given whole or relative.
TEST_F(SetupTest, LibraryNamesLongerThan79CharactersOpen) {
    const std::string absolute = dir.file(std::string(90, 'a') + ".qz");
    // This name has 78 characters, so it passes 79 only once a directory is put in front of it.
    const std::string relative = std::string(75, 'r') + ".qz";
    makeLibrary(dir, std::string(90, 'a') + ".qz", "a.asm", sampleSource());
    makeLibrary(dir, relative, "a.asm", sampleSource());
    read("[RefLibrary]\nRefBook=" + absolute + "\nRefBook=" + relative + "\n");
    // The relative name is looked up from the current directory, so the change must come before
    // the import.
    vxtest::WorkingDirectory inside(dir.path());
    EXPECT_TRUE(loadFromSetup(*viewer.set, chain));
    EXPECT_EQ(viewer.set->libraries.count(), 2);
    EXPECT_FALSE(viewer.sink.holds("Ошибка: Вне границ"_866));
}

TEST_F(SetupTest, FrameTypeBeyondTheTableIsTheLast) {
    // The values are hexadecimal: "100" is 256, which would become 0 if it were narrowed to a byte
    // before being clamped. "-1" ends at the last type too, not at 0.
    for (auto [value, type] : {std::pair{"2", 2}, {"4", 3}, {"100", 3}, {"FFFF", 3}, {"-1", 3}}) {
        read(std::string("[Area setting]\nFrameType=") + value + "\n");
        EXPECT_TRUE(loadViewFromSetup(*viewer.app, chain));
        EXPECT_EQ(viewer.app->colors().frameType, type) << value;
    }
}

TEST_F(SetupTest, ZeroAndAbsentValuesChangeNothing) {
    // Char is set directly, so the delimiter check below shows that the import itself copies it
    // there.
    viewer.app->settings.Char = '&';
    read("[Area setting]\nNormalColor=0\nFrameType=0\nTitle=\n"
         "[MarkKeyWord]\nColor=\n"
         "[RefLibrary]\n");
    EXPECT_TRUE(loadFromSetup(*viewer.set, chain));
    EXPECT_TRUE(loadViewFromSetup(*viewer.app, chain));
    // A colour of zero counts as not given, so the default 07 survives.
    EXPECT_EQ(viewer.app->colors().normal, 0x07);
    EXPECT_EQ(viewer.app->colors().frameType, 0);
    EXPECT_STREQ(viewer.app->titleText, "Reference Book");
    EXPECT_EQ(viewer.app->settings.Color, defaultColor);
    // The mark section without Char still puts the current Char into the delimiters.
    EXPECT_EQ(viewer.app->settings.wordDelimiters[0], '&');
    // An import sets exactly the flags it names.
    EXPECT_EQ(viewer.set->flags, 0);
    EXPECT_EQ(viewer.set->libraries.count(), 0);
}

TEST_F(SetupTest, ExportThenImportGivesTheSameSettings) {
    std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
    viewer.set->openLibrary(lib.c_str(), nullptr);
    viewer.set->flags = LibrarySet::keepHistory | LibrarySet::listLibraries;
    viewer.set->setHomeWord("ALPHA");
    AreaColors& c = viewer.app->colors();
    // Both get the same colour because the file stores only NormalColor; a different frame colour
    // would not survive the trip.
    c.normal = c.frame = 0x9E;  // 0x80 and above: written as ff9e
    c.hilite = 0x31;
    c.frameType = 2;
    viewer.app->setTitle("Round trip");
    viewer.app->setF1Word("BETA");
    viewer.app->settings.text.tabMask = 15;
    viewer.app->settings.Char = '!';
    viewer.app->settings.RefChar = '~';
    viewer.app->settings.Color = 0x0B;
    viewer.app->settings.HiColor = 0xC4;
    chain = addSection("Setup project", nullptr);
    saveToSetup(*viewer.set, chain);
    saveViewToSetup(*viewer.app, chain);
    ASSERT_TRUE(writeSetup(viewer.sink, chain, dir.file("r.ini").c_str()));
    // The byte is written as a sign-extended 16-bit number: 9E becomes ff9e and C4 becomes ffc4,
    // while 31 needs no extension. The import drops the upper byte again.
    EXPECT_NE(dir.read("r.ini").find("NormalColor=ff9e\r\n"), std::string::npos);
    EXPECT_NE(dir.read("r.ini").find("HiColor=ffc4\r\n"), std::string::npos);

    // A fresh viewer holds the defaults, so the values checked below can come only from the file.
    viewer.makeViewer();
    // This frees the exported list and replaces it with the one parsed from the written text.
    read(dir.read("r.ini"));
    EXPECT_TRUE(loadFromSetup(*viewer.set, chain));
    EXPECT_TRUE(loadViewFromSetup(*viewer.app, chain));
    ASSERT_EQ(viewer.set->libraries.count(), 1);
    EXPECT_EQ(static_cast<Library*>(viewer.set->libraries.itemAt(0))->fileName, lib);
    EXPECT_EQ(viewer.set->flags, LibrarySet::keepHistory | LibrarySet::listLibraries);
    EXPECT_STREQ(viewer.set->homeWord, "ALPHA");
    // Fetched anew, since c was taken from the viewer before it was rebuilt.
    const AreaColors& d = viewer.app->colors();
    EXPECT_EQ(d.normal, 0x9E);
    EXPECT_EQ(d.frame, 0x9E);
    EXPECT_EQ(d.hilite, 0x31);
    EXPECT_EQ(d.frameType, 2);
    EXPECT_STREQ(viewer.app->titleText, "Round trip");
    EXPECT_STREQ(viewer.app->f1Word, "BETA");
    EXPECT_EQ(viewer.app->settings.text.tabMask, 15);
    EXPECT_EQ(viewer.app->settings.Char, '!');
    EXPECT_EQ(viewer.app->settings.RefChar, '~');
    EXPECT_EQ(viewer.app->settings.Color, 0x0B);
    EXPECT_EQ(viewer.app->settings.HiColor, 0xC4);
}

}  // namespace
