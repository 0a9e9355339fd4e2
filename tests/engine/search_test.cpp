// The full-text search: what a pattern finds in the descriptions of a small corpus, the order
// of the results, the text the command line writes, and bad input.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "engine/search.h"
#include "engine/searchoutput.h"
#include "platform/files/dosfs.h"
#include "platform/text/cp866.h"
#include "support/capture_sink.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

std::string cp(const std::string& utf8) { return cp866::fromUtf8(utf8); }

// A CP866 source: code around the blocks mentions the words searched for, which must not count.
std::string asmSource() {
    return cp("; code that may overlap, before the blocks\r\n"
              "; <!-- ~memmove~\r\n"
              "; Copies bytes; the areas may overlap.\r\n"
              "; See also @memcpy@.\r\n"
              "; <!-- #memmove#\r\n"
              "code: overlap here is code\r\n"
              "; <!-- ~memcpy~\r\n"
              "; Copies bytes, the areas must not Overlap.\r\n"
              "; overlapping is undefined.\r\n"
              "; <!-- #memcpy#\r\n"
              "; <!-- ~Строка~\r\n"
              "; Строка длиной до 255 символов: строка.\r\n"
              "; <!-- #Строка#\r\n");
}

// A UTF-8 source, LF line ends.
const char* const cSource =
    "/* <!-- ~print~\n"
    "   Печатает СТРОКА и ещё одну.\n"
    "   <!-- #print# */\n"
    "int print(void); /* строка in the code */\n";

// Fixture for a search from files to results: build writes sources into a temporary directory,
// enters them in a library of the set and sorts the links; search compiles the pattern and runs it
// over that set. The pattern is a member because writeGrepOutput needs it after the search.
class Search : public ::testing::Test {
protected:
    Search() : set(std::make_unique<LibrarySet>(sink)) {}
    ~Search() override { set.reset(); }

    std::string dos(const std::string& file) const { return dosFormOf((dir.path() / file).string()); }
    std::string write(const std::string& file, const std::string& bytes) const {
        vxtest::writeFileWithDirs(dir.path() / file, bytes);
        return dos(file);
    }
    // The assertions leave only this helper when they fail; the test that called it goes on.
    void build(const std::string& lib, const std::vector<std::pair<std::string, std::string>>& sources) {
        Library* library = set->openLibrary(dos(lib).c_str(), &defaultSpecification);
        ASSERT_NE(library, nullptr);
        library->status = 0;
        for (const auto& [file, text] : sources) ASSERT_EQ(updateSource(*library, write(file, text).c_str()), 1) << file;
        // Sorting comes once, after the last source has added its links.
        set->sortKeywords();
    }
    void buildCorpus() { build("lib.qz", {{"a.asm", asmSource()}, {"b.c", cSource}}); }

    // A pattern that fails to compile fails the test but doesn't end it. searchDescriptions first
    // looks for changed sources, unlike searchLoaded, which takes the links as they are.
    SearchOutcome search(const SearchOptions& options, const SearchLimits& limits = {}) {
        EXPECT_TRUE(pattern.compile(options)) << pattern.error();
        SearchOutcome out;
        searchDescriptions(*set, pattern, out, limits);
        return out;
    }

    // Members are built in this order and destroyed in reverse. The set is given the sink when it
    // is made and has its files in dir, so both must stand above it.
    vxtest::TempDir dir;
    vxtest::LineRecorder sink;
    std::unique_ptr<LibrarySet> set;
    SearchPattern pattern;
};

// keyword and its number of matches, in the order of the results.
using Found = std::vector<std::pair<std::string, unsigned>>;

Found found(const SearchOutcome& out) {
    Found f;
    for (const SearchResult& r : out.results) f.emplace_back(r.keyword, r.matches);
    return f;
}

