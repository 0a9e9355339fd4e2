// Line output through the sink, formatting limits, the error report, the console sink.
#include "common/messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/cp866.h"
#include "support/capture_sink.h"
#include "support/tempdir.h"

// The engine's entry, reduced to its text for these tests.
class KeywordEntry {
public:
    const char* text;
};
// Class and function stand at global scope on purpose: within the unnamed namespace KeywordEntry
// would be a different type, and putEntry below would override nothing.
const char* keywordText(const KeywordEntry& entry) { return entry.text; }

namespace {

// Records every line; answers 0 from the line numbered stopAt (1-based) on.
class RecordingSink : public vxtest::LineRecorder {
public:
    // Zero means the sink never asks to stop.
    std::size_t stopAt = 0;
    int putLine(const char* text) override {
        LineRecorder::putLine(text);
        // The line is recorded before the answer is worked out, so the line answered with 0 is in
        // the record too. With stopAt 2 the first line gives 1 < 2 and the second 2 < 2. Clearing
        // lines starts the count again.
        return stopAt == 0 || lines.size() < stopAt;
    }
    int putEntry(const KeywordEntry& entry) override { return putLine(keywordText(entry)); }
};

// A recording sink for one test.
class Messages : public ::testing::Test {
protected:
    RecordingSink sink;
};

using Lines = std::vector<std::string>;

std::string errorLine(const char* utf8) { return cp866::fromUtf8(std::string("Ошибка: ") + utf8); }

}  // namespace

TEST_F(Messages, PutTextCutsAtLineFeeds) {
    struct Case { const char* text; Lines lines; };
    // A text with n line feeds gives n + 1 lines, so a final line feed adds an empty line and an
    // empty text still gives one. Carriage returns are not line ends here and stay in the line.
    const Case cases[] = {
        {"a\nb", {"a", "b"}}, {"a\n", {"a", ""}}, {"", {""}},
        {"\n\n", {"", "", ""}}, {"a\r\nb\r", {"a\r", "b\r"}},
    };
    for (const Case& c : cases) {
        sink.lines.clear();
        EXPECT_EQ(putText(sink, c.text), 1) << c.text;
        EXPECT_EQ(sink.lines, c.lines) << c.text;
    }
}

TEST_F(Messages, PutTextStopsWhenTheSinkAsksAndLeavesTheTextAlone) {
    const char text[] = "one\ntwo\nthree";
    sink.stopAt = 2;
    EXPECT_EQ(putText(sink, text), 0);
    // "two" gets the answer 0 but has already been taken; "three" is never offered.
    EXPECT_EQ(sink.lines, (Lines{"one", "two"}));
    EXPECT_STREQ(text, "one\ntwo\nthree");
    sink.lines.clear();
    sink.stopAt = 1;
    EXPECT_EQ(putText(sink, "last"), 0);   // the last line's answer is the result
}

TEST_F(Messages, PrintMessageFormatsAndCutsAt255) {
    EXPECT_EQ(printMessage(sink, "%d-%s\n%c", 5, "x", 'y'), 1);
    EXPECT_EQ(sink.lines, (Lines{"5-x", "y"}));
    sink.lines.clear();
    // Unlike putText, which sends one empty line for "", an empty formatted message sends no line
    // and gives 0.
    EXPECT_EQ(printMessage(sink, "%s", ""), 0);   // nothing comes out of an empty message
    EXPECT_TRUE(sink.lines.empty());
    std::string longText(300, 'w');
    EXPECT_EQ(printMessage(sink, "<%s>", longText.c_str()), 1);
    ASSERT_EQ(sink.lines.size(), 1u);
    // 255 characters are kept in all: the '<' and 254 of the 300 letters. The closing '>' is lost
    // with the rest.
    EXPECT_EQ(sink.lines[0], "<" + std::string(254, 'w'));
}

TEST_F(Messages, ErrorReportWithABareText) {
    reportError(sink, ErrBadParameter, "LIB.QZ");
    // With no further arguments the text is not used as a format, so a file name may contain
    // percent signs.
    reportError(sink, ErrNotFound, "C:\\A%sB%n%d.LST");   // shown as it stands
    // An empty text leaves out its own line: this report has three lines where the two before it
    // have four.
    reportError(sink, ErrIo, "");
    EXPECT_EQ(sink.lines, (Lines{"", "********************", "LIB.QZ", errorLine("Неверный параметр"),
                                 "", "********************", "C:\\A%sB%n%d.LST",
                                 errorLine("Образец не найден"),
                                 "", "********************", errorLine("Ввода/вывода")}));
}

TEST_F(Messages, ErrorReportWithAFormat) {
    // An argument after the text turns it into a format.
    reportError(sink, ErrBadFormat, "Загрузка %s из %s"_866, "A.QZ", "B.QZ");
    EXPECT_EQ(sink.lines, (Lines{"", "********************", cp866::fromUtf8("Загрузка A.QZ из B.QZ"),
                                 errorLine("Неверный формат файла")}));
}

