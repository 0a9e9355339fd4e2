// The specification file reader on real files: settings, notices and reports line by line.
#include <gtest/gtest.h>

#include <cstring>

#include "builder/specfile.h"
#include "builder/vxbuild_support.h"
#include "common/messages.h"
#include "engine/library.h"
#include "platform/text/cp866.h"

namespace {

// Feeds specification files to the reader and checks the record it fills and the lines it sends to
// the sink. Each table row pairs the file's bytes with the expected messages and record, and one
// parameterized test runs them all; tests on the bare fixture cover a missing file, two files read
// in turn and the tail of a field. Every test starts with a new sink and the default record, so a
// setting that the file leaves out must come back as its default. Messages and text are compared
// in UTF-8.
struct SpecCase {
    const char* title;
    std::string file;              // bytes of the specification file
    std::string lines;             // expected sink lines after the reading line, UTF-8, LF-joined
    LibSpec result;                // the record afterwards
};

// GoogleTest finds this overload by argument type and names a failing case by its title instead of
// dumping the struct's bytes.
void PrintTo(const SpecCase& c, std::ostream* os) { *os << c.title; }

// What comes before an error: the tests append the rejected value or file name, then the error
// line.
const std::string report = "\n********************\n";

class SpecFileBase : public ::testing::Test {
protected:
    // The reader changes only what a file sets, so the record needs its defaults before the first
    // read.
    void SetUp() override {
        sink = new ConsoleSink;
        record = defaultSpecification;
    }
    void TearDown() override {
        delete sink;
    }
    // Every line the sink received, each followed by LF.
    std::string received() const {
        std::string out;
        // The sink's collection counts from 1, so count() itself is the last valid index.
        for (std::int32_t i = 1; i <= sink->lines().count(); ++i)
            out += static_cast<const char*>(sink->lines().itemAt(i)) + std::string("\n");
        return cp866::toUtf8(out);
    }
    // Shows text only; what lies behind a shorter value needs a comparison of raw bytes, as in the
    // last test.
    static LibSpec asLib(const Specification& s) {
        return {cp866::toUtf8(s.BeginMark), s.KeyWordON, s.KeyWordOFF, cp866::toUtf8(s.RefComment)};
    }
    ConsoleSink* sink = nullptr;
    Specification record{};
    TempDir dir;
};

// Adds the parameter to the fixture here, not in the base, so that TEST_F can still use the base
// without one.
class SpecFile : public SpecFileBase, public ::testing::WithParamInterface<SpecCase> {};

TEST_P(SpecFile, SettingsAndMessages) {
    const SpecCase& c = GetParam();
    dir.write("test.spc", c.file);
    std::string name = (dir.path() / "test.spc").string();
    // Refused settings do not make the read fail: rows that expect an error report get the
    // record's address back too.
    EXPECT_EQ(readSpecification(*sink, name.c_str(), record), &record);
    // The path differs from run to run, so the reading line is built here and the table holds only
    // what follows it.
    EXPECT_EQ(received(), "Чтение спецификации из: " + name + "\n\n" + c.lines);
    LibSpec got = asLib(record);
    EXPECT_EQ(got.beginMark, c.result.beginMark);
    EXPECT_EQ(got.keyWordOn, c.result.keyWordOn);
    EXPECT_EQ(got.keyWordOff, c.result.keyWordOff);
    EXPECT_EQ(got.refComment, c.result.refComment);
}

// Must agree with defaultSpecification; the EmptyFile row checks that.
const LibSpec defaults;

LibSpec with(std::string mark, char on, char off, std::string comment) {
    return {std::move(mark), on, off, std::move(comment)};
}

// The length rows come at the limit: a mark of 15 characters is taken, one of 16 is reported and
// the value in force stays, as does a comment of 46. In PercentInAValue the first line sets %s%d
// and the second is refused, so the notice must print %s%d literally, not as a format. Titles
// become test names, so they hold only letters and digits and may not repeat.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpecFile,
    ::testing::Values(
        SpecCase{"AllFour",
                 "BeginMark=(*\r\nKeyWordON=@\r\nKeyWordOFF=$\r\nRefComment=Unit library\r\n", "",
                 with("(*", '@', '$', "Unit library")},
        SpecCase{"EmptyFile", "", "", defaults},
        SpecCase{"SmallLettersAndBlanksAroundTheEqualSign", "beginmark  =  (*\r\n", "",
                 with("(*", '~', '#', "No comment")},
        SpecCase{"TabsAndLeadingBlanks", " \t KeyWordOFF\t=\t!\n", "", with("<!--", '~', '!', "No comment")},
        SpecCase{"LfLineEndsAndNoFinalLineEnd", "KeyWordON=@\nRefComment=last line", "",
                 with("<!--", '@', '#', "last line")},
        SpecCase{"BeginMarkOf16Characters", "BeginMark=0123456789abcdef\r\n",
                 report + "0123456789abcdef\nОшибка: Вне границ\n"
                          "; BeginMark используется по умолчанию\nBeginMark=<!--\n",
                 defaults},
        SpecCase{"BeginMarkOf15Characters", "BeginMark=0123456789abcde\r\n", "",
                 with("0123456789abcde", '~', '#', "No comment")},
        SpecCase{"KeyWordOnWithoutValue", "KeyWordON=\r\n",
                 "; KeyWordON используется по умолчанию\nKeyWordON=~\n", defaults},
        SpecCase{"KeyWordOnWithoutEqualSign", "KeyWordON ~\r\n",
                 "; KeyWordON используется по умолчанию\nKeyWordON=~\n", defaults},
        // Only the key's own length is compared: KeyWordONX is a KeyWordON line without "=".
        SpecCase{"LongerWordBeginningWithAKey", "KeyWordONX=@\r\n",
                 "; KeyWordON используется по умолчанию\nKeyWordON=~\n", defaults},
        SpecCase{"RefCommentTakenWholeWithBlanksAndSemicolon", "RefComment=C library   ; comment\r\n",
                 "", with("<!--", '~', '#', "C library   ; comment")},
        SpecCase{"RefCommentOf46Characters", "RefComment=" + std::string(46, 'c') + "\r\n",
                 report + std::string(46, 'c') +
                     "\nОшибка: Вне границ\n; RefComment используется по умолчанию\n"
                     "RefComment=No comment\n",
                 defaults},
        SpecCase{"CommentsAndOtherWordsAreIgnored",
                 "; BeginMark=(*\r\n\r\n   \r\nOther=1\r\nMark=x\r\n", "", defaults},
        // Each valid setting replaces the value; the notice shows the value in force.
        SpecCase{"LaterSettingsReplaceEarlierOnes",
                 "KeyWordON=@\r\nKeyWordON=\r\nKeyWordON=%\r\n",
                 "; KeyWordON используется по умолчанию\nKeyWordON=@\n",
                 with("<!--", '%', '#', "No comment")},
        SpecCase{"CyrillicComment", cp866Bytes("RefComment=Справочник\r\n"), "",
                 with("<!--", '~', '#', "Справочник")},
        SpecCase{"PercentInAValue", "BeginMark=%s%d\r\nBeginMark=" + std::string(16, '%') + "\r\n",
                 report + std::string(16, '%') +
                     "\nОшибка: Вне границ\n; BeginMark используется по умолчанию\nBeginMark=%s%d\n",
                 with("%s%d", '~', '#', "No comment")}),
    [](const ::testing::TestParamInfo<SpecCase>& info) { return info.param.title; });