// A DOS name inside a JSON string.
std::string jsonEscaped(const std::string& text) {
    // Backslashes are the one thing escaped, which is enough for the DOS names of the test's own
    // files.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// These three differ in the second and third fields: whole words, then regular expression. With
// both false the pattern is fixed text.
SearchOptions fixed(std::string p) { return SearchOptions{std::move(p), false, false, false}; }
SearchOptions words(std::string p) { return SearchOptions{std::move(p), true, false, false}; }
SearchOptions regex(std::string p) { return SearchOptions{std::move(p), false, true, false}; }

TEST_F(Search, PatternsFindTheirDescriptionsAndNothingInTheCodeBetween) {
    buildCorpus();
    const std::string stroka = cp("Строка");
    const struct {
        const char* what;
        SearchOptions options;
        Found expected;
    } cases[] = {
        {"fixed, either case", fixed("overlap"), {{"memcpy", 2}, {"memmove", 1}}},
        {"whole words", words("overlap"), {{"memcpy", 1}, {"memmove", 1}}},
        {"regular expression", regex("overlap(ping)?\\b"), {{"memcpy", 2}, {"memmove", 1}}},
        {"anchored expression", regex("^; See"), {{"memmove", 1}}},
        {"only in the code between blocks", fixed("code"), {}},
        {"Cyrillic typed in UTF-8, in CP866 and UTF-8 sources", fixed("строка"), {{stroka, 2}, {"print", 1}}},
        {"Cyrillic typed in CP866", fixed(cp("СТРОКА")), {{stroka, 2}, {"print", 1}}},
        {"Cyrillic whole words", words("строк"), {}},
        {"Cyrillic in an expression class", regex("[[:alpha:]]+ну\\b"), {{"print", 1}}},
        {"Cyrillic word characters", regex("\\w+тает"), {{"print", 1}}},
        {"the name equal, a reference in another", fixed("memcpy"), {{"memcpy", 0}, {"memmove", 1}}},
        {"nowhere", fixed("zebra"), {}},
    };
    // For "overlap", memcpy counts "Overlap" and "overlapping", and as a whole word only the first
    // of them. A keyword whose name matches is a result even with 0 matches, because its
    // declaration and closing lines are not part of the text searched.
    for (const auto& c : cases) EXPECT_EQ(found(search(c.options)), c.expected) << c.what;
}

TEST_F(Search, EachResultNamesItsPlaceAndTheMatchesOfItsLines) {
    buildCorpus();
    const SearchOutcome out = search(fixed("OVERLAP"));
    ASSERT_EQ(out.results.size(), 2u);
    // The first line alone kept, every match counted.
    const SearchOutcome first = search(fixed("OVERLAP"), SearchLimits{.linesPerResult = 1});
    ASSERT_EQ(first.results.size(), 2u);
    EXPECT_EQ(first.results[0].matches, 2u);
    ASSERT_EQ(first.results[0].lines.size(), 1u);
    EXPECT_EQ(first.results[0].lines[0].line, 8u);
    const SearchResult& r = out.results[0];
    EXPECT_EQ(r.keyword, "memcpy");
    EXPECT_EQ(r.source->library, dos("lib.qz"));
    EXPECT_EQ(r.source->name, dos("a.asm"));
    EXPECT_EQ(r.source->hostPath, (dir.path() / "a.asm").string());
    // The line of a result is that of the declaration; each matching line carries its own number.
    EXPECT_EQ(r.line, 7u);
    EXPECT_EQ(r.rank, SearchRank::text);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].line, 8u);
    EXPECT_EQ(r.lines[0].text, "; Copies bytes, the areas must not Overlap.");
    // A span is an offset from 0 and a length: 35 characters stand before "Overlap". In
    // "overlapping" below, the span covers the seven that matched, not the whole word.
    EXPECT_EQ(r.lines[0].spans, (std::vector<MatchSpan>{{35, 7}}));
    EXPECT_EQ(r.lines[1].line, 9u);
    EXPECT_EQ(r.lines[1].spans, (std::vector<MatchSpan>{{2, 7}}));
    // A UTF-8 source's line comes in its CP866 form, the positions counted there.
    const SearchOutcome ru = search(fixed("ещё"));
    ASSERT_EQ(ru.results.size(), 1u);
    EXPECT_EQ(ru.results[0].line, 1u);
    ASSERT_EQ(ru.results[0].lines.size(), 1u);
    EXPECT_EQ(ru.results[0].lines[0].text, cp("   Печатает СТРОКА и ещё одну."));
    // Counted in CP866, one byte a character: three blanks, nine for the first word and its blank,
    // seven for the second, two for the third give 21. In the UTF-8 source the same place is byte
    // 36.
    EXPECT_EQ(ru.results[0].lines[0].spans, (std::vector<MatchSpan>{{21, 3}}));
}

TEST_F(Search, NamesFirstThenTheTextsWithTheMostMatches) {
    std::string text;
    auto block = [&](const std::string& k, const std::string& body) {
        text += "<!-- ~" + k + "~\r\n" + body + "\r\n<!-- #" + k + "#\r\n";
    };
    // The names that match are put last in the source and the equal one last of all, so the
    // expected order can't come from the order of the blocks.
    block("other", "str and str");
    block("another", "str once");
    block("third", "str here");
    block("mystr", "nothing");
    block("strlen", "nothing");
    block("STR", "nothing");
    build("lib.qz", {{"r.asm", text}});
    // An equal name goes first whatever its case, then names beginning with the pattern, then
    // names containing it, though their texts have no match. Texts follow, the one with two
    // matches ahead of those with one.
    EXPECT_EQ(found(search(fixed("str"))), (Found{{"STR", 0},
                                                  {"strlen", 0},
                                                  {"mystr", 0},
                                                  {"other", 2},
                                                  {"another", 1},
                                                  {"third", 1}}));
    std::vector<SearchRank> ranks;
    for (const SearchResult& r : search(fixed("str")).results) ranks.push_back(r.rank);
    EXPECT_EQ(ranks, (std::vector<SearchRank>{SearchRank::equal, SearchRank::prefix, SearchRank::contains,
                                              SearchRank::text, SearchRank::text, SearchRank::text}));
}