TEST_F(Messages, ErrorReportGoesOnWhenTheSinkStops) {
    // From the first line on, each answer is 0. That cuts off the asterisks after the empty line,
    // but the name and the error line are still sent, so a stopped sink does not lose the error.
    sink.stopAt = 1;
    reportError(sink, ErrDuplicate, "X");
    EXPECT_EQ(sink.lines, (Lines{"", "X", errorLine("Дублирование")}));
}

TEST(MessagesNoSink, NothingIsWrittenWithoutASink) {
    SilentSink none;
    EXPECT_EQ(putText(none, "lost"), 0);
}

namespace {

// Runs show with standard output sent to a temporary file; returns the file's bytes.
std::string shownBytes(ConsoleSink& sink, int times) {
    vxtest::TempDir dir;
    std::string name = (dir.path() / "out").string();
    // Opened for reading as well, because the same descriptor is read back after the output.
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // The redirection works on descriptor 1, so show must have passed on all its bytes by the time
    // it returns. The copy kept here is what standard output is restored from.
    int saved = ::dup(1);
    ::dup2(fd, 1);
    // A failed show is only noted and the loop goes on, so that standard output is restored below
    // in any case.
    for (int i = 0; i < times; ++i) EXPECT_EQ(sink.show(), 1);
    ::dup2(saved, 1);
    ::close(saved);
    std::string data;
    char buf[65536];
    ::lseek(fd, 0, SEEK_SET);
    // Descriptor 1 shared its file offset with fd, which stood at the end after the writing, hence
    // the seek to the start. The loop ends at the end of the file and also on a read error.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) data.append(buf, n);
    ::close(fd);
    return data;
}

}  // namespace

TEST(ConsoleSink, HoldsLinesUntilShowAndWritesThemAsDosText) {
    ConsoleSink sink;
    putText(sink, "first\n\n\x8D\xA5\xE2");
    KeywordEntry entry{"mov"};
    EXPECT_EQ(sink.putEntry(entry), 1);
    // Three lines from the text, the middle one empty, and one from the entry.
    EXPECT_EQ(sink.lines().count(), 4);
    // Shown twice: the lines stay after show.
    EXPECT_EQ(shownBytes(sink, 2), std::string("first\r\n\r\n\x8D\xA5\xE2\r\nmov\r\n") +
                                       "first\r\n\r\n\x8D\xA5\xE2\r\nmov\r\n");
}

TEST(ConsoleSink, KeepsTheOwnBytesOfUtf8LinesForAUtf8Output) {
    ConsoleSink sink;
    ASSERT_EQ(sink.putLine("\x8D\xA5\xE2"), 1);
    // A source line is given twice, in code page 866 and in its own UTF-8 bytes. The first form
    // has only plain quotes and a hyphen, so the original could not be rebuilt from it.
    ASSERT_EQ(sink.putSourceLine("\"\xAA\xAE\xAF\xA8\xEF\" -", "«копия» —"), 1);
    ASSERT_EQ(sink.putLine("end"), 1);
    ASSERT_EQ(sink.putSourceLine("\xA4\xA0", "да"), 1);
    ASSERT_EQ(sink.lines().count(), 4);
    // The list itself holds the code page 866 form.
    EXPECT_STREQ(static_cast<const char*>(sink.lines().itemAt(2)), "\"\xAA\xAE\xAF\xA8\xEF\" -");
    ::unsetenv("VXCHARSET");
    EXPECT_EQ(shownBytes(sink, 1), "\x8D\xA5\xE2\r\n\"\xAA\xAE\xAF\xA8\xEF\" -\r\nend\r\n\xA4\xA0\r\n");
    ::setenv("VXCHARSET", "UTF-8", 1);
    // The lines were put before the variable was set, so the output form is chosen at show. Lines
    // from putLine are converted, source lines come out in their own bytes, and the line end is a
    // bare LF instead of CR LF.
    EXPECT_EQ(shownBytes(sink, 2), "Нет\n«копия» —\nend\nда\nНет\n«копия» —\nend\nда\n");
    ::unsetenv("VXCHARSET");
}

TEST(ConsoleSink, ShowsEveryLineOfALargeListingInOrder) {
    ConsoleSink sink;
    std::string expected;
    // 30000 lines come to 408890 bytes, several times the buffer of shownBytes, so a piece lost or
    // swapped anywhere in the output would show.
    for (int i = 0; i < 30000; ++i) {
        std::string line = "keyword" + std::to_string(i);
        ASSERT_EQ(sink.putLine(line.c_str()), 1);
        expected += line + "\r\n";
    }
    EXPECT_EQ(shownBytes(sink, 1), expected);
}
