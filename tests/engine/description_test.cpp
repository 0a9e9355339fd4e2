// The description reader: what plain and raw mode put into the sink, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "engine/description.h"
#include "engine/library.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "support/capture_sink.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Collects every line, the reports among them; can refuse lines once `room` is used up.
class LineSink : public vxtest::LineRecorder {
public:
    // Lines without a source form go in with "", so they still take a slot in sourceForms.
    // putEntry comes through here as well, so an entry uses up room like any other line.
    int putLine(const char* text) override { return keep(text, ""); }
    int putSourceLine(const char* text, const char* own) override { return keep(text, own); }
    int putEntry(const KeywordEntry& entry) override { return putLine(entry.text); }
    int room = -1;  // lines still accepted; -1 without end
    std::vector<std::string> sourceForms;  // a UTF-8 line's own bytes, "" for any other line

private:
    // Returns 0 to refuse a line. A refused line is recorded in neither vector, and once room has
    // counted down to 0 it stays there, so later lines are refused too. The -1 default passes both
    // tests and is never counted down.
    int keep(const char* text, const char* own) {
        if (room == 0) return 0;
        if (room > 0) --room;
        sourceForms.emplace_back(own);
        return LineRecorder::putLine(text);
    }
};

using Lines = std::vector<std::string>;

// The error line that ends a report, as the tests expect it. The prefix is converted to CP866
// because the sink receives its lines in that code page.
std::string errorLine(ErrorCode code) { return std::string("Ошибка: "_866) + errorText(code); }

// A library over a temporary directory; entries are made by hand at given offsets.
class Description : public ::testing::Test {
protected:
    // The library is opened in the body, not in a member initializer, because sink is declared
    // after library and must be constructed before it is handed over. The status is cleared so
    // that a test sees what the reading sets, not what the opening left.
    Description() {
        libraryName = dosFormOf((root / "d.qz").string());
        library.reset(Library::open(sink, keywords, 0, libraryName.c_str(), &defaultSpecification));
        library->status = 0;
    }
    // The library must go first, while the sink and the keywords it was given still exist. Left to
    // member destruction, sink would end before library, since it is declared later.
    ~Description() override {
        library.reset();
        keywords.clear();
    }
    // Writes the source; returns its DOS name.
    std::string source(const std::string& bytes, const std::string& file = "s.asm") {
        // With the default name each call overwrites the same s.asm, so a name returned earlier
        // then leads to the new bytes.
        vxtest::writeFile(root / file, bytes);
        return dosFormOf((root / file).string());
    }
    // Reads the description of text declared at the line that starts with `at` in bytes.
    int read(const std::string& bytes, const char* text, bool raw, const std::string& at = "") {
        std::string name = source(bytes);
        // An empty `at` means offset 0. Otherwise `at` must occur in bytes: a failed find would
        // turn into position -1 in the cast below. In sample, "; <!-- ~alpha" is found at 8, right
        // after the eight bytes of "; head\r\n".
        std::size_t pos = at.empty() ? 0 : bytes.find(at);
        return readAt(name, text, static_cast<std::int32_t>(pos), raw);
    }
    // Makes a keyword entry that lives for this call only and points it at the given offset, which
    // is passed on unchecked so that tests can try bad ones. The sink's lines are emptied first,
    // but library->status and sink.room are left alone: a test that reads again after a failure
    // clears the status itself.
    int readAt(const std::string& name, const char* text, std::int32_t position, bool raw) {
        std::unique_ptr<KeywordEntry, void (*)(KeywordEntry*)> entry(
            newKeywordEntry(maker, text, std::strlen(text)), freeKeywordEntry);
        entry->position = position;
        sink.lines.clear();
        sink.sourceForms.clear();
        return readDescription(*library, name.c_str(), *entry, sink, raw);
    }

    vxtest::TempDir dir;
    // Initialised from dir, so dir has to stay declared before it.
    const fs::path& root = dir.path();
    std::string libraryName;
    Collection keywords{freeKeywordItem, true};
    std::unique_ptr<Library> library;
    LineSink sink;
    EntryMaker maker;
};

