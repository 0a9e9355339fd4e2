// The checks of marked sources, on texts and through vxlsp --check.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lsp/check.h"
#include "lsp/lsp_support.h"
#include "lsp/marks.h"
#include "platform/text/cp866.h"
#include "support/version.h"

namespace {

// "line:column: message" from 1, as UTF-8.
std::vector<std::string> findingsOf(const std::string& utf8Source) {
    const std::set<std::string> known = {"a", "b", "c"};
    std::vector<std::string> out;
    for (const Finding& f : checkSource(cp866::fromUtf8(utf8Source), defaultSpecification,
                                        [&](const std::string& w) { return known.count(w) != 0; }))
        out.push_back(std::to_string(f.line + 1) + ":" + std::to_string(f.column + 1) + ": " +
                      cp866::toUtf8(f.message));
    return out;
}

TEST(Marks, ShownTextAndReferences) {
    MarkedLine m = parseMarks("see @puts@$fputs$ and @gets@");
    EXPECT_EQ(m.shown, "see puts and gets");
    ASSERT_EQ(m.references.size(), 2u);
    EXPECT_EQ(m.references[0].at, 4u);
    EXPECT_EQ(m.references[0].word, "fputs");
    EXPECT_EQ(m.references[1].at, 22u);
    EXPECT_EQ(m.references[1].word, "gets");
    EXPECT_TRUE(m.loneMarks.empty());
    MarkedLine lone = parseMarks("mail me@host, $hidden$ $open");
    // An unclosed target ends what is shown of the line.
    EXPECT_EQ(lone.shown, "mail mehost,  ");
    EXPECT_EQ(lone.loneMarks, (std::vector<std::size_t>{7, 23}));
    EXPECT_EQ(parseMarks("x $t$ y $open").loneMarks, (std::vector<std::size_t>{8}));
}

// A reference part inside a mark is hidden as the viewer hides it; one left open hides the
// rest of the line, the mark's closing character with it.
TEST(Marks, ReferencePartsInAMarkAsTheViewerShowsThem) {
    MarkedLine closed = parseMarks("@a$x$b@ c");
    EXPECT_EQ(closed.shown, "ab c");
    ASSERT_EQ(closed.references.size(), 1u);
    EXPECT_EQ(closed.references[0].word, "a$x$b");
    MarkedLine open = parseMarks("@a$b@ c");
    EXPECT_EQ(open.shown, "a");
    EXPECT_TRUE(open.references.empty());
    EXPECT_EQ(open.loneMarks, (std::vector<std::size_t>{0, 2}));
}

TEST(Check, EachFindingOnItsLine) {
    // Four keywords of 60 characters: the last one's closing delimiter is character 256.
    std::string longLine = "<!--", closing = "<!--";
    for (char d : {'1', '2', '3', '4'}) {
        longLine += " ~" + std::string(59, 'k') + d + "~";
        closing += " #" + std::string(59, 'k') + d + "#";
    }
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> findings;
    } cases[] = {
        {"sound", "<!-- ~a~ ~b~\ntext @a@ and @x@$c$\n<!-- #a# #b#\n", {}},
        {"unknown reference", "; <!-- ~a~\n; see @nowhere@ and @a@$gone$\n; <!-- #a#\n",
         {"2:7: Ссылка на неизвестное слово nowhere", "2:21: Ссылка на неизвестное слово gone"}},
        {"no closing line", "<!-- ~a~\ntext\n<!-- ~b~\nmore\n<!-- #b#\n",
         {"1:7: Отсутствует маркировка #a#"}},
        {"dropped past 255", longLine + "\n" + closing + "\n",
         {"1:196: Слово " + std::string(59, 'k') + "4 за 255-м символом строки не попадёт в справочник"}},
        {"lone marks", "<!-- ~a~\nmail me@host\ncost $5\n<!-- #a#\n",
         {"2:8: Одиночный символ @ в описании", "3:6: Одиночный символ $ в описании"}},
        {"declared twice", "<!-- ~a~\nx\n<!-- #a#\n<!-- ~a~\ny\n<!-- #a#\n", {"4:7: Дублирование: a"}},
        // Marks outside any description are no concern of the libraries.
        {"outside descriptions", "int x = a @ b;\n/* @nowhere@ */\n", {}},
        // A closing line for another keyword inside a description is dropped, as the reader does.
        {"other keyword's closing line", "<!-- ~a~\n<!-- #b#\n@nowhere@\n<!-- #a#\n",
         {"3:1: Ссылка на неизвестное слово nowhere"}},
        // A CP866 source whose declaration is valid UTF-8 by chance (its closing line is not).
        {"CP866 valid as UTF-8", "; <!-- ~Ёлка~\n; чай @Ёлка@\n; <!-- #Ёлка# текст\n",
         {"2:7: Ссылка на неизвестное слово Ёлка"}},
    };
    for (const Case& c : cases) EXPECT_EQ(findingsOf(c.source), c.findings) << c.name;
}

