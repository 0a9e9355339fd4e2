// Project files byte by byte: new file, reading back, upgrade, growth, missing library, damage.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "platform/text/cp866.h"
#include "platform/files/doshandle.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/video.h"
#include "tui/lineedit.h"
#include "tui/window.h"
#include "viewer/app.h"
#include "viewer/helppane.h"
#include "viewer/project.h"
#include "viewer/settings.h"
#include "support/files.h"
#include "viewer/viewer_fixture.h"  // tests/viewer

namespace viewertest {

// Hands the entry on as its keyword's text, so that entries and plain lines take the same path
// through putLine.
int LineSink::putEntry(const KeywordEntry& entry) { return putLine(keywordText(entry)); }

// Looks for the text as a substring of one line at a time, so a text that was split over two lines
// is not found. An empty text matches as soon as there is one line.
bool LineSink::holds(const std::string& text) const {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The braced list makes a string of exactly two bytes, so zero bytes stay in it: 0x0104 gives 04
// 01 and 0 gives 00 00. A string made from a char pointer would end at the first zero.
std::string le16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// The low word goes first and the cast cuts off the high half: 0x00012345 gives 45 23 01 00.
std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16)); }

// Six bytes of header (tag, id, length), then the data as it is. A text needs its NUL passed in
// the data, since none is added: record(5, 3, std::string("T", 2)) gives 05 00 03 00 02 00 54 00.
// The length field has 16 bits, so the data must stay below 65,536 bytes to agree with it.
std::string record(std::uint16_t tag, std::uint16_t id, const std::string& data) {
    return le16(tag) + le16(id) + le16(static_cast<std::uint16_t>(data.size())) + data;
}

// The length counts the records only, not the six bytes of the section's own header: one record of
// 8 bytes gives a length of 8 and a section of 14 bytes.
std::string section(std::uint16_t tag, const std::string& records) {
    return le16(tag) + le32(static_cast<std::uint32_t>(records.size())) + records;
}

// Eight bytes, with the buffer size in the last two (offsets 6 and 7). Only from version 0x0104 on
// is it written; for an older version the word is zero, whatever bufferSize says.
std::string projectHeader(std::uint16_t bufferSize, std::uint16_t version) {
    return std::string("VX") + le16(0xFF70) + le16(version) + (version >= 0x0104 ? le16(bufferSize) : le16(0));
}

namespace {

// Goes from the highest byte down, so the bytes 70 FF become 0xFF and then 0xFF70. The cast to
// unsigned char is needed because a signed char of 0xFF would be -1 and set all the higher bits.
// The caller makes sure that the bytes are there; size is at most 4.
std::uint32_t fromLe(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

// Walks the sections from behind the 8-byte header and gives the data of the first record with
// this id in a section with this tag. The tag in the record's own header is not compared. "?"
// stands both for a record that is not there and for lengths that lead outside the file or the
// section.
std::string projectRecord(const std::string& file, std::uint16_t tag, std::uint16_t id) {
    for (std::size_t at = 8; at + 6 <= file.size();) {
        const std::uint32_t length = fromLe(file, at + 2, 4);
        const std::size_t end = at + 6 + length;
        // Checked before the records are looked at, so the inner loop can rely on the whole
        // section being inside the file.
        if (end > file.size()) return "?";
        if (fromLe(file, at, 2) == tag) {
            // Needs a whole record header before the section's end; a shorter rest is passed over.
            for (std::size_t r = at + 6; r + 6 <= end;) {
                const std::uint32_t n = fromLe(file, r + 4, 2);
                if (r + 6 + n > end) return "?";
                if (fromLe(file, r + 2, 2) == id) return file.substr(r + 6, n);
                r += 6 + n;
            }
        }
        // The next section is found by the length in the header, not by where the record walk
        // stopped. A second section with the same tag is therefore searched too.
        at = end;
    }
    return "?";
}

// Gives the four words in the order they are stored, without sorting them into top, left, bottom
// and right. They are signed, so FD FF reads as -3; le16(1) + le16(23) + le16(1) + le16(78) gives
// "1,23,1,78".
std::string rectWords(const std::string& data) {
    if (data.size() != 8) return "?";
    std::string text;
    for (std::size_t w = 0; w < 4; ++w)
        text += (w ? "," : "") + std::to_string(static_cast<std::int16_t>(fromLe(data, 2 * w, 2)));
    return text;
}

// Three keywords, each described between its ~ line and its # line. The tests go to them by name,
// and one of them relies on VANISHED not being here, so a change of the keywords changes what
// those tests check.
std::string sampleSource() {
    return "; <!-- ~ALPHA~\r\n"
           "; ALPHA: see @BETA@ and @the third@$GAMMA$.\r\n"
           "; <!-- #ALPHA#\r\n"
           "; <!-- ~BETA~\r\n"
           "; BETA: back to @ALPHA@.\r\n"
           "; <!-- #BETA#\r\n"
           "; <!-- ~GAMMA~\r\n"
           "; GAMMA: the last one.\r\n"
           "; <!-- #GAMMA#\r\n";
}

// Writes the source, fills a library from it in a set of its own and returns the library's full
// name, ready for openLibrary or a library record of a project.
std::string makeLibrary(const TempDir& dir, const std::string& leaf, const std::string& sourceLeaf,
                        const std::string& source) {
    dir.write(sourceLeaf, source);
    // A sink of its own keeps the messages of this preparation away from the one the test looks
    // into. It stands outside the block so that it outlives the set.
    LineSink quiet;
    std::string name = dir.file(leaf), sourceName = dir.file(sourceLeaf);
    {
        // The block ends the set before the name is returned, so the test's own set opens the
        // library when this one is gone.
        LibrarySet set(quiet);
        Library* library = set.openLibrary(name.c_str(), &defaultSpecification);
        // An ASSERT cannot be used in a function that returns a value, so the failure is only
        // noted and the if below keeps the null pointer from being used.
        EXPECT_NE(library, nullptr);
        if (library) {
            // Whatever status the opening left is dropped, so that the load and the update start
            // from zero.
            library->status = 0;
            set.loadAll();
            EXPECT_TRUE(updateSource(*library, sourceName.c_str()));
        }
    }
    return name;
}

// Only the display is made ready here; the set and the application come from makeViewer, which has
// to run before a test uses either.
ViewerFixture::ViewerFixture() {
    // Each test's own display, as a new terminal would be: a headless 25 x 80 screen, not yet
    // taken by the video, and no keys waiting.
    screenUseHeadless(25, 80);
    videoReset();
    keyboardClear();
}

// The application goes first, because it was built on the set.
ViewerFixture::~ViewerFixture() {
    delete app;
    delete set;
}

// Called again within a test, this plays the next run of the program: what was held in memory is
// gone and only the files remain. Pointers to libraries, history records or settings taken before
// the call are no longer valid. The sink stays the same, so its earlier lines are still there.
void ViewerFixture::makeViewer() {
    delete app;
    delete set;
    set = new LibrarySet(sink);
    app = new ViewerApp(set);
}

}  // namespace viewertest

using namespace viewertest;

namespace {

class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override { viewer.makeViewer(); }