// Declares alpha and beta on one line but closes alpha only. The fourth line carries the mark
// without a keyword and counts as text; "after" lies past the closing line and must not show up.
const std::string sample =
    "; head\r\n"
    "; <!-- ~alpha~ ~beta~\r\n"
    ";  First line.\r\n"
    "; see <!-- nothing here\r\n"
    "; <!-- #alpha# trailing\r\n"
    "after\r\n";

TEST_F(Description, PlainModeKeepsTheTextBeforeTheMarks) {
    EXPECT_EQ(read(sample, "alpha", false, "; <!-- ~alpha"), 1);
    // The first and last "; " are what stands before the mark on the declaring and the closing
    // line.
    EXPECT_EQ(sink.lines, (Lines{"; ", ";  First line.", "; see <!-- nothing here", "; "}));
    EXPECT_EQ(library->status, 0);
}

TEST_F(Description, RawModeShowsWholeLines) {
    EXPECT_EQ(read(sample, "alpha", true, "; <!-- ~alpha"), 1);
    EXPECT_EQ(sink.lines, (Lines{"; <!-- ~alpha~ ~beta~", ";  First line.", "; see <!-- nothing here",
                                 "; <!-- #alpha# trailing"}));
}

TEST_F(Description, ASecondKeywordOfTheLineIsFoundToo) {
    EXPECT_EQ(read(sample, "beta", false, "; <!-- ~alpha"), 0);  // no closing line for beta
    // The failed reading above left its error here, and the next reading does not start by
    // clearing it.
    library->status = 0;
    // The entry still points at the start of the line, not at ~beta~ itself. The added closing
    // line has nothing before its mark, hence the empty last line.
    EXPECT_EQ(read(sample + "<!-- #beta#\r\n", "beta", false, "; <!-- ~alpha"), 1);
    EXPECT_EQ(sink.lines.front(), "; ");
    EXPECT_EQ(sink.lines.back(), "");
}

TEST_F(Description, OtherKeywordsDeclarationsAndClosingsAreDroppedInPlainMode) {
    const std::string text =
        "<!-- ~one~\r\n"
        "<!-- ~two~\r\n"
        "body\r\n"
        "<!-- #two#\r\n"
        "more\r\n"
        "<!-- #one#\r\n";
    EXPECT_EQ(read(text, "one", false), 1);
    // The two empty strings come from the lines that open and close "one", whose mark stands at
    // the very start. The lines of "two" leave nothing behind, not even an empty string.
    EXPECT_EQ(sink.lines, (Lines{"", "body", "more", ""}));
    EXPECT_EQ(read(text, "one", true), 1);
    EXPECT_EQ(sink.lines, (Lines{"<!-- ~one~", "<!-- ~two~", "body", "<!-- #two#", "more", "<!-- #one#"}));
    // Plain mode may start on a line that names other keywords only.
    EXPECT_EQ(read("<!-- ~zero~\r\n" + text, "one", false), 1);
    EXPECT_EQ(sink.lines, (Lines{"", "body", "more", ""}));
}

TEST_F(Description, TheFirstOccurrenceOfTheKeywordDecides) {
    // print is first found inside printf and followed by f: the line does not declare it.
    const std::string text = "<!-- ~printf~ ~print~\r\nx\r\n<!-- #print#\r\n";
    EXPECT_EQ(read(text, "print", false), 0);
    EXPECT_EQ(library->status, ErrNotFound);
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_GE(sink.lines.size(), 4u);
    EXPECT_EQ(sink.lines[2], "Загрузка print из "_866 + dosFormOf((root / "s.asm").string()));
    EXPECT_EQ(sink.lines[3], errorLine(ErrNotFound));
}

TEST_F(Description, AMissingClosingLine) {
    const std::string text = "<!-- ~kw~\r\nline 1\r\nline 2";
    EXPECT_EQ(read(text, "kw", false), 0);
    EXPECT_EQ(library->status, ErrNoExtensions);
    // The text read before the end stays in the sink, and the report follows it.
    EXPECT_EQ(sink.lines, (Lines{"", "line 1", "line 2", "", "********************",
                                 "Отсутствует маркировка #kw#"_866, errorLine(ErrNoExtensions), ""}));
    library->status = 0;
    // In raw mode the end of the source is an acceptable end of the description: the same text
    // succeeds, with an empty line at the end in place of the report.
    EXPECT_EQ(read(text, "kw", true), 1);
    EXPECT_EQ(sink.lines, (Lines{"<!-- ~kw~", "line 1", "line 2", ""}));
}