TEST_F(Search, ASourceChangedAfterTheScanIsRescannedFirst) {
    buildCorpus();
    EXPECT_EQ(found(search(fixed("zebra"))), Found{});
    // The file is rewritten without updateSource, so the new block can be found only if the search
    // itself notices the change and scans again.
    write("a.asm", asmSource() + "; <!-- ~zoo~\r\n; a zebra.\r\n; <!-- #zoo#\r\n");
    const SearchOutcome out = search(fixed("zebra"));
    EXPECT_EQ(found(out), (Found{{"zoo", 1}}));
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0].lines.at(0).line, 15u);
    // The same size, another time: changed too.
    write("a.asm", asmSource() + "; <!-- ~zoo~\r\n; a okapi\r\n; <!-- #zoo#\r\n");
    // DOS file times have steps of two seconds, so two writes in quick succession could carry the
    // same time. Ten seconds more makes the difference certain.
    fs::last_write_time(dir.path() / "a.asm", fs::last_write_time(dir.path() / "a.asm") + std::chrono::seconds(10));
    EXPECT_EQ(found(search(fixed("zebra"))), Found{});
    EXPECT_EQ(found(search(fixed("okapi"))), (Found{{"zoo", 1}}));
}

TEST_F(Search, ACp866SourceThatBeginsLikeUtf8IsReadAsCp866) {
    // "Ёлка" in CP866 is valid UTF-8; "Привет" is not, and comes after the first block read.
    std::string code;
    while (code.size() < 100000) code += "mov ax, bx ; code between the descriptions\r\n";
    // In CP866 the first word is the bytes F0 AB AA A0, which also form one valid four-byte UTF-8
    // character. Read that way, the pattern's four letters would not be found. The bytes that rule
    // UTF-8 out come only after at least 100000 bytes of code.
    build("lib.qz", {{"e.asm", cp("<!-- ~tree~\r\nЁлка\r\n<!-- #tree#\r\n") + code +
                                   cp("<!-- ~hi~\r\nПривет\r\n<!-- #hi#\r\n")}});
    EXPECT_EQ(found(search(fixed("ёлка"))), (Found{{"tree", 1}}));
}

TEST_F(Search, BadInputIsOneErrorAndNothingIsSearched) {
    buildCorpus();
    const struct {
        SearchOptions options;
        std::string error;
    } cases[] = {
        {fixed(""), cp("Пустой образец поиска")},
        {fixed(std::string(256, 'x')), cp("Образец длиннее строки: 256 символов, в строке не больше 255")},
        {regex("over(lap"), cp("Неверное регулярное выражение, смещение 8: missing closing parenthesis")},
        {regex("[z-a]"), cp("Неверное регулярное выражение, смещение 3: range out of order in character class")},
    };
    for (const auto& c : cases) {
        // The error is followed through each stage: the pattern refuses and keeps the message, the
        // search passes it on without results, and the output writes nothing to the first writer,
        // the message to the second, and returns grepError.
        EXPECT_FALSE(pattern.compile(c.options));
        EXPECT_EQ(pattern.error(), c.error);
        SearchOutcome out;
        searchDescriptions(*set, pattern, out);
        EXPECT_EQ(out.error, c.error);
        EXPECT_TRUE(out.results.empty());
        std::string written, errors;
        EXPECT_EQ(writeGrepOutput(out, pattern, GrepFormat{}, [&](std::string_view b) { written += b; },
                                  [&](std::string_view b) { errors += b; }),
                  grepError);
        EXPECT_EQ(written, "");
        // Messages are held in CP866 and written in UTF-8, as a default GrepFormat asks, with a
        // line feed added.
        EXPECT_EQ(errors, cp866::toUtf8Text(c.error) + "\n");
    }
    // The limit itself is allowed: 255 characters compile, while the 256 above are refused.
    EXPECT_TRUE(pattern.compile(fixed(std::string(255, 'x'))));
}