    // The run as the driver does it: open, load, clear, save, close.
    void cycle(const std::string& leaf, bool load = true) {
        ProjectFile* project = openProject(viewer.sink, dir.file(leaf).c_str());
        // A fatal failure leaves only cycle, not the test that called it; the test then goes on
        // with its own checks.
        ASSERT_NE(project, nullptr);
        // Without the load, the viewer's present state is written over whatever the file held.
        if (load) {
            loadViewFromProject(*viewer.app, *project);
            loadFromProject(*viewer.set, *project);
        }
        // The old sections have to go before the save, because a setting that is back at its
        // default may write no record to replace its old one, as with the mouse's section 7.
        project->clearSections(0);
        saveToProject(*viewer.set, *project);
        saveViewToProject(*viewer.app, *project);
        // The saving calls above queue records; with the delete they reach the file, so its bytes
        // can be compared only from here on.
        delete project;
    }

    // Members are destroyed in reverse order, so the viewer with its open libraries goes before
    // the directory that holds their files.
    TempDir dir;
    ViewerFixture viewer;
};

// Sections 2 to 5 of a run with nothing open and every setting at its default.
std::string defaultSections() {
    // Flags, then one pair of a view state (three words) and a keyword. Nothing is current, so the
    // keyword's data is empty, without even a NUL. The section's records take 8 + 12 + 6 = 26
    // bytes.
    std::string s2 = section(2, record(2, 4, le16(3)) + record(2, 2, le16(0) + le16(0) + le16(0)) + record(2, 3, ""));
    // The two records with id 5 are told apart by their order alone: Color first, then HiColor.
    // Five records of 8 bytes make the 40 bytes that set the buffer size.
    std::string s3 = section(3, record(3, 1, le16(0x40)) + record(3, 7, le16(0x24)) + record(3, 5, le16(0x0E)) +
                                    record(3, 5, le16(0x5E)) + record(3, 8, std::string("\x07\x00", 2)));
    // The length is given because the second byte is zero, which would end the string there.
    std::string colors("\x20\x00\x07\x70\x07\x70", 6);
    // The two rectangles store their words in different orders: id 4 as top, bottom, left, right
    // and id 9 as top, left, bottom, right. Here both are the full inner screen of 25 x 80. The
    // records take 12 + 14 + 14 = 40 bytes.
    std::string s4 = section(4, record(4, 2, colors) + record(4, 4, le16(1) + le16(23) + le16(1) + le16(78)) +
                                    record(4, 9, le16(1) + le16(1) + le16(23) + le16(78)));
    std::string s5 = section(5, record(5, 3, std::string("Reference Book", 15)));
    return s2 + s3 + s4 + s5;
}

TEST_F(ProjectTest, NewFileHasTheHeaderAndARunWritesSectionsTwoToFive) {
    ProjectFile* project = openProject(viewer.sink, dir.file("new.vxp").c_str());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->status, 0);
    // Read while the project is still open: the header is in the file as soon as openProject
    // returns, with a starting buffer size of 10.
    EXPECT_EQ(dir.read("new.vxp"), projectHeader(10, 0x0104));
    project->clearSections(0);
    saveToProject(*viewer.set, *project);
    saveViewToProject(*viewer.app, *project);
    delete project;
    // The largest section (3 and 4, 40 bytes each) sets the buffer size.
    EXPECT_EQ(dir.read("new.vxp"), projectHeader(40, 0x0104) + defaultSections());
}