TEST_F(Description, NoDeclarationUpToTheEndIsOneNotFoundReport) {
    // The linked line names another keyword only; plain mode reads on and meets the end.
    const std::string name = dosFormOf((root / "s.asm").string());
    EXPECT_EQ(read("<!-- ~other~\r\ntext\r\n", "kw", false), 0);
    EXPECT_EQ(library->status, ErrNotFound);
    // "text" is not delivered, since no declaration of kw came before it. The row of asterisks
    // appears once: a missing declaration is not also reported as a missing closing line.
    EXPECT_EQ(sink.lines, (Lines{"", "********************", "Загрузка kw из "_866 + name, errorLine(ErrNotFound)}));
}

TEST_F(Description, DelimitersOfTheUpperHalfWork) {
    Specification spec = defaultSpecification;
    // Both delimiters and the letters of the keyword are above 0x7F, so they are negative where
    // char is signed. The bytes 0xFE and 0xF9 cannot occur in valid UTF-8, and the body is
    // expected back unchanged as CP866.
    spec.KeyWordON = '\xFE';
    spec.KeyWordOFF = '\xF9';
    library->header.spec = spec;
    const std::string word = "слово"_866, body = "текст"_866;
    const std::string text = "<!-- \xFE" + word + "\xFE\r\n" + body + "\r\n<!-- \xF9" + word + "\xF9\r\n";
    EXPECT_EQ(read(text, word.c_str(), false), 1);
    EXPECT_EQ(sink.lines, (Lines{"", body, ""}));
}

TEST_F(Description, LineEndsInLineFeedAloneAndLongLinesInPieces) {
    std::string longLine(300, 'w');
    const std::string text = "x <!-- ~kw~\n" + longLine + "\n<!-- #kw#";
    EXPECT_EQ(read(text, "kw", false, "x <!--"), 1);
    // The 300 characters are cut at 255, which leaves 45 for the second piece. The closing line is
    // recognised although no line end follows it.
    EXPECT_EQ(sink.lines, (Lines{"x ", std::string(255, 'w'), std::string(45, 'w'), ""}));
}

TEST_F(Description, FailuresOfTheSourceAndThePosition) {
    std::string name = source("<!-- ~kw~\r\n<!-- #kw#\r\n");
    EXPECT_EQ(readAt(dosFormOf((root / "gone.asm").string()), "kw", 0, false), 0);
    EXPECT_EQ(library->status, ErrNotFound);
    ASSERT_EQ(sink.lines.size(), 4u);
    EXPECT_EQ(sink.lines[3], errorLine(ErrNotFound));

    library->status = 0;
    EXPECT_EQ(readAt(name, "kw", -5, false), 0);  // cannot be reached: not reported
    EXPECT_EQ(library->status, ErrBadFormat);
    EXPECT_TRUE(sink.lines.empty());

    // A link at or past the end points at no declaration.
    for (std::int32_t at : {22, 500}) {
        library->status = 0;
        EXPECT_EQ(readAt(name, "kw", at, false), 0) << at;
        EXPECT_EQ(library->status, ErrNotFound);
        EXPECT_EQ(sink.lines.back(), errorLine(ErrNotFound));
        EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "********************"), 1);
    }
}

// Mixes Cyrillic, typographic signs that have a plain substitute, a line of pure ASCII and
// characters that CP866 lacks.
const std::string utf8Sample =
    "// <!-- ~копия~ ~«x»~\n"
    "// Копирует “как есть” — без изменений…\n"
    "plain ASCII line\n"
    "// 漢字 € ☺\n"
    "// <!-- #копия# конец\n";