TEST_F(SpecFileBase, MissingFileLeavesTheRecordAndGivesNone) {
    std::string name = (dir.path() / "none.spc").string();
    Specification before = record;
    EXPECT_EQ(readSpecification(*sink, name.c_str(), record), nullptr);
    EXPECT_EQ(received(), "Чтение спецификации из: " + name + "\n\n" + report + name +
                              "\nОшибка: Образец не найден\n");
    // Compares the whole record as bytes, so a change behind the end of a text would show as well.
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

// The second file sets only KeyWordOFF; its empty KeyWordON must keep the @ of the first file and
// not return to the default ~.
TEST_F(SpecFileBase, SecondFileStartsFromTheFirst) {
    dir.write("one.spc", "BeginMark=(*\r\nKeyWordON=@\r\n");
    dir.write("two.spc", "KeyWordOFF=$\r\nKeyWordON=\r\n");
    std::string one = (dir.path() / "one.spc").string(), two = (dir.path() / "two.spc").string();
    ASSERT_TRUE(readSpecification(*sink, one.c_str(), record));
    ASSERT_TRUE(readSpecification(*sink, two.c_str(), record));
    LibSpec got = asLib(record);
    EXPECT_EQ(got.beginMark, "(*");
    EXPECT_EQ(got.keyWordOn, '@');
    EXPECT_EQ(got.keyWordOff, '$');
    // The sink holds the lines of both reads, but an accepted setting prints nothing, so this line
    // can only be the notice from the second file.
    EXPECT_NE(received().find("KeyWordON=@\n"), std::string::npos) << received();
}

// The field is written whole, so a shorter mark leaves no bytes of the longer one behind
// (the merge compares the whole BeginMark field).
TEST_F(SpecFileBase, ShorterBeginMarkClearsTheRestOfTheField) {
    // The first mark fills ten bytes and the second only two; without clearing, 23456789 would
    // remain after the new mark.
    dir.write("m.spc", "BeginMark=0123456789\r\nBeginMark=(*\r\n");
    std::string name = (dir.path() / "m.spc").string();
    ASSERT_TRUE(readSpecification(*sink, name.c_str(), record));
    // The initializer gives two characters and the language sets the other 14 to zero, which is
    // the full field expected.
    char expected[16] = {'(', '*'};
    EXPECT_EQ(std::memcmp(record.BeginMark, expected, 16), 0);
}

}  // namespace