TEST_F(ProjectTest, EverythingSavedIsReadBack) {
    std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
    Library* library = viewer.set->openLibrary(lib.c_str(), nullptr);
    ASSERT_NE(library, nullptr);
    viewer.set->loadAll();
    viewer.set->flags = LibrarySet::keepHistory | LibrarySet::listLibraries | LibrarySet::historyShown;
    viewer.set->setHomeWord("BETA");
    ASSERT_TRUE(viewer.set->goToKeyword("ALPHA"));
    viewer.set->setViewState(1, 2, 3);
    ASSERT_TRUE(viewer.set->goToKeyword("GAMMA"));
    // A view state belongs to the keyword that is current when it is set. Going to GAMMA has
    // already moved ALPHA into the history with 1, 2, 3, so 4, 5, 6 is GAMMA's.
    viewer.set->setViewState(4, 5, 6);
    viewer.app->settings.Char = '#';
    viewer.app->settings.RefChar = '%';
    viewer.app->settings.Color = 0x1E;
    viewer.app->settings.HiColor = 0x2F;
    viewer.app->settings.text.tabMask = 3;
    AreaColors& colors = viewer.app->colors();
    colors.frameType = 2;
    colors.normal = 0x17;
    viewer.app->setInnerRect(ViewRect{2, 3, 20, 60});
    viewer.app->setZoomRect(ViewRect{4, 5, 10, 30});
    viewer.app->setTitle("My title");
    viewer.app->setF1Word("GAMMA");
    cycle("p.vxp", false);

    // From here on everything has to come from the project and the library file, since the viewer
    // that was set up above is gone.
    viewer.makeViewer();
    ProjectFile* project = openProject(viewer.sink, dir.file("p.vxp").c_str());
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(loadViewFromProject(*viewer.app, *project));
    EXPECT_TRUE(loadFromProject(*viewer.set, *project));
    EXPECT_EQ(project->status, 0);
    EXPECT_TRUE(project->writesAtClose());
    delete project;

    ASSERT_EQ(viewer.set->libraries.count(), 1);
    EXPECT_STREQ(viewer.set->homeWord, "BETA");
    EXPECT_EQ(viewer.set->flags, LibrarySet::keepHistory | LibrarySet::listLibraries | LibrarySet::historyShown);
    EXPECT_STREQ(viewer.set->currentText(), "GAMMA");
    std::uint16_t a, b, c;
    viewer.set->getViewState(a, b, c);
    // Packs the three values into one number, 4 * 100 + 5 * 10 + 6 = 456, so that one check covers
    // them and their order. It works because each is a single digit.
    EXPECT_EQ(a * 100 + b * 10 + c, 456);
    // Before ALPHA nothing was current: that record comes back without a keyword.
    ASSERT_EQ(viewer.set->history.count(), 2);
    EXPECT_EQ(static_cast<HistoryRecord*>(viewer.set->history.itemAt(0))->entry, nullptr);
    auto* first = static_cast<HistoryRecord*>(viewer.set->history.itemAt(1));
    ASSERT_NE(first->entry, nullptr);
    EXPECT_STREQ(first->entry->text, "ALPHA");
    EXPECT_EQ(first->viewState[0] * 100 + first->viewState[1] * 10 + first->viewState[2], 123);
    EXPECT_EQ(viewer.app->settings.Char, '#');
    EXPECT_EQ(viewer.app->settings.RefChar, '%');
    // The delimiters were not set above: loading the view has to bring them in line with Char and
    // RefChar.
    EXPECT_EQ(viewer.app->settings.wordDelimiters[0], '#');
    EXPECT_EQ(viewer.app->settings.wordDelimiters[1], '%');
    EXPECT_EQ(viewer.app->settings.Color, 0x1E);
    EXPECT_EQ(viewer.app->settings.HiColor, 0x2F);
    EXPECT_EQ(viewer.app->settings.text.tabMask, 3);
    EXPECT_EQ(viewer.app->colors().frameType, 2);
    EXPECT_EQ(viewer.app->colors().normal, 0x17);
    ViewRect w = viewer.app->innerRect();
    // Left, bottom and right get two decimal digits each: top 2, left 3, bottom 20, right 60 give
    // 2032060. The other rectangle checks below pack the same way.
    EXPECT_EQ(w.top * 1000000 + w.left * 10000 + w.bottom * 100 + w.right, 2032060);
    ViewRect z = viewer.app->zoomRect();
    EXPECT_EQ(z.top * 1000000 + z.left * 10000 + z.bottom * 100 + z.right, 4051030);
    EXPECT_STREQ(viewer.app->titleText, "My title");
    EXPECT_STREQ(viewer.app->f1Word, "GAMMA");
}