TEST_F(Description, AUtf8DescriptionArrivesInCp866WithItsOwnBytes) {
    const std::string body = "// Копирует \"как есть\" - без изменений..."_866;
    EXPECT_EQ(read(utf8Sample, "копия"_866, false), 1);
    // Curly quotes become straight ones, the long dash a hyphen and the ellipsis three dots.
    // Characters without a substitute give one "?" each, however many bytes they take in UTF-8.
    EXPECT_EQ(sink.lines, (Lines{"// ", body, "plain ASCII line", "// ?? ? ?", "// "}));
    // The pure ASCII line has no form of its own. The opening and closing lines do, although the
    // part kept is just "// ": their full lines hold Cyrillic, and the form is cut before the mark
    // like the text.
    EXPECT_EQ(sink.sourceForms, (Lines{"// ", "// Копирует “как есть” — без изменений…", "", "// 漢字 € ☺", "// "}));
    EXPECT_EQ(library->status, 0);

    EXPECT_EQ(read(utf8Sample, "копия"_866, true), 1);  // raw: whole lines
    EXPECT_EQ(sink.lines.front(), "// <!-- ~копия~ ~\"x\"~"_866);
    EXPECT_EQ(sink.lines.back(), "// <!-- #копия# конец"_866);
    EXPECT_EQ(sink.sourceForms.front(), "// <!-- ~копия~ ~«x»~");
    EXPECT_EQ(sink.sourceForms.back(), "// <!-- #копия# конец");
    EXPECT_EQ(sink.lines.size(), 5u);
}

TEST_F(Description, ALongUtf8LineComesInPiecesOfCp866Characters) {
    std::string letters;  // 300 letters: 600 bytes of UTF-8
    for (int i = 0; i < 300; ++i) letters += i % 2 ? "я" : "Ё";
    std::string cp866Letters = cp866::fromUtf8Text(letters);
    ASSERT_EQ(cp866Letters.size(), 300u);
    EXPECT_EQ(read("<!-- ~kw~\n" + letters + "\n<!-- #kw#\n", "kw", false), 1);
    EXPECT_EQ(sink.lines, (Lines{"", cp866Letters.substr(0, 255), cp866Letters.substr(255), ""}));
    // The limit counts CP866 characters, not source bytes: 255 two-byte letters make 510 bytes, so
    // the source form is cut at the same letter and no letter is split.
    EXPECT_EQ(sink.sourceForms, (Lines{"", letters.substr(0, 510), letters.substr(510), ""}));
}

TEST_F(Description, ASinkOutOfMemoryStopsTheReading) {
    // Accepts the empty opening line and "a" and refuses "b". The refusal shows as ErrNoMemory,
    // and the lines already taken stay.
    sink.room = 2;
    EXPECT_EQ(read("<!-- ~kw~\r\na\r\nb\r\nc\r\n<!-- #kw#\r\n", "kw", false), 0);
    EXPECT_EQ(library->status, ErrNoMemory);
    EXPECT_EQ(sink.lines, (Lines{"", "a"}));
}