TEST_F(Search, AnUnreadableSourceIsNamedAndTheOthersAreStillSearched) {
    build("lib.qz", {{"a.asm", asmSource()}, {"b.c", cSource}, {"gone.asm", "<!-- ~gone~\r\nCopies nothing\r\n<!-- #gone#\r\n"}});
    fs::remove(dir.path() / "gone.asm");
    ASSERT_TRUE(pattern.compile(fixed("copies")));
    SearchOutcome out;
    searchLoaded(*set, pattern, out);  // the file went after the check for changes
    EXPECT_EQ(out.unreadable, std::vector<std::string>{dos("gone.asm")});
    EXPECT_EQ(found(out), (Found{{"memcpy", 1}, {"memmove", 1}}));
    std::string errors;
    auto none = [](std::string_view) {};
    // A match outweighs the unreadable source in the status, yet the source is still named to the
    // error writer.
    EXPECT_EQ(writeGrepOutput(out, pattern, GrepFormat{}, none, [&](std::string_view b) { errors += b; }), grepFound);
    EXPECT_EQ(errors, cp866::toUtf8Text(dos("gone.asm") + cp(": не удаётся прочитать")) + "\n");

    ASSERT_TRUE(pattern.compile(fixed("nothing")));
    searchLoaded(*set, pattern, out);
    // This text stood in the removed file alone. With no match and a source unread, the status is
    // grepError and not grepNothing, since a match may have been missed. The outcome is reused, so
    // results left from the search before would give grepFound here.
    EXPECT_EQ(writeGrepOutput(out, pattern, GrepFormat{}, none, none), grepError);
}

TEST_F(Search, TheCommandLinesTextInEachForm) {
    buildCorpus();
    const std::string a = (dir.path() / "a.asm").string();
    // Gives the status together with the text, so that one comparison covers both. The error
    // writer drops what it gets.
    auto run = [&](const SearchOptions& options, const GrepFormat& format, const SearchLimits& limits = {}) {
        SearchOutcome out = search(options, limits);
        std::string written;
        const int status = writeGrepOutput(out, pattern, format, [&](std::string_view b) { written += b; },
                                           [](std::string_view) {});
        return std::make_pair(status, written);
    };
    const std::string lines = "memcpy  " + a + ":8: ; Copies bytes, the areas must not Overlap.\n"
                              "memcpy  " + a + ":9: ; overlapping is undefined.\n"
                              "memmove  " + a + ":3: ; Copies bytes; the areas may overlap.\n";
    EXPECT_EQ(run(fixed("overlap"), GrepFormat{}), std::make_pair(grepFound, lines));
    // Lines not kept in memory are read again as they are written.
    EXPECT_EQ(run(fixed("overlap"), GrepFormat{}, SearchLimits{.keptLineBytes = 1}), std::make_pair(grepFound, lines));
    // One thread must give the same bytes as the default, so the order of the output can't depend
    // on which source is finished first.
    EXPECT_EQ(run(fixed("overlap"), GrepFormat{}, SearchLimits{.threads = 1}), std::make_pair(grepFound, lines));
    // A name that matches alone: its declaration's line.
    EXPECT_EQ(run(words("memcpy"), GrepFormat{}).second,
              "memcpy  " + a + ":7:\nmemmove  " + a + ":4: ; See also @memcpy@.\n");
    GrepFormat list;
    list.keywordsOnly = true;
    // With only keywords asked for, each takes a line of its own, and a search without results
    // writes nothing at all and says so in the status.
    EXPECT_EQ(run(fixed("strok"), list), std::make_pair(grepNothing, std::string()));
    EXPECT_EQ(run(fixed("строка"), list), std::make_pair(grepFound, std::string("Строка\nprint\n")));
    GrepFormat dosForm;
    // Without UTF-8 the text stays in CP866 and the source appears under its DOS name instead of
    // the host's path.
    dosForm.utf8 = false;
    dosForm.lineEnd = "\r\n";
    EXPECT_EQ(run(fixed("до 255"), dosForm).second,
              cp("Строка  ") + dos("a.asm") + cp(":12: ; Строка длиной до 255 символов: строка.\r\n"));
    GrepFormat json;
    json.json = true;
    EXPECT_EQ(run(words("may"), json).second,
              "{\"keyword\":\"memmove\",\"library\":" + std::string("\"") + jsonEscaped(dos("lib.qz")) +
                  "\",\"source\":\"" + jsonEscaped(dos("a.asm")) + "\",\"path\":\"" + a +
                  "\",\"line\":2,\"rank\":\"text\",\"matches\":1,\"lines\":[{\"line\":3,\"text\":\"; Copies bytes; the "
                  "areas may overlap.\",\"spans\":[[26,3]]}]}\n");
    GrepFormat terminal;
    terminal.terminal = true;
    terminal.colour = true;
    // The escape sequences set bold magenta for the keyword and bold red for the match, and each
    // is reset right after it, so the path and the rest of the line keep the terminal's own
    // colour.
    EXPECT_EQ(run(words("may"), terminal).second,
              "\x1b[1;35mmemmove\x1b[m  " + a + ":3: ; Copies bytes; the areas \x1b[1;31mmay\x1b[m overlap.\n");
}

}  // namespace