// The mouse turned off is kept in a section 7 of its own after the others, which a project of
// the defaults never has; read back, the mouse stays off until it is turned on again.
TEST_F(ProjectTest, TheMouseOffIsASeventhSectionAfterTheDefaultOnes) {
    viewer.app->mouse = false;
    cycle("m.vxp", false);
    EXPECT_EQ(dir.read("m.vxp"), projectHeader(40, 0x0104) + defaultSections() + section(7, record(7, 10, le16(1))));

    viewer.makeViewer();
    // Makes sure that the new viewer starts with the mouse on, so that the false after the cycle
    // can only come from the file.
    ASSERT_TRUE(viewer.app->mouse);
    cycle("m.vxp");
    EXPECT_FALSE(viewer.app->mouse);
    viewer.app->mouse = true;
    cycle("m.vxp", false);
    // With the mouse on no record is written for it, and the section of the earlier save is gone
    // as well.
    EXPECT_EQ(projectRecord(dir.read("m.vxp"), 7, 10), "?");
    viewer.makeViewer();
    cycle("m.vxp");
    EXPECT_TRUE(viewer.app->mouse);
}

TEST_F(ProjectTest, HistoryKeepsRepeatsAndSkipsAKeywordThatIsGone) {
    std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
    std::string state3(le16(0) + le16(0) + le16(0));
    std::string s1 = section(1, record(1, 1, lib + '\0'));
    // Three pairs of view state and keyword, the last with a keyword the library does not have.
    std::string s2 = section(2, record(2, 4, le16(1)) + record(2, 2, state3) + record(2, 3, std::string("BETA", 5)) +
                                    record(2, 2, state3) + record(2, 3, std::string("BETA", 5)) + record(2, 2, state3) +
                                    record(2, 3, std::string("VANISHED", 9)));
    std::string bytes = s1 + s2;
    dir.write("h.vxp", projectHeader(static_cast<std::uint16_t>(s2.size()), 0x0104) + bytes);
    ProjectFile* project = openProject(viewer.sink, dir.file("h.vxp").c_str());
    ASSERT_NE(project, nullptr);
    // A keyword that is gone is passed over and does not make the load fail.
    EXPECT_TRUE(loadFromProject(*viewer.set, *project));
    delete project;
    // The last pair read becomes current again: BETA, with one BETA before it.
    EXPECT_STREQ(viewer.set->currentText(), "BETA");
    ASSERT_EQ(viewer.set->history.count(), 1);
    EXPECT_STREQ(static_cast<HistoryRecord*>(viewer.set->history.itemAt(0))->entry->text, "BETA");
}

// The older header holds no buffer size, so the length of all the data behind it is taken instead:
// 20 bytes of section 5 and 18 of section 6 make 38.
TEST_F(ProjectTest, Version0103OpensWithItsWholeDataAsBufferAndIsWrittenAs0104) {
    std::string data = section(5, record(5, 3, std::string("Old one", 8))) +
                       section(6, record(6, 6, std::string("ALPHA", 6)));
    dir.write("old.vxp", projectHeader(0, 0x0103) + data);
    ProjectFile* project = openProject(viewer.sink, dir.file("old.vxp").c_str());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->status, 0);
    EXPECT_EQ(project->bufferSize(), data.size());
    EXPECT_TRUE(loadViewFromProject(*viewer.app, *project));
    EXPECT_STREQ(viewer.app->titleText, "Old one");
    EXPECT_STREQ(viewer.app->f1Word, "ALPHA");
    project->clearSections(0);
    saveViewToProject(*viewer.app, *project);
    delete project;
    std::string after = dir.read("old.vxp");
    ASSERT_GE(after.size(), 8u);
    // The last two header bytes are left out of the comparison, as they now hold a buffer size
    // worked out by the save.
    EXPECT_EQ(after.substr(0, 6), std::string("VX") + le16(0xFF70) + le16(0x0104));
}