// The reading from the file serves as the reference, so no expected lines are spelled out.
// `pieces` sets line ends around the 255-character cut: a line exactly full, one of 254 with an
// extra CR, one a character too long, one of two full pieces, and a full one followed by a CR
// inside the line.
TEST_F(Description, FromTheSourcesBytesInMemoryAsFromItsFile) {
    // Each case read from the file and from its bytes: the same lines, source forms, result,
    // status and reports.
    const std::string pieces = "<!-- ~kw~\r\n" + std::string(255, 'x') + "\r\n" + std::string(254, 'y') + "\r\r\n" +
                               std::string(256, 'z') + "\r\n" + std::string(510, 'w') + "\n" + std::string(255, 'v') +
                               "\r" + std::string(3, 'u') + "\n<!-- #kw#";
    // The case with a NUL gives its length, 29 = 11 + 7 + 11, because a string built from the bare
    // literal would stop at the NUL.
    struct Case {
        std::string bytes;
        const char* keyword;
        std::int32_t position;
        bool raw;
    } cases[] = {
        {sample, "alpha", 8, false},
        {sample, "alpha", 8, true},
        {sample, "beta", 8, false},  // no closing line
        {pieces, "kw", 0, false},
        {"<!-- ~kw~\r\ntext\x1a after\r\n<!-- #kw#\r\n", "kw", 0, false},  // the text ends at a Ctrl-Z
        {"<!-- ~kw~\r\ntext\r\n\x1a<!-- #kw#\r\n", "kw", 0, true},
        {"<!-- ~kw~\x1a\r\n<!-- #kw#\r\n", "kw", 0, false},
        {"\x1a<!-- ~kw~\r\ntext\r\n<!-- #kw#\r\n", "kw", 1, false},  // read from past a Ctrl-Z
        {std::string("<!-- ~kw~\r\nab\0cd\r\n<!-- #kw#\r\n", 29), "kw", 0, false},  // a NUL in the text
        {"<!-- ~kw~\nlast line\r", "kw", 0, true},
        {"<!-- ~other~\r\ntext\r\n", "kw", 0, false},
        {"<!-- ~kw~\r\n<!-- #kw#\r\n", "kw", 500, false},
        {"<!-- ~kw~\r\n<!-- #kw#\r\n", "kw", -5, false},
        {utf8Sample, "копия"_866, 0, false},
        {utf8Sample, "копия"_866, 0, true},
        {"<!-- ~kw~\n" + std::string(300, 'a') + "я\n<!-- #kw#\n", "kw", 0, false},
    };
    // Shared by the cases on purpose of comparison: what one case leaves in it must not show in
    // the next.
    DescriptionLines lines;
    for (const Case& c : cases) {
        const std::string name = source(c.bytes);
        library->status = 0;
        const int fromFile = readAt(name, c.keyword, c.position, c.raw);
        // Copied now, because the sink is emptied and filled again by the second reading.
        const Lines fileLines = sink.lines, fileForms = sink.sourceForms;
        const ErrorCode fileStatus = library->status;

        std::unique_ptr<KeywordEntry, void (*)(KeywordEntry*)> entry(
            newKeywordEntry(maker, c.keyword, std::strlen(c.keyword)), freeKeywordEntry);
        entry->position = c.position;
        // This reader is told by its caller whether the source is UTF-8, so the encoding is worked
        // out from the whole of the bytes beforehand.
        cp866::SourceEncoding encoding;
        encoding.take(c.bytes);
        sink.lines.clear();
        sink.sourceForms.clear();
        // Kept apart from library->status, which still belongs to the reading from the file. The
        // same sink is passed twice, so lines and reports land in one list and their order is
        // compared too.
        ErrorCode status = 0;
        const int fromBytes = readDescriptionIn(library->header.spec, c.bytes, encoding.utf8(), name.c_str(), *entry, lines,
                                                sink, sink, status, c.raw);
        EXPECT_EQ(fromBytes, fromFile) << c.bytes;
        EXPECT_EQ(status, fileStatus) << c.bytes;
        EXPECT_EQ(sink.lines, fileLines) << c.bytes;
        EXPECT_EQ(sink.sourceForms, fileForms) << c.bytes;
    }
}

TEST_F(Description, NextLineReportsWhatItFound) {
    std::string name = source("text\r\n<!-- ~kw~\r\n");
    ManagedFile* file = openExisting(name.c_str(), OpenReadOnly | OpenText, PermRead);
    ASSERT_NE(file, nullptr);
    TextFile stream(file);
    DescriptionLines lines(stream);
    char buffer[descriptionLineMax + 1];
    // The three calls share one stream and each goes on where the last stopped, so their order
    // matters. 0 means an ordinary line; the declaration of kw and the end of the source both give
    // another value.
    EXPECT_EQ(nextDescriptionLine(*library, true, buffer, "kw", lines), 0);
    EXPECT_STREQ(buffer, "text");
    EXPECT_NE(nextDescriptionLine(*library, false, buffer, "kw", lines), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_NE(nextDescriptionLine(*library, true, buffer, "kw", lines), 0);  // the end, raw
    EXPECT_EQ(library->status, 0);
}

TEST_F(Description, AStreamWhoseHandleWasClosedEndsAtOnce) {
    std::string name = source("<!-- ~kw~\r\ntext\r\n<!-- #kw#\r\n");
    ManagedFile* file = openExisting(name.c_str(), OpenReadOnly | OpenText, PermRead);
    ASSERT_NE(file, nullptr);
    TextFile stream(file);
    suspend(file);  // handle 0 now: never taken for standard input
    DescriptionLines lines(stream);
    char buffer[descriptionLineMax + 1];
    EXPECT_NE(nextDescriptionLine(*library, true, buffer, "kw", lines), 0);
    // The buffer was never initialised, so this also checks that the call leaves an empty string
    // when there is nothing to read.
    EXPECT_STREQ(buffer, "");
}

}  // namespace
