// Lookup inputs: the word rule, the word at a line and column, the clipboard word, list files.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/collection.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/paths.h"
#include "platform/terminal/clipboard.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "support/capture_sink.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Collects the lines of every report a test's calls give it.
using LineSink = vxtest::LineRecorder;

using vxtest::TempDir;

// Both halves are code page 866 bytes, so the result can be compared directly with a line the sink
// recorded.
std::string errorLine(ErrorCode code) { return std::string("Ошибка: "_866) + errorText(code); }

// Each byte goes through unsigned char because toupper has undefined behaviour for a negative
// char, which bytes above 0x7F are where char is signed.
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// --- extractWord ---

struct WordCase {
    const char* text;
    int position;
    const char* word;
    // What extractWord returns. It can differ from the length of word: at the end of a text the
    // NUL itself is taken, so word is empty while the count is 1.
    int count;
};

TEST(ExtractWord, TakesTheWordOrDelimiterAtThePosition) {
    // Kept in a named string because the table stores its c_str() pointers, which must stay valid
    // until the loop is done.
    const std::string cyr = "Привет_мир"_866;
    const WordCase cases[] = {
        {"  x = foo(bar);", 6, "foo", 3},   // on the f
        {"  x = foo(bar);", 7, "foo", 3},   // on either o
        {"  x = foo(bar);", 8, "foo", 3},
        {"  x = foo(bar);", 9, "(", 1},     // a delimiter alone
        {"  x = foo(bar);", 0, "x", 1},     // leading blanks: the word after them
        {"  x = foo(bar);", 5, "=", 1},
        {"ab   cd", 3, "ab", 2},            // blanks between words: the word on the left
        {"", 0, "", 0},
        {"   ", 1, "", 0},
        {"GET_NAME2 x", 4, "GET_NAME2", 9},
        {cyr.c_str(), 3, cyr.c_str(), static_cast<int>(cyr.size())},
        {"a.b", 0, "a", 1},
        {"a.b", 1, ".", 1},
        {"a.b", 2, "b", 1},
        {"abc", 3, "", 1},                  // at the end of a text: the NUL
        {"abc", 99, "", 1},
        {"abc", -4, "abc", 3},
        {"x\ty", 1, "x", 1},
    };
    for (const auto& c : cases) {
        // The filling makes the rows that expect "" meaningful: extractWord has to write an empty
        // string even when it returns 0.
        char out[64] = "junk";
        EXPECT_EQ(extractWord(c.text, c.position, out, sizeof out, defaultWordDelimiters), c.count)
            << '"' << c.text << "\" at " << c.position;
        EXPECT_STREQ(out, c.word) << '"' << c.text << "\" at " << c.position;
    }
}

TEST(ExtractWord, CutsAWordTooLongForOutAndWorksInPlace) {
    char out[4];
    // The buffer holds three letters and the NUL, so "abcdef" is cut to "abc". The result is then
    // 4, neither the 6 letters of the word nor the 3 that were kept.
    EXPECT_EQ(extractWord("abcdef", 2, out, sizeof out, defaultWordDelimiters), 4);
    EXPECT_STREQ(out, "abc");

    char line[] = "  call  printf(x)";
    // Text and out are the same array. Index 10 is the i of printf, which begins at index 8, so
    // the word is moved down to index 0 over the text it is read from.
    EXPECT_EQ(extractWord(line, 10, line, sizeof line, defaultWordDelimiters), 6);
    EXPECT_STREQ(line, "printf");
}

TEST(ExtractWord, DelimitersOfTheUpperHalfPartWords) {
    // The viewer puts its mark characters (here 0xFE and 0xF9) in the first two places.
    char set[36];
    // Copied by size and not as a string, so exactly 36 bytes are taken whatever their values;
    // defaultWordDelimiters must be at least that long.
    std::memcpy(set, defaultWordDelimiters, sizeof set);
    set[0] = '\xFE';
    set[1] = '\xF9';
    char out[16];
    // Index 3 is the m. The word runs over indexes 1 to 4, stopped on both sides by the bytes just
    // put into the set, hence a count of 4.
    EXPECT_EQ(extractWord("\xFEname\xF9", 3, out, sizeof out, set), 4);
    EXPECT_STREQ(out, "name");
    // Replacing the first two places must not cost the set its NUL, which still counts as a
    // delimiter, nor make the underscore one.
    EXPECT_TRUE(isWordDelimiter('\0', set));
    EXPECT_FALSE(isWordDelimiter('_', set));
}