TEST_F(ProjectTest, LongHistoryGrowsTheBufferAndASectionLongerThanTheBufferIsReadWhole) {
    std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
    viewer.set->openLibrary(lib.c_str(), nullptr);
    viewer.set->loadAll();
    // 200 pairs of 12 + 11 bytes: about 4,600 bytes of history into a buffer of 10.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(viewer.set->goToKeyword(i % 2 ? "ALPHA" : "GAMMA"));
    ProjectFile* project = openProject(viewer.sink, dir.file("g.vxp").c_str());
    ASSERT_NE(project, nullptr);
    project->clearSections(0);
    saveToProject(*viewer.set, *project);
    delete project;
    std::string bytes = dir.read("g.vxp");
    // Section 1 begins at 8, behind the header, so its length begins at 10. The low two bytes are
    // enough for a single library name.
    std::uint32_t s1 = static_cast<std::uint8_t>(bytes[10]) | static_cast<std::uint8_t>(bytes[11]) << 8;
    std::size_t at2 = 8 + 6 + s1;
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[at2]), 2);
    std::uint32_t s2 = static_cast<std::uint8_t>(bytes[at2 + 2]) | static_cast<std::uint8_t>(bytes[at2 + 3]) << 8 |
                       static_cast<std::uint8_t>(bytes[at2 + 4]) << 16;
    EXPECT_GT(s2, 4000u);
    // The header's buffer size has grown to the length of the largest section, here the history.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[6]) | static_cast<std::uint8_t>(bytes[7]) << 8, static_cast<int>(s2));

    // Read back through a buffer far smaller than the section: refilled as it is consumed.
    std::string small = bytes;
    // Patches the buffer size in the header to 64 and leaves the sections as they are.
    small[6] = 64;
    small[7] = 0;
    dir.write("g.vxp", small);
    viewer.makeViewer();
    project = openProject(viewer.sink, dir.file("g.vxp").c_str());
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(loadFromProject(*viewer.set, *project));
    EXPECT_EQ(project->status, 0);
    delete project;
    // Each of the 200 moves put what was current before it into the history, the first one a
    // record without a keyword. The last move, with i = 199, went to ALPHA, which is current and
    // so not counted.
    EXPECT_EQ(viewer.set->history.count(), 200);
    EXPECT_STREQ(viewer.set->currentText(), "ALPHA");
}

// Records queued for one section raise the buffer size before anything is written; a section
// read after them is read with that size, into a buffer as large.
TEST_F(ProjectTest, ASectionReadAfterRecordsRaisedTheBufferSizeIsReadWhole) {
    const std::string title(93, 't');
    // The title's record takes 6 + 94 = 100 bytes, more than the 16 the header names, so it can be
    // read only because the size is raised below.
    dir.write("q.vxp", projectHeader(16, 0x0104) + section(5, record(5, 3, title + '\0')));
    ProjectFile* project = openProject(viewer.sink, dir.file("q.vxp").c_str());
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(project->selectSection(7, SectionMode::write));
    ASSERT_TRUE(addBytes(*project, 1, std::string(1000, 'x').data(), 1000));
    // 1,000 bytes of data and the record's 6 bytes of header.
    EXPECT_EQ(project->bufferSize(), 1006);
    ASSERT_TRUE(project->selectSection(5, SectionMode::read));
    RecordRef r;
    ASSERT_TRUE(project->readRecord(r));
    EXPECT_STREQ(recordText(*project, r), title.c_str());
    // The end of the section also gives false, but status stays 0: that tells it from damage.
    EXPECT_FALSE(project->readRecord(r));
    EXPECT_EQ(project->status, 0);
    // Section 7 was queued only to raise the buffer size, and the file is not to be written with
    // it.
    project->leaveUnwritten();
    delete project;
}

TEST_F(ProjectTest, NoSectionReaches65536Bytes) {
    std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
    viewer.set->openLibrary(lib.c_str(), nullptr);
    viewer.set->loadAll();
    for (int i = 0; i < 4000; ++i) ASSERT_TRUE(viewer.set->goToKeyword(i % 2 ? "ALPHA" : "GAMMA"));
    ProjectFile* project = openProject(viewer.sink, dir.file("big.vxp").c_str());
    ASSERT_NE(project, nullptr);
    project->clearSections(0);
    // Leaving out the oldest history is not an error: the save returns true and status stays 0.
    EXPECT_TRUE(saveToProject(*viewer.set, *project));
    EXPECT_EQ(project->status, 0);
    delete project;

    viewer.makeViewer();
    project = openProject(viewer.sink, dir.file("big.vxp").c_str());
    ASSERT_NE(project, nullptr);
    EXPECT_LE(project->bufferSize(), 0xFFFFu);
    EXPECT_TRUE(loadFromProject(*viewer.set, *project));
    delete project;
    // The newest records are kept: 4,001 pairs of 23 bytes do not fit, about 2,800 do.
    EXPECT_GT(viewer.set->history.count(), 2500);
    EXPECT_LT(viewer.set->history.count(), 4000);
    EXPECT_STREQ(viewer.set->currentText(), "ALPHA");

    // addRecord itself refuses a record that would bring its section to 65,536 bytes.
    project = openProject(viewer.sink, dir.file("refuse.vxp").c_str());
    ASSERT_TRUE(project->selectSection(7, SectionMode::write));
    std::string chunk(60000, 'x');
    RecordRef r;
    r.id = 1;
    r.n = static_cast<std::uint16_t>(chunk.size());
    r.data = chunk.data();
    EXPECT_TRUE(project->addRecord(r));
    // The first record brought the section to 60,006 bytes; another 6,006 would make 66,012. The
    // data still points at the 60,000 bytes of chunk, so the shorter length stays inside it.
    r.n = 6000;
    EXPECT_FALSE(project->addRecord(r));
    EXPECT_EQ(project->status, ErrOutOfRange);
    project->status = 0;
    delete project;
}