// vxlsp --check prints the findings of every source of the libraries, as compilers do.
TEST(CheckRun, PrintsFindingsAndExitsWithOne) {
    lsptest::Workspace ws;
    ws.write("good.c", "/* <!-- ~alpha~\n   See @beta@.\n   <!-- #alpha# */\n");
    ws.write("bad.c", "/* <!-- ~beta~\n   See @gamma@ and @alpha@.\n   <!-- #beta# */\n/* <!-- ~delta~\n");
    ws.write("libs.lst", "ONE.QZ\r\nTWO.QZ\r\n");
    int status = -1;
    ws.vxbuild({"-a", "ONE.QZ", "-u", "-s", "good.c"}, &status);
    ASSERT_EQ(status, 0);
    ws.vxbuild({"-a", "TWO.QZ", "-u", "-s", "bad.c"}, &status);
    ASSERT_EQ(status, 0);

    std::string out = ws.check({"ONE.QZ"}, status);
    // beta is in the other library, which this run does not open.
    EXPECT_EQ(lsptest::readableOutput(out), ws.path() + "/good.c:2:8: Ссылка на неизвестное слово beta");
    EXPECT_EQ(status, 1);

    out = ws.check({"-!libs.lst"}, status);
    EXPECT_EQ(out, cp866::fromUtf8(ws.path() + "/bad.c:2:8: Ссылка на неизвестное слово gamma\r\n" + ws.path() +
                                   "/bad.c:4:10: Отсутствует маркировка #delta#\r\n"));
    EXPECT_EQ(status, 1);

    ws.write("bad.c", "/* <!-- ~beta~\n   See @alpha@.\n   <!-- #beta# */\n");
    out = ws.check({"-!", "libs.lst"}, status);
    EXPECT_EQ(out, "");
    EXPECT_EQ(status, 0);

    out = ws.check({"MISSING.QZ"}, status);
    EXPECT_EQ(lsptest::readableOutput(out), "Файл динамической помощи \"MISSING.QZ\" не найден\n");
    EXPECT_EQ(status, 2);
}

// A reference written in UTF-8 names the keyword in its CP866 form, as the scanner takes it
// (issue 13): @печать@ in a UTF-8 source is a reference to the keyword ~печать~.
TEST(CheckRun, AUtf8ReferenceToAUtf8KeywordIsKnown) {
    lsptest::Workspace ws;
    ws.write("r.c", "/* <!-- ~копия~\n   См. @печать@\n   <!-- #копия# */\n"
                    "/* <!-- ~печать~\n   Печатает.\n   <!-- #печать# */\n");
    int status = -1;
    ws.vxbuild({"-a", "L.QZ", "-u", "-s", "r.c"}, &status);
    ASSERT_EQ(status, 0);
    std::string out = ws.check({"L.QZ"}, status);
    EXPECT_EQ(lsptest::readableOutput(out), "");
    EXPECT_EQ(status, 0);
}

// A named file that is not a library is a library that cannot be opened: status 2, as the
// README's exit statuses say, never the 0 of a clean check.
TEST(CheckRun, AFileThatIsNotALibraryEndsWithTwo) {
    lsptest::Workspace ws;
    ws.write("notes.qz", "my notes\n");
    int status = -1;
    ws.check({"notes.qz"}, status);
    EXPECT_EQ(status, 2);
    // With no library at all it says so.
    EXPECT_EQ(ws.check({}, status), "Нет справочников\r\n"_866);
    EXPECT_EQ(status, 2);
}

}  // namespace

namespace {

TEST(CommandLine, UsageForHelpAndForAnUnknownOptionAndTheVersion) {
    lsptest::Workspace ws;
    const std::string usage =
        "Использование:\n"
        "  vxlsp [справочник...] [-!список]          сервер справки для редакторов (LSP)\n"
        "  vxlsp --check [справочник...] [-!список]  проверка размеченных исходных текстов";
    struct Case {
        const char* option;
        int status;
    } cases[] = {{"--help", 0}, {"-?", 0}, {"-h", 0}, {"/?", 0}, {"--bogus", 2}};
    for (const Case& c : cases) {
        int status = -1;
        std::string out = ws.run(VXLSP_PATH, {c.option}, &status);
        EXPECT_EQ(lsptest::readableOutput(out), usage) << c.option;
        EXPECT_EQ(status, c.status) << c.option;
    }
    int status = -1;
    EXPECT_EQ(ws.run(VXLSP_PATH, {"--version"}, &status), vxtest::expectedVersionLine("vxlsp") + "\r\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