// --- wordAtPosition ---

class WordAtPosition : public ::testing::Test {
protected:
    // The file name is fixed, so a test that calls this again replaces its earlier source.
    std::string source(const std::string& bytes) { return dir.write("src.asm", bytes); }
    // Refills word before the call, so a test can tell a failure that leaves the buffer alone from
    // one that clears or fills it.
    int at(const std::string& name, std::int32_t line, std::int32_t column) {
        std::strcpy(word, "unchanged");
        return wordAtPosition(sink, name.c_str(), line, column, word, 65);
    }
    TempDir dir;
    LineSink sink;
    // Room for 64 characters and the NUL, matching the limit of 65 that at() passes.
    char word[65];
};

TEST_F(WordAtPosition, ReadsTheWordAtLineAndColumn) {
    std::string name = source("first line\r\n  mov ax, bx\r\nlast");
    // Lines and columns count from 1: column 4 is index 3, the o of mov.
    EXPECT_EQ(at(name, 2, 4), 1);
    EXPECT_STREQ(word, "mov");
    EXPECT_EQ(at(name, 3, 1), 1);  // no final line end
    EXPECT_STREQ(word, "last");
    EXPECT_EQ(at(name, 2, 99), 1);  // past the end of the line: the empty word
    EXPECT_STREQ(word, "");
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(WordAtPosition, LinesEndingInLineFeedAlone) {
    std::string name = source("one\ntwo three\n");
    // Column 6 is the h of three, since the word starts at column 5.
    EXPECT_EQ(at(name, 2, 6), 1);
    EXPECT_STREQ(word, "three");
}

TEST_F(WordAtPosition, ALineBeyondTheEndIsReported) {
    std::string name = source("a\r\nb\r\n");
    EXPECT_EQ(at(name, 3, 1), 0);
    // The message text begins at index 2, after the blank line and the row of asterisks that open
    // a report.
    ASSERT_EQ(sink.lines.size(), 5u);
    EXPECT_EQ(sink.lines[2], "Строка 3"_866);
    EXPECT_EQ(sink.lines[3], "");
    EXPECT_EQ(sink.lines[4], errorLine(ErrOutOfRange));
}

TEST_F(WordAtPosition, LineOrColumnBelowOneFailsWithoutLookingBeforeTheBuffer) {
    std::string name = source("word\r\n");
    // INT_MIN cannot be made zero-based by subtracting one without overflow, so the range has to
    // be tested before the arithmetic. Column -300 would index far before the start of any line
    // buffer.
    const std::int32_t bad[][2] = {{0, 1}, {1, 0}, {-1, 1}, {1, -300}, {INT_MIN, INT_MIN}};
    for (const auto& b : bad) {
        EXPECT_EQ(at(name, b[0], b[1]), 0) << b[0] << ',' << b[1];
        // A refused position is also not written about: word keeps its old content and, as checked
        // below, the sink gets no line.
        EXPECT_STREQ(word, "unchanged");
    }
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(WordAtPosition, AWordOf64CharactersFitsAndOneOf65DoesNot) {
    // The limit of 65 includes the NUL, so w64 is the longest word that can be returned.
    std::string w64(64, 'k'), w65(65, 'q');
    std::string name = source(w64 + "\r\n" + w65 + "\r\n");
    EXPECT_EQ(at(name, 1, 10), 1);
    EXPECT_EQ(std::string(word), w64);
    // One character too many makes the call fail; the word is not returned cut to 64.
    EXPECT_EQ(at(name, 2, 10), 0);
    EXPECT_EQ(at(source("\r\n"), 1, 1), 0);  // an empty line gives no word
}

TEST_F(WordAtPosition, TheColumnPicksThePieceOfALongLineThatHoldsIt) {
    // 300 characters: alpha at column 1, omega at columns 291-295.
    std::string longLine = "alpha" + std::string(285, ' ') + "omega" + std::string(5, ' ');
    std::string name = source(longLine + "\r\nnext\r\n");
    EXPECT_EQ(at(name, 1, 3), 1);
    EXPECT_STREQ(word, "alpha");
    EXPECT_EQ(at(name, 1, 293), 1);
    EXPECT_STREQ(word, "omega");
    EXPECT_EQ(at(name, 2, 1), 1);  // the long line counted once
    EXPECT_STREQ(word, "next");
    // The line has 300 characters. Column 600 gives an empty word and the result 1, just as column
    // 99 does on a short line, so a result of 1 does not promise a word.
    EXPECT_EQ(at(name, 1, 600), 1);  // past the last piece: past the end of the line
    EXPECT_STREQ(word, "");
}

TEST_F(WordAtPosition, ALineOfExactly255CharactersKeepsItsWords) {
    // 5 + 245 + 5 = 255 characters, with final at columns 251-255. The dashes are delimiters, so
    // they bound both words.
    std::string line = "start" + std::string(245, '-') + "final";
    ASSERT_EQ(line.size(), 255u);
    std::string name = source(line + "\r\nafter\r\n");
    EXPECT_EQ(at(name, 1, 2), 1);
    EXPECT_STREQ(word, "start");
    EXPECT_EQ(at(name, 1, 253), 1);
    EXPECT_STREQ(word, "final");
    EXPECT_EQ(at(name, 2, 1), 1);
    EXPECT_STREQ(word, "after");
}

TEST_F(WordAtPosition, APieceThatEndsTheFileIsTheLine) {
    std::string line = std::string(250, '-') + "tail!";
    std::string name = source(line);  // 255 characters, no line end
    // tail stands at columns 251-254, so column 252 is its a; the closing '!' is a delimiter and
    // stays out of the word.
    EXPECT_EQ(at(name, 1, 252), 1);
    EXPECT_STREQ(word, "tail");
    // The file ends exactly where the 255 characters do, which must not produce an empty second
    // line.
    EXPECT_EQ(at(name, 2, 1), 0);
    EXPECT_TRUE(sink.has("Строка 2"_866));
}

TEST_F(WordAtPosition, AUtf8LineIsTakenInCp866AndTheColumnCountsItsBytes) {
    // Bytes: "// <!-- ~" 1-9, копия 10-19, '~' 20, blank 21, '—' 22-24, blank 25, '«' 26-27, копия 28-37.
    std::string name = source("first\n// <!-- ~копия~ — «копия» x\n");
    // Columns 10 and 11 are the two bytes of one letter, and column 19 is the second byte of the
    // last one: either byte leads to the same word. The dash and the quote have become the plain
    // '-' and '"', and columns 22 and 24 both fall in the three-byte dash.
    struct Row { std::int32_t column; std::string word; } rows[] = {
        {10, "копия"_866}, {11, "копия"_866}, {19, "копия"_866}, {20, "~"},
        {22, "-"}, {24, "-"}, {26, "\""}, {30, "копия"_866}, {999, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(at(name, 2, row.column), 1) << row.column;
        EXPECT_EQ(word, row.word) << row.column;
    }
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(WordAtPosition, AUtf8LineLongerThanAPieceInBytesIsOneInCp866) {
    std::string letters;  // 400 bytes, 200 characters
    for (int i = 0; i < 200; ++i) letters += "ж";
    std::string name = source(letters + " слово\n");
    // The letters fill bytes 1-400 and the blank is byte 401, so byte column 402 is where the last
    // word starts. In code page 866 the same place is character 202.
    EXPECT_EQ(at(name, 1, 402), 1);
    EXPECT_EQ(word, std::string("слово"_866));
    EXPECT_EQ(at(name, 1, 1), 0);  // 200 letters: too long for a word
}

TEST_F(WordAtPosition, AMissingSourceFailsSilently) {
    // The result 0 is the same as for a line beyond the end, but here no report is made, so a
    // caller that wants one has to make it.
    EXPECT_EQ(at((dir.path() / "none.asm").string(), 1, 1), 0);
    EXPECT_TRUE(sink.lines.empty());
}

// --- clipboardWord ---

class ClipboardWord : public ::testing::Test {
protected:
    // The clipboard set by setMemoryClipboard outlasts the test that set it, so the terminal
    // clipboard is put back here, which happens after a failed check too.
    ~ClipboardWord() override { useTerminalClipboard(); }
    int take(int limit = 65) {
        // The array is larger than the default limit, and the filling shows which bytes a call has
        // left alone.
        std::memset(word, 'Z', sizeof word);
        return clipboardWord(word, limit);
    }
    char word[80];
};

TEST_F(ClipboardWord, ErrorTextsStandInTheWord) {
    setMemoryClipboard(nullptr);
    // Without a clipboard the result is 0, while an empty or too long text gives 1 with an error
    // text in word. The result alone therefore does not tell a word from an error.
    EXPECT_EQ(take(), 0);
    EXPECT_STREQ(word, errorText(ErrBadMode));
    setMemoryClipboard("");
    EXPECT_EQ(take(), 1);
    EXPECT_STREQ(word, errorText(ErrBadParameter));
    setMemoryClipboard(std::string(100, 'a'));
    EXPECT_EQ(take(), 1);
    EXPECT_STREQ(word, errorText(ErrOutOfRange));
}

TEST_F(ClipboardWord, TextOfLimitCharactersIsOutOfRangeAndTheCopyEndsInside) {
    // 65 characters would need 66 bytes with the NUL, so the text is refused and not cut; 64 is
    // the longest that passes.
    setMemoryClipboard(std::string(65, 'b'));
    EXPECT_EQ(take(), 1);
    EXPECT_STREQ(word, errorText(ErrOutOfRange));
    setMemoryClipboard(std::string(64, 'c'));
    EXPECT_EQ(take(), 1);
    EXPECT_EQ(std::string(word), std::string(64, 'c'));  // the NUL is word[64]
}

TEST_F(ClipboardWord, OnlyTheFirstLineIsKept) {
    // CR LF, a lone LF and a lone CR each end the first line, and none of these characters stays
    // in the word.
    const char* texts[] = {"printf\r\nsecond", "printf\nsecond", "printf\rsecond"};
    for (const char* t : texts) {
        setMemoryClipboard(t);
        EXPECT_EQ(take(), 1);
        EXPECT_STREQ(word, "printf") << t;
    }
    setMemoryClipboard("  two words ");  // nothing else is trimmed
    take();
    EXPECT_STREQ(word, "  two words ");
    setMemoryClipboard("Слово"_866);
    take();
    EXPECT_STREQ(word, "Слово"_866);
}

TEST_F(ClipboardWord, AShortLimitStillEndsTheTextInside) {
    setMemoryClipboard(nullptr);
    // The limit counts the NUL and holds for error texts too: three characters, the NUL in
    // word[3], and word[4] untouched.
    EXPECT_EQ(take(4), 0);
    EXPECT_EQ(std::strlen(word), 3u);
    EXPECT_EQ(word[4], 'Z');
}

// --- readListFile ---

class ListFile : public ::testing::Test {
protected:
    std::string dos(const std::string& hostPath) { return dosFormOf(hostPath); }
    std::vector<std::string> read(const std::string& listName) {
        PtrList list(freeItem, true);
        readListFile(sink, listName.c_str(), list);
        // The list is local to this function, so its items are copied into strings before it goes
        // out of scope.
        std::vector<std::string> names;
        for (std::uint16_t i = 0; i < list.count(); ++i)
            names.emplace_back(static_cast<const char*>(list.itemAt(i)));
        return names;
    }
    TempDir dir;
    LineSink sink;
};

TEST_F(ListFile, YieldsFullUpperCasedPathsInFileOrder) {
    std::string a = dir.write("lib/a.qz", "x"), b = dir.write("lib/Second.qz", "x");
    std::string missing = (dir.path() / "lib/gone.qz").string();
    std::string list = dir.write("libs.lst", "; my libraries\r\n\r\n" + b + "\r\n" + missing +
                                                "\r\n" + a + "\n");
    auto names = read(list);
    // Only two of the five lines yield a name. The ';' line and the empty line are passed over,
    // and the missing file is reported without ending the reading, so a still follows b in file
    // order. A lone LF ends a line as well as CR LF does.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], dos(b));
    EXPECT_EQ(names[1], dos(a));
    EXPECT_TRUE(sink.has(upper(missing)));  // the line as read, upper-cased
    EXPECT_TRUE(sink.has(errorLine(ErrNotFound)));
}

TEST_F(ListFile, NamesSharingADirectoryAreLocatedAsEachAlone) {
    dir.write("sub/a.asm", "x");
    dir.write("sub/b.asm", "x");
    dir.write("other/c.asm", "x");
    // sub and link are two names for one directory. A file listed through link must come out as it
    // does when located alone, not under the name already found through sub.
    fs::create_directory_symlink(dir.path() / "sub", dir.path() / "link");
    const std::string base = dir.path().string();
    const std::vector<std::string> lines = {base + "/sub/a.asm",        base + "/sub/b.asm", base + "/link/a.asm",
                                            base + "/sub/../sub/b.asm", base + "/other/c.asm", base + "/SUB/A.ASM",
                                            base + "/link/b.asm",       base + "/sub/gone.asm"};
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    const auto names = read(dir.write("src.lst", text));
    std::vector<std::string> alone;
    for (std::string l : lines) {
        char full[FullPathSize];
        // The expected list is built by one locateFile call for each line, upper-cased as
        // readListFile does it. The return value decides, because full can be filled for a missing
        // file too.
        if (locateFile(upper(l).c_str(), full)) alone.emplace_back(full);
    }
    // Eight lines less gone.asm. The first line and the SUB/A.ASM line are equal once upper-cased,
    // and both are kept: duplicates are not removed.
    EXPECT_EQ(alone.size(), 7u);
    EXPECT_EQ(names, alone);
}

TEST_F(ListFile, AMissingListIsReported) {
    std::string name = (dir.path() / "nolist.lst").string();
    EXPECT_TRUE(read(name).empty());
    ASSERT_EQ(sink.lines.size(), 4u);
    // The name of the list itself is reported as the caller gave it, whereas a name read from a
    // list is reported in upper case.
    EXPECT_EQ(sink.lines[2], name);
    EXPECT_EQ(sink.lines[3], errorLine(ErrNotFound));
}

// A listed name has no length limit: it is taken whole, never in pieces of 80.
TEST_F(ListFile, NamesLongerThan79CharactersAreTakenWhole) {
    std::string base = dir.path().string() + "/";
    // The DOS form adds "C:", so 77 host characters make 79 and the 78 of the next name make 80.
    // The temporary directory must be shorter than 77 characters, or this unsigned subtraction
    // wraps.
    std::string fits = base + std::string(77 - base.size(), 'f');
    std::string over = base + std::string(78 - base.size(), 'o');
    ASSERT_EQ(dos(fits).size(), 79u);
    std::string longer = base + std::string(200, 'p');
    for (const std::string& name : {fits, over, longer}) dir.write(fs::path(name).filename().string(), "x");
    std::string list = dir.write("long.lst", fits + "\r\n" + over + "\r\n" + longer + "\r\n");
    EXPECT_EQ(read(list), (std::vector<std::string>{dos(fits), dos(over), dos(longer)}));
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(ListFile, ARelativeNameWithALongFullPathIsTakenWhole) {
    std::string deep = dir.path().string() + "/" + std::string(60, 'd');
    dir.write(std::string(60, 'd') + "/short.src", "x");
    std::string list = dir.write(std::string(60, 'd') + "/rel.lst", "short.src\r\n");
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the result is compared.
    std::string saved = currentDirectory();
    ASSERT_TRUE(changeDirectory(dos(deep).c_str()));
    auto names = read(list);
    changeDirectory(saved.c_str());
    EXPECT_EQ(names, std::vector<std::string>{dos(deep + "/short.src")});
}

}  // namespace