TEST_F(ProjectTest, AMissingLibraryKeepsTheFileAsItWas) {
    std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
    std::string missing = dir.file("gone.qz");
    std::string bytes = projectHeader(200, 0x0104) +
                        section(1, record(1, 1, missing + '\0') + record(1, 1, lib + '\0')) +
                        section(2, record(2, 4, le16(2)));
    dir.write("m.vxp", bytes);
    cycle("m.vxp");
    // The load goes on after the missing library and opens the next one. A save from this set
    // would list only that one, yet the file has to stay as it was.
    EXPECT_EQ(viewer.set->libraries.count(), 1);
    EXPECT_TRUE(viewer.sink.holds("Ошибка инициализации "_866 + missing));
    EXPECT_EQ(dir.read("m.vxp"), bytes);
}

// A library name has no length limit: names longer than 79 characters open, and the project
// is written back with them.
TEST_F(ProjectTest, LibraryNamesLongerThan79CharactersOpen) {
    std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
    const std::string absolute = dir.file(std::string(90, 'a') + ".qz");
    // The name itself has 78 characters; it passes 79 only with the directory in front of it.
    const std::string relative = std::string(75, 'r') + ".qz";
    makeLibrary(dir, std::string(90, 'a') + ".qz", "a.asm", sampleSource());
    makeLibrary(dir, relative, "a.asm", sampleSource());
    std::string bytes = projectHeader(200, 0x0104) +
                        section(1, record(1, 1, absolute + '\0') + record(1, 1, relative + '\0') +
                                       record(1, 1, lib + '\0')) +
                        section(2, record(2, 4, le16(2)));
    dir.write("l.vxp", bytes);
    // The relative name in the project can be found only while the directory of the libraries is
    // the current one.
    vxtest::WorkingDirectory inside(dir.path());
    cycle("l.vxp");
    EXPECT_EQ(viewer.set->libraries.count(), 3);
    EXPECT_FALSE(viewer.sink.holds("Ошибка: Вне границ"_866));
    EXPECT_NE(dir.read("l.vxp").find(absolute + '\0'), std::string::npos);
}

TEST_F(ProjectTest, AFileThatIsNotALibraryIsReportedAndStopsTheLoad) {
    dir.write("text.qz", std::string(200, 'z'));
    std::string bytes = projectHeader(200, 0x0104) + section(1, record(1, 1, dir.file("text.qz") + '\0'));
    dir.write("n.vxp", bytes);
    ProjectFile* project = openProject(viewer.sink, dir.file("n.vxp").c_str());
    ASSERT_NE(project, nullptr);
    // A missing library is passed over, but a file that exists and is no library ends the load
    // with false.
    EXPECT_FALSE(loadFromProject(*viewer.set, *project));
    EXPECT_FALSE(project->writesAtClose());
    delete project;
    EXPECT_TRUE(viewer.sink.holds("При инициализации "_866 + dir.file("text.qz")));
    EXPECT_EQ(dir.read("n.vxp"), bytes);
}

struct DamageCase {
    const char* what;
    std::string bytes;
    ErrorCode status;
};

TEST_F(ProjectTest, DamagedFilesAreRefusedAndLeftUntouched) {
    // A valid section of 14 bytes, so that the cases built on it are refused for the one thing
    // changed around it.
    const std::string ok3 = section(5, record(5, 3, std::string("T", 2)));
    // A wrong magic or signature gives ErrBadParameter, and lengths that do not add up to the
    // file's size give ErrBadFormat. A header with no section is refused too, although a project
    // just created holds no more than that.
    const DamageCase cases[] = {
        {"empty file", "", ErrBadFormat},
        {"header only", projectHeader(10, 0x0104), ErrBadFormat},
        {"wrong magic", std::string("XV") + le16(0xFF70) + le16(0x0104) + le16(10) + ok3, ErrBadParameter},
        {"wrong signature", std::string("VX") + le16(0xFF62) + le16(0x0104) + le16(10) + ok3, ErrBadParameter},
        {"sections longer than the file", projectHeader(10, 0x0104) + ok3.substr(0, ok3.size() - 1), ErrBadFormat},
        {"sections shorter than the file", projectHeader(10, 0x0104) + ok3 + "xy", ErrBadFormat},
        {"truncated section header", projectHeader(10, 0x0104) + std::string("\x05\x00\x01", 3), ErrBadFormat},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("d.vxp", c.bytes);
        // The file has the same name in each case, so a message left from the case before would
        // satisfy the check below.
        viewer.sink.lines.clear();
        ProjectFile* project = openProject(viewer.sink, dir.file("d.vxp").c_str());
        // A damaged file still gives an object; the caller learns of the damage from status, not
        // from a null pointer.
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->status, c.status);
        EXPECT_FALSE(project->writesAtClose());
        EXPECT_TRUE(viewer.sink.holds(dir.file("d.vxp")));
        // With the error cleared and records queued, the delete still leaves the file alone:
        // whether the project writes at close does not hang on status.
        project->status = 0;
        saveViewToProject(*viewer.app, *project);
        delete project;
        EXPECT_EQ(dir.read("d.vxp"), c.bytes);
    }
}

