// What a scan with checks finds in a source: keywords past a long line's piece, and mark
// characters the viewer would take for marks in a description's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/library.h"
#include "engine/links.h"
#include "engine/scanner.h"
#include "platform/text/cp866.h"
#include "tests/engine/library_support.h"

using namespace libtest;

namespace {

using Kind = ScanFindingKind;

// The fields of a ScanFinding that the tests compare, with a memberwise ==, so a wrong column or
// keyword fails a test just as a wrong kind does. Lines and columns count from 1: in "write to
// a@b" the '@' stands at column 11. Findings about the reader's piece are expected with character
// 0 and an empty keyword.
struct Expected {
    Kind kind;
    std::uint32_t line;
    std::uint32_t column;
    char character;
    std::string keyword;
    bool operator==(const Expected&) const = default;
};

// gtest finds this operator through the namespace of Expected and prints both sides of a failed
// comparison with it, the kind as its number.
std::ostream& operator<<(std::ostream& out, const Expected& e) {
    return out << "{" << static_cast<int>(e.kind) << ", line " << e.line << ", column " << e.column << ", '"
               << e.character << "', " << e.keyword << "}";
}

// Keeps the order of the scan, so comparing the result also fixes the order in which findings are
// reported.
std::vector<Expected> found(const SourceScan& scan) {
    std::vector<Expected> out;
    for (const ScanFinding& f : scan.findings) out.push_back({f.kind, f.line, f.column, f.character, f.keyword});
    return out;
}

// Lines joined with CR LF, the last one ended as well.
std::string source(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string s;
    // The end follows the last line too, so element i of lines is line i + 1 of the source, the
    // number a finding is expected to carry.
    for (const std::string& l : lines) s += l + end;
    return s;
}

// n keywords name000 ... on one line after the mark, each enclosed in delimiter.
std::string names(char delimiter, int n) {
    std::string s = "<!--";
    for (int i = 0; i < n; ++i) {
        // Adding 1000 and dropping the first digit pads with zeros: 7 gives "1007", then "007".
        // The columns expected by the cases need this fixed width, which holds for n up to 1000.
        const std::string number = std::to_string(1000 + i).substr(1);  // 000 ... 999
        // Ten characters a keyword: a blank, a delimiter, seven for the name, a delimiter. Keyword
        // i opens at column 6 + 10 * i, so name024 runs from 246 to 254 and name025 opens at 256,
        // the column expected where keywords pass the piece.
        s += std::string(" ") + delimiter + "name" + number + delimiter;
    }
    return s;
}

// One source and the complete list of its findings; an empty list means that nothing may be
// reported. The text in what also becomes the test's name, so two cases must still differ once
// their punctuation and blanks are replaced.
struct Case {
    const char* what;
    std::string text;
    std::vector<Expected> findings;
};

// name024 is the last keyword whose closing delimiter lies in the first 256 characters;
// name025 begins at character 256.
const std::vector<Case> cases = {
    {"marks as meant", source({"<!-- ~alpha~", "see @beta@ and @shown@$beta$ here", "<!-- #alpha#"}), {}},
    {"an address", source({"<!-- ~alpha~", "write to a@b", "<!-- #alpha#"}),
     {{Kind::strayMark, 2, 11, '@', "alpha"}}},
    {"a lone reference character", source({"<!-- ~alpha~", "SELECT $abc", "<!-- #alpha#"}),
     {{Kind::strayMark, 2, 8, '$', "alpha"}}},
    {"reference characters after no mark", source({"<!-- ~alpha~", "costs $5 or $6", "<!-- #alpha#"}),
     {{Kind::strayMark, 2, 7, '$', "alpha"}}},
    {"an empty mark", source({"<!-- ~alpha~", "a @@ b", "<!-- #alpha#"}), {{Kind::strayMark, 2, 3, '@', "alpha"}}},
    {"a reference character in a mark", source({"<!-- ~alpha~", "@a$b@", "<!-- #alpha#"}),
     {{Kind::strayMark, 2, 3, '$', "alpha"}}},
    {"a target not closed", source({"<!-- ~alpha~", "@a@$b", "<!-- #alpha#"}),
     {{Kind::strayMark, 2, 4, '$', "alpha"}}},
    {"a mark character in a target", source({"<!-- ~alpha~", "@a@$b@c$", "<!-- #alpha#"}),
     {{Kind::strayMark, 2, 6, '@', "alpha"}}},
    {"one report a line", source({"<!-- ~alpha~", "a@b $c", "x@y", "<!-- #alpha#"}),
     {{Kind::strayMark, 2, 2, '@', "alpha"}, {Kind::strayMark, 3, 2, '@', "alpha"}}},
    {"text outside descriptions", source({"a@b", "<!-- ~alpha~", "fine", "<!-- #alpha#", "$x"}), {}},
    {"the declaration line's text before the mark", source({"// a@b <!-- ~alpha~", "<!-- #alpha#"}),
     {{Kind::strayMark, 1, 5, '@', "alpha"}}},
    {"the closing line's text before the mark", source({"<!-- ~alpha~", "x$ <!-- #alpha#"}),
     {{Kind::strayMark, 2, 2, '$', "alpha"}}},
    {"a line with the mark but no keyword is text", source({"<!-- ~alpha~", "<!-- and a@b", "<!-- #alpha#"}),
     {{Kind::strayMark, 2, 11, '@', "alpha"}}},
    {"a mark cut by the reader's piece",
     source({"<!-- ~alpha~", std::string(250, 'x') + " @beta@", "<!-- #alpha#"}),
     {{Kind::strayMark, 2, 252, '@', "alpha"}}},
    {"the first keyword of its line names the description",
     source({"<!-- ~alpha~ ~beta~", "<!-- ~gamma~", "x@y", "<!-- #alpha#"}),
     {{Kind::strayMark, 3, 2, '@', "gamma"}}},
    {"no description after a line that links nothing", source({"<!-- ~~", "a@b", "<!-- #x#"}), {}},
    {"keywords past the first piece, lines counted whole", source({names('~', 40), "a@b", "<!-- #name000#"}, "\n"),
     {{Kind::keywordsPastPiece, 1, 256, 0, ""}, {Kind::strayMark, 2, 2, '@', "name000"}}},
    {"keywords that all fit", source({names('~', 25), "<!-- #name000#"}), {}},
    {"a long line whose keywords end early", source({"<!-- ~alpha~ " + std::string(300, '-'), "<!-- #alpha#"}), {}},
    {"a closing line past the reader's piece", source({"<!-- ~alpha~", "text", names('#', 40)}),
     {{Kind::closingPastPiece, 3, 256, 0, ""}}},
    {"a closing line that fits", source({"<!-- ~alpha~", "text", names('#', 25)}), {}},
};

class ScanFindings : public ::testing::TestWithParam<Case> {};

// The default ScanChecks take '@' as the mark character and '$' as the reference character, as the
// cases show. The whole list is compared, so an extra finding fails as surely as a lost one.
TEST_P(ScanFindings, InMemory) {
    SourceScan scan;
    const ScanChecks checks;
    ASSERT_TRUE(scanText(defaultSpecification, GetParam().text, scan, &checks));
    EXPECT_EQ(found(scan), GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(Sources, ScanFindings, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    // gtest accepts letters, digits and underscores in a parameter's name, so "an address" becomes
    // "an_address". The cast is needed because std::isalnum is undefined for a negative char.
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

class ScanChecksOnFiles : public LibraryTest {};

// A file gives what the same text in memory gives, keywords and findings alike; without
// checks nothing is found and the keywords are the same.
TEST_F(ScanChecksOnFiles, FileAndMemoryAgreeAndChecksChangeNoKeyword) {
    const ScanChecks checks;
    // One room serves the file scans of all cases, so anything left in it by one source would show
    // as a difference in a later one.
    ScanRoom room;
    for (const Case& c : cases) {
        put("S.C", c.text);
        SourceScan file, memory, plain;
        ASSERT_TRUE(scanFile(defaultSpecification, host("S.C"), file, room, &checks));
        ASSERT_TRUE(scanText(defaultSpecification, c.text, memory, &checks));
        ASSERT_TRUE(scanFile(defaultSpecification, host("S.C"), plain, room));
        EXPECT_EQ(found(file), found(memory)) << c.what;
        // Agreement alone would let both ways be wrong together, so the file's findings are also
        // held against the case's own list.
        EXPECT_EQ(found(file), c.findings) << c.what;
        EXPECT_TRUE(plain.findings.empty()) << c.what;
        EXPECT_EQ(file.texts, plain.texts) << c.what;
        EXPECT_EQ(memory.texts, plain.texts) << c.what;
        // An assertion that stops the test, because the loop below indexes both vectors by the
        // size of plain.
        ASSERT_EQ(file.keywords.size(), plain.keywords.size()) << c.what;
        for (std::size_t i = 0; i < plain.keywords.size(); ++i) {
            EXPECT_EQ(file.keywords[i].position, plain.keywords[i].position) << c.what;
            EXPECT_EQ(file.keywords[i].lineNumber, plain.keywords[i].lineNumber) << c.what;
        }
    }
    // Only the keywords of the first piece are taken.
    SourceScan scan;
    ASSERT_TRUE(scanText(defaultSpecification, source({names('~', 40)}), scan));
    ASSERT_EQ(scan.keywords.size(), 25u);
    // texts holds the characters of the keywords one after another, so its last seven are the last
    // keyword taken, number 25 of the 40 on the line.
    EXPECT_EQ(scan.texts.substr(scan.texts.size() - 7), "name024");
}

// The library's own marks are the scan's, the viewer's are the checks'.
TEST_F(ScanChecksOnFiles, OtherMarkings) {
    // Here '@' and '$' delimit the library's keywords, while '~' and '#' are ordinary text to the
    // scan. In the second line the first '@' is at column 16, after "~see~ #x# and a".
    const Specification spec = makeSpec("//", '@', '$');
    const std::string text = source({"// @alpha@", "~see~ #x# and a@b", "// $alpha$"});
    SourceScan scan;
    const ScanChecks checks;
    ASSERT_TRUE(scanText(spec, text, scan, &checks));
    EXPECT_EQ(found(scan), (std::vector<Expected>{{Kind::strayMark, 2, 16, '@', "alpha"}}));
    const ScanChecks viewer{'~', '#'};
    // The same scan object is used again and must hold the new finding alone. With '~' and '#' as
    // the viewer's characters, "~see~" is a complete mark, but the blank after it leaves the '#'
    // at column 7 without a mark to belong to.
    ASSERT_TRUE(scanText(spec, text, scan, &viewer));
    EXPECT_EQ(found(scan), (std::vector<Expected>{{Kind::strayMark, 2, 7, '#', "alpha"}}));
}

// scanSource reports the findings only while the library asks for them, and not those past
// the line where a duplicate stopped the reading; links and status are the same either way.
TEST_F(ScanChecksOnFiles, ScanSourceReportsWhileAsked) {
    put("S.C", source({"<!-- ~alpha~", "a@b", "<!-- #alpha#", "<!-- ~alpha~", "c@d", "<!-- #alpha#"}));
    const std::string name = dos("S.C");
    const std::vector<std::string> duplicate = reportLines(ErrDuplicate, "alpha");
    const ScanChecks checks;
    for (bool asked : {false, true}) {
        auto library = open("LIB.QZ", &defaultSpecification);
        ASSERT_TRUE(library);
        // Status and reported lines start empty, so what is checked below stems from updateSource
        // alone.
        library->status = ErrOk;
        takeLines();
        // The library is given a pointer, so the checks are declared outside the loop and outlive
        // it.
        if (asked) library->scanChecks = &checks;
        EXPECT_EQ(updateSource(*library, name.c_str()), 0);
        EXPECT_EQ(library->status, ErrDuplicate);
        std::vector<std::string> expected = duplicate;
        // The finding follows the lines about the duplicate. The order is part of the comparison.
        if (asked) expected.push_back(name + ", строка 2: знак @ в описании alpha будет принят за метку"_866);
        EXPECT_EQ(takeLines(), expected);
        EXPECT_EQ(texts(), std::vector<std::string>{"alpha"});
        EXPECT_EQ(library->header.keywordCount, 1);
        library->status = ErrOk;
        library.reset();
        // The collection of links is shared by the tests' libraries and outlives this one. Without
        // clearing it and removing the library's file, the second round would not start from
        // nothing.
        keywords.clear();
        std::filesystem::remove(host("LIB.QZ"));
    }
}

}  // namespace