TEST_F(ProjectTest, RecordsThatDoNotFitAreBadFormatNeverReadPastTheirPlace) {
    struct Case {
        const char* what;
        std::string data;
    };
    // The first record claims 40 bytes where its section has 2 left. In the last case the record
    // takes 6 + 31 = 37 bytes and the buffer holds 16.
    const Case cases[] = {
        // A record claiming more bytes than its section holds.
        {"record past its section", le16(5) + le32(8) + le16(5) + le16(3) + le16(40) + std::string("ab")},
        // A title without its NUL.
        {"text without NUL", section(5, record(5, 3, "abc"))},
        // A record longer than the buffer.
        {"record longer than buffer", section(6, record(6, 6, std::string(30, 'w') + '\0'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = projectHeader(16, 0x0104) + c.data;
        dir.write("r.vxp", bytes);
        ProjectFile* project = openProject(viewer.sink, dir.file("r.vxp").c_str());
        ASSERT_NE(project, nullptr);
        // The section lengths add up to the file's size, so the opening finds nothing wrong; the
        // damage shows only when the records are read.
        EXPECT_EQ(project->status, 0);
        EXPECT_FALSE(loadViewFromProject(*viewer.app, *project));
        EXPECT_EQ(project->status, ErrBadFormat);
        EXPECT_FALSE(project->writesAtClose());
        project->status = 0;
        delete project;
        EXPECT_EQ(dir.read("r.vxp"), bytes);
        // The text without a NUL was not taken over: the default title still stands.
        EXPECT_STREQ(viewer.app->titleText, "Reference Book");
    }
}

TEST_F(ProjectTest, ARecordOfTheRightIdButAnotherLengthIsIgnored) {
    std::string s4 = section(4, record(4, 2, std::string("\x20\x01\x1F", 3)) +
                                    record(4, 4, le16(2) + le16(10) + le16(3) + le16(50)) +
                                    record(4, 9, le16(3) + le16(4) + le16(5) + le16(6)));
    // The first record has one byte where Char takes a word. Of the two records with id 5 the
    // second goes to HiColor, so 0x2E is expected there.
    std::string s3 = section(3, record(3, 1, std::string("#")) + record(3, 7, le16('%')) + record(3, 5, le16(0x1E)) +
                                    record(3, 5, le16(0x2E)) + record(3, 8, le16(1)));
    dir.write("i.vxp", projectHeader(64, 0x0104) + s3 + s4);
    ProjectFile* project = openProject(viewer.sink, dir.file("i.vxp").c_str());
    ASSERT_NE(project, nullptr);
    // A record of another length is no damage: the load goes on with the next record and returns
    // true.
    EXPECT_TRUE(loadViewFromProject(*viewer.app, *project));
    delete project;
    EXPECT_EQ(viewer.app->settings.Char, '@');       // one byte instead of two: ignored
    EXPECT_EQ(viewer.app->settings.RefChar, '%');
    EXPECT_EQ(viewer.app->settings.HiColor, 0x2E);
    EXPECT_EQ(viewer.app->settings.text.tabMask, 1);
    EXPECT_EQ(viewer.app->colors().normal, 0x07);  // three bytes instead of six: ignored
    ViewRect w = viewer.app->innerRect();
    EXPECT_EQ(w.top * 1000000 + w.left * 10000 + w.bottom * 100 + w.right, 2031050);
    EXPECT_EQ(viewer.app->zoomRect().right, 6);
}

// A terminal that became smaller fits the window only on the screen: the project keeps the
// rectangle the user gave it.
TEST_F(ProjectTest, TheWindowsOwnRectangleIsSavedNotTheOneFittedToASmallerTerminal) {
    viewer.app->setInnerRect(ViewRect{3, 5, 20, 60});
    screenResize(12, 40);
    // Shows that the fitted rectangle is in force when the project is saved; on 12 rows the inner
    // area ends at row 10.
    ASSERT_EQ(viewer.app->innerRect().bottom, 10);
    cycle("r.vxp", false);
    screenResize(25, 80);  // the terminal of the next run has the full size
    viewer.makeViewer();
    ProjectFile* project = openProject(viewer.sink, dir.file("r.vxp").c_str());
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(loadViewFromProject(*viewer.app, *project));
    delete project;
    const ViewRect w = viewer.app->innerRect();
    EXPECT_EQ(w.top * 1000000 + w.left * 10000 + w.bottom * 100 + w.right, 3052060);
    // The zoom rectangle filled the screen: it is kept as the full screen it was, not the
    // small screen's.
    const ViewRect z = viewer.app->zoomRect();
    // Rows 1 to 23 and columns 1 to 78, the whole inside of a 25 x 80 screen.
    EXPECT_EQ(z.top * 1000000 + z.left * 10000 + z.bottom * 100 + z.right, 1012378);
}

TEST_F(ProjectTest, AWindowWiderThanTheScreenIsShiftedLeftAndCut) {
    struct Case {
        ViewRect saved, fitted;
    };
    // The limits are rows 1 to 23 and columns 1 to 78. In the first case the right edge is 100 -
    // 78 = 22 too far; shifting by 22 would put the left edge at -12, so it stops at 1 and the
    // right edge is cut to 78.
    const Case cases[] = {
        {{2, 10, 20, 100}, {2, 1, 20, 78}},   // shifted left by 22, at least 1, cut at 78
        {{2, 60, 20, 90}, {2, 48, 20, 78}},   // shifted by 12
        {{10, 5, 40, 50}, {1, 5, 23, 50}},    // too low: up, at least 1, bottom 23
        {{9, 5, 3, 50}, {1, 1, 23, 78}},      // inside out: the full inner screen
        {{5, 70, 5, 72}, {5, 64, 6, 78}},     // one line of three columns: 15 x 2 at least
        {{-3, -9, 4, 10}, {1, 1, 8, 20}},     // above and left of the screen: moved in
    };
    for (const Case& c : cases) {
        // The file's order is top, bottom, left, right, unlike that of ViewRect. A negative edge
        // goes through the cast as two's complement, -3 as 0xFFFD, and is read back as signed.
        std::string rect = le16(static_cast<std::uint16_t>(c.saved.top)) + le16(static_cast<std::uint16_t>(c.saved.bottom)) +
                           le16(static_cast<std::uint16_t>(c.saved.left)) + le16(static_cast<std::uint16_t>(c.saved.right));
        dir.write("w.vxp", projectHeader(64, 0x0104) +
                               section(4, record(4, 2, std::string("\x20\x00\x07\x70\x07\x70", 6)) + record(4, 4, rect)));
        ProjectFile* project = openProject(viewer.sink, dir.file("w.vxp").c_str());
        ASSERT_NE(project, nullptr);
        EXPECT_TRUE(loadViewFromProject(*viewer.app, *project));
        delete project;
        ViewRect w = viewer.app->innerRect();
        EXPECT_EQ(w.top, c.fitted.top);
        EXPECT_EQ(w.left, c.fitted.left);
        EXPECT_EQ(w.bottom, c.fitted.bottom);
        EXPECT_EQ(w.right, c.fitted.right);
    }
}

TEST_F(ProjectTest, SavingReopensTheHandleTheFileManagerClosed) {
    ProjectFile* project = openProject(viewer.sink, dir.file("e.vxp").c_str());
    ASSERT_NE(project, nullptr);
    // Ten other files take every handle, so the project's is closed under it.
    std::vector<ManagedFile*> others;
    for (int i = 0; i < 10; ++i) {
        std::string name = dir.file("f" + std::to_string(i));
        others.push_back(openCreate(name.c_str(), OpenReadWrite | OpenBinary, PermRead | PermWrite));
        ASSERT_NE(others.back(), nullptr);
    }
    // The ManagedFile itself stays; a handle of 0 marks it as closed for now.
    EXPECT_EQ(project->stream()->file->handle, 0);
    project->clearSections(0);
    saveToProject(*viewer.set, *project);
    saveViewToProject(*viewer.app, *project);
    delete project;
    // Released only after the project is deleted, so the save had to get its handle back while the
    // ten others were still held.
    for (ManagedFile* f : others) clearfLink(f);
    EXPECT_EQ(dir.read("e.vxp"), projectHeader(40, 0x0104) + defaultSections());
}

// Writes past 512 bytes fail (EFBIG) as they do on a full disk, in a child process of its
// own: the save fails with ErrIo, and the file stays byte for byte the one before it, with no
// temporary file left beside it.
TEST_F(ProjectTest, ASaveThatCannotBeWrittenWholeLeavesTheFileAsItWas) {
    const std::string before = projectHeader(16, 0x0104) + section(5, record(5, 3, std::string("Old title", 10)));
    dir.write("f.vxp", before);
    const std::string name = dir.file("f.vxp");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit on every path, so it does not return into the test runner and does
    // not run the fixture's destructors on the directory the parent still needs.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the child alone. With SIGXFSZ ignored above, a write beyond it
        // returns an error instead of ending the process.
        const rlimit limit{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ProjectFile* project = openProject(viewer.sink, name.c_str());
        // Its own exit code tells a failed preparation from a save that went wrong.
        if (!project || project->status != 0) ::_exit(2);
        project->clearSections(0);
        project->selectSection(5, SectionMode::write);
        // A title of 600 characters makes the new file longer than the 512 bytes allowed.
        addText(*project, 3, std::string(600, 'T').c_str());
        // Called directly instead of leaving it to the delete, so that its result can be seen; 0
        // means that the save failed.
        const int saved = project->saveProject();
        ::_exit(saved == 0 && project->status == ErrIo ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save did not fail with ErrIo";
    EXPECT_EQ(dir.read("f.vxp"), before);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"f.vxp"});
}

}  // namespace
