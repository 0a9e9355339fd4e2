// vxbuild as a process: creating, updating, deleting, refreshing, listing, looking up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "builder/fixture_support.h"

namespace {

const std::string stars = "\n********************\n";
// What -u prints for a.asm and b.c added to a library.
const std::string addedAB =
    "Обработка ссылок \"A.ASM\"\nДобавлено  3\nОбработка ссылок \"B.C\"\nДобавлено  1\n";

std::string created(const std::string& D, const std::string& name) {
    return "Создание " + D + "\\" + name + "\nСпецификация по умолчанию\n";
}

class Operations : public ::testing::Test, public SourceFixture {};

TEST_F(Operations, CreateWritesTheHeaderOnly) {
    RunResult r = runVxbuild(dir.path(), {"-a", "new.qz"});
    EXPECT_OUTPUT(r.out, dosText(created(D, "NEW.QZ") + info("NEW.QZ", 0, {})));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("new.qz"), libraryImage(LibSpec(), {}, {}));
}

TEST_F(Operations, CreateAndAddTwoSources) {
    RunResult r = runVxbuild(dir.path(), {"-a", "LIB.QZ", "-u", "-sa.asm", "-sb.c"});
    EXPECT_OUTPUT(r.out,
                  dosText(created(D, "LIB.QZ") + info("LIB.QZ", 0, {}) + D + "\\LIB.QZ\n" + addedAB));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("lib.qz"), libraryImage(LibSpec(), {sourceA(), sourceB()}, linksAB()));
}

TEST_F(Operations, UpdateCountsRemovedAndAddedLinks) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    std::string fewer = asmText.substr(0, asmText.find("; <!-- ~Gamma~"));
    rewrite("a.asm", fewer, 20);
    RunResult r = runVxbuild(dir.path(), {"-u", "-sa.asm", "-sb.c", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(D + "\\LIB.QZ\n"
                                     "Обработка ссылок \"A.ASM\"\n"
                                     "Удалено  1\n"
                                     "Обработка ссылок \"B.C\"\n"
                                     "Добавлено  0\n"));
    EXPECT_EQ(r.status, 0);
    std::int32_t ab = lineOffset(asmText, "~alpha~");
    EXPECT_EQ(dir.read("lib.qz"),
              libraryImage(LibSpec(), {sourceA(), sourceB()},
                           {{0, ab, "alpha"}, {0, ab, "beta"}, {1, 0, "delta"}}));
}

TEST_F(Operations, DeleteRemovesTheSourceAndItsLinks) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    RunResult r = runVxbuild(dir.path(), {"-d", "-sa.asm", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText("Удаление \"A.ASM\" из \"LIB.QZ\"\n"));
    EXPECT_EQ(r.status, 0);
    // b.c moved into the freed slot and its link was renumbered.
    EXPECT_EQ(dir.read("lib.qz"), libraryImage(LibSpec(), {sourceB()}, {{0, 0, "delta"}}));
}

TEST_F(Operations, DeleteOfAnUnknownSourceIsReported) {
    makeLibrary("LIB.QZ", {"a.asm"});
    std::string before = dir.read("lib.qz");
    RunResult r = runVxbuild(dir.path(), {"-d", "-sb.c", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText("Удаление \"B.C\" из \"LIB.QZ\"\n" + stars + D +
                                 "\\LIB.QZ\nОшибка: Образец не найден\n" + stars + D +
                                 "\\B.C\nОшибка: Образец не найден\n"));
    // Reported and passed over: the run itself ends normally.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("lib.qz"), before);
}

TEST_F(Operations, UpdateWinsOverDelete) {
    makeLibrary("LIB.QZ", {"a.asm"});
    RunResult r = runVxbuild(dir.path(), {"-d", "-u", "-sb.c", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(D + "\\LIB.QZ\nОбработка ссылок \"B.C\"\nДобавлено  1\n"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(Operations, UpdateAndDeleteWithoutSourcesDoNothing) {
    makeLibrary("LIB.QZ", {"a.asm"});
    std::string before = dir.read("lib.qz");
    RunResult r = runVxbuild(dir.path(), {"-u", "-d", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("lib.qz"), before);
}

TEST_F(Operations, RefreshRescansEverySource) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    // The declaration of alpha and beta moves down by one line.
    std::string moved = "; new first line\r\n" + asmText;
    rewrite("a.asm", moved, 30);
    RunResult r = runVxbuild(dir.path(), {"-r", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(D + "\\LIB.QZ\nОбновление всех ссылок\n"));
    EXPECT_EQ(r.status, 0);
    std::int32_t ab = lineOffset(moved, "~alpha~"), g = lineOffset(moved, "~Gamma~");
    EXPECT_EQ(dir.read("lib.qz"),
              libraryImage(LibSpec(), {sourceA(), sourceB()},
                           {{0, ab, "alpha"}, {0, ab, "beta"}, {1, 0, "delta"}, {0, g, "Gamma"}}));
}

TEST_F(Operations, RefreshThenIndexIsSortedWithEachHeadingOnce) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    RunResult r = runVxbuild(dir.path(), {"-r", "-kzeta", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(D + "\\LIB.QZ\nОбновление всех ссылок\n"
                                     "Слово \"zeta\" в справочнике не найдено\n\n" +
                                 index({"alpha", "beta", "delta", "Gamma"})));
    EXPECT_EQ(r.status, 0);
}

TEST_F(Operations, ListingOfTwoLibrariesInOpeningOrder) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    makeLibrary("ONE.QZ", {"b.c"});
    RunResult r = runVxbuild(dir.path(), {"-o", "ONE.QZ", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText("Дамп " + D + "\\ONE.QZ\n" + D + "\\B.C\n" + "Дамп " + D +
                                 "\\LIB.QZ\n" + D + "\\A.ASM\n" + D + "\\B.C\n"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(Operations, InfoOfTwoLibrariesWithTotals) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    makeLibrary("ONE.QZ", {"b.c"});
    RunResult r = runVxbuild(dir.path(), {"LIB.QZ", "-i", "ONE.QZ"});
    EXPECT_OUTPUT(r.out, dosText(info("LIB.QZ", 4, {"A.ASM", "B.C"}) + info("ONE.QZ", 1, {"B.C"}) +
                                 "Всего справочников  2\n"
                                 "Всего КС            5\n"
                                 "Всего источников    3\n"));
    EXPECT_EQ(r.status, 0);
}

struct LookupCase {
    const char* title;
    std::vector<std::string> args;
    const char* expected;  // {A} alpha's description, {G} Gamma's, {I} the index, {D} the dir
    int status;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.title; }

class Lookup : public ::testing::TestWithParam<LookupCase>, public SourceFixture {};

TEST_P(Lookup, Output) {
    const LookupCase& c = GetParam();
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    std::string expected = c.expected;
    auto put = [&](const std::string& key, const std::string& text) {
        for (std::size_t at = expected.find(key); at != std::string::npos; at = expected.find(key))
            expected.replace(at, key.size(), text);
    };
    put("{A}", alphaDescription());
    put("{I}", index({"alpha", "beta", "delta", "Gamma"}));
    RunResult r = runVxbuild(dir.path(), c.args);
    EXPECT_OUTPUT(r.out, dosText(expand(expected, D)));
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lookup,
    ::testing::Values(
        LookupCase{"Found", {"-kalpha", "LIB.QZ"}, "{A}", 0},
        LookupCase{"FoundWithSeparateArgument", {"-k", "alpha", "LIB.QZ"}, "{A}", 0},
        LookupCase{"CaseMatters", {"-kALPHA", "LIB.QZ"},
                   "Слово \"ALPHA\" в LIB.QZ не найдено\n\n{I}", 0},
        LookupCase{"NotFoundNamesTheLibrary", {"LIB.QZ", "-kzeta"},
                   "Слово \"zeta\" в LIB.QZ не найдено\n\n{I}", 0},
        LookupCase{"NotFoundAfterListing", {"-o", "-kzeta", "LIB.QZ"},
                   "Дамп {D}\\LIB.QZ\n{D}\\A.ASM\n{D}\\B.C\n"
                   "Слово \"zeta\" в справочнике не найдено\n\n{I}",
                   0},
        LookupCase{"NotFoundAfterUpdate", {"-u", "-sb.c", "-kzeta", "LIB.QZ"},
                   "{D}\\LIB.QZ\nОбработка ссылок \"B.C\"\nДобавлено  0\n"
                   "Слово \"zeta\" в справочнике не найдено\n\n{I}",
                   0},
        LookupCase{"WordWithBlanks", {"-kno such word", "LIB.QZ"},
                   "Слово \"no such word\" в LIB.QZ не найдено\n\n{I}", 0},
        LookupCase{"WordOf64Characters",
                   {"-k" + std::string(64, 'w'), "LIB.QZ"},
                   "Слово \"wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\" в LIB.QZ "
                   "не найдено\n\n{I}",
                   0},
        // Too long: reported, no lookup, and the run goes on.
        LookupCase{"WordOf65CharactersIsRefused",
                   {"-k" + std::string(65, 'w'), "-o", "LIB.QZ"},
                   "\n********************\n"
                   "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                   "Ошибка: Вне границ\n"
                   "Дамп {D}\\LIB.QZ\n{D}\\A.ASM\n{D}\\B.C\n",
                   0},
        // The word under the cursor: line 3, column 5 is inside "alpha".
        LookupCase{"WordAtLineAndColumn", {"-sa.asm", "-l3", "-c5", "LIB.QZ"}, "{A}", 0},
        LookupCase{"WordFromTheSourceNamedLast", {"-sb.c", "-sa.asm", "-l", "3", "-c", "5", "LIB.QZ"},
                   "{A}", 0},
        LookupCase{"NumbersLikeStrtol", {"-sa.asm", "-l+3xyz", "-c 5", "LIB.QZ"}, "{A}", 0},
        LookupCase{"KeywordAndCursorGiveTwoLookups", {"-kdelta", "-sa.asm", "-l3", "-c5", "LIB.QZ"},
                   "{D}\\LIB.QZ\n{D}\\B.C\n▄▄▄ delta ▄▄▄\n/* \n   delta text\n   \n{A}", 0},
        LookupCase{"ColumnBeyondTheLineGivesTheEmptyWord", {"-sa.asm", "-l3", "-c200", "LIB.QZ"},
                   "Слово \"\" в LIB.QZ не найдено\n\n{I}", 0},
        LookupCase{"LineBeyondTheFile", {"-sa.asm", "-l99", "-c1", "LIB.QZ"},
                   "\n********************\nСтрока 99\n\nОшибка: Вне границ\n"
                   "\n********************\n{D}\\A.ASM\nОшибка: Неверный параметр\n",
                   248},
        LookupCase{"LineBelowOne", {"-sa.asm", "-l0", "-c1", "LIB.QZ"},
                   "\n********************\n{D}\\A.ASM\nОшибка: Неверный параметр\n", 248},
        LookupCase{"MissingColumn", {"-sa.asm", "-l3", "LIB.QZ"},
                   "\nТребуется указать:\nномер колонки \n", 0},
        LookupCase{"MissingLineAndSource", {"-c3", "LIB.QZ"},
                   "\nТребуется указать:\nномер строки \nимя источника\n", 0},
        LookupCase{"NoticeNotWithUpdate", {"-u", "-sb.c", "-l3", "LIB.QZ"},
                   "{D}\\LIB.QZ\nОбработка ссылок \"B.C\"\nДобавлено  0\n", 0},
        // No clipboard service without a terminal: nothing is looked up.
        LookupCase{"ClipboardAbsent", {"-b", "ignored", "LIB.QZ"}, "", 0}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.title; });

TEST_F(Operations, ChangedSourceIsRescannedBeforeItsDescriptionIsShown) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    std::string edited = "; one\r\n; two\r\n" + asmText;
    edited.replace(edited.find("; gamma text"), 12, "; gamma text, edited");
    rewrite("a.asm", edited, 40);
    RunResult r = runVxbuild(dir.path(), {"-kGamma", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(D + "\\LIB.QZ\n" + D + "\\A.ASM\n" +
                                 "▄▄▄ Gamma ▄▄▄\n; \n; gamma text, edited\n; \n"));
    EXPECT_EQ(r.status, 0);
}

// The report of the missing closing line comes after the text read so far, and the empty
// last line after the report.
TEST_F(Operations, DescriptionWithoutItsClosingLine) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    rewrite("a.asm", asmText.substr(0, asmText.find("; <!-- #Gamma#")), 41);
    RunResult r = runVxbuild(dir.path(), {"-kGamma", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(D + "\\LIB.QZ\n" + D + "\\A.ASM\n▄▄▄ Gamma ▄▄▄\n; \n; gamma text\n" +
                                 stars + "Отсутствует маркировка #Gamma#\nОшибка: Нет расширений\n\n"));
}

// The source changed and no longer declares the word: both names, the word, then the index.
TEST_F(Operations, WordGoneFromItsChangedSource) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    rewrite("b.c", "int delta;\r\n", 42);
    RunResult r = runVxbuild(dir.path(), {"-kdelta", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(D + "\\LIB.QZ\n" + D + "\\B.C\n>>> delta ?\n\n" +
                                 index({"alpha", "beta", "Gamma"})));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("lib.qz"), libraryImage(LibSpec(), {sourceA()},
                                               {linksAB()[0], linksAB()[1], linksAB()[3]}));
}

// The sources are CP866; a word typed in a UTF-8 terminal and one given as CP866 bytes both
// find the keyword.
TEST_F(Operations, CyrillicWordInEitherEncoding) {
    dir.write("ru.asm", cp866Bytes("; <!-- ~слово~\r\n; текст\r\n; <!-- #слово#\r\n"));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "RU.QZ", "-u", "-sru.asm"}).status, 0);
    for (const std::string& word : {std::string("слово"), cp866Bytes("слово")}) {
        RunResult r = runVxbuild(dir.path(), {"-k" + word, "RU.QZ"});
        EXPECT_OUTPUT(r.out, dosText(D + "\\RU.QZ\n" + D + "\\RU.ASM\n▄▄▄ слово ▄▄▄\n; \n; текст\n; \n"));
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(Operations, InfoAfterCreationWithSpecificationFile) {
    dir.write("pas.spc", "BeginMark=(*\r\nKeyWordON=@\r\nKeyWordOFF=$\r\nRefComment=Unit library\r\n");
    RunResult r = runVxbuild(dir.path(), {"-@pas.spc", "-a", "PAS.QZ"});
    LibSpec pas{"(*", '@', '$', "Unit library"};
    EXPECT_OUTPUT(r.out, dosText("Чтение спецификации из: pas.spc\n\nСоздание " + D +
                                 "\\PAS.QZ\n" + info("PAS.QZ", 0, {}, pas)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("pas.qz"), libraryImage(pas, {}, {}));
}

// A pipe tells its end only when a read finds it; both readers must still stop there.
TEST_F(Operations, SpecificationAndSourceListFromPipes) {
    auto piped = [&](const char* name, std::string bytes) {
        const std::string fifo = (dir.path() / name).string();
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        return std::thread([fifo, bytes] { std::ofstream(fifo, std::ios::binary) << bytes; });
    };
    std::thread writer =
        piped("pas.spc", "BeginMark=(*\r\nKeyWordON=@\r\nKeyWordOFF=$\r\nRefComment=Unit library");
    RunResult r = runVxbuild(dir.path(), {"-@pas.spc", "-a", "PAS.QZ"});
    writer.join();
    LibSpec pas{"(*", '@', '$', "Unit library"};
    EXPECT_OUTPUT(r.out, dosText("Чтение спецификации из: pas.spc\n\nСоздание " + D +
                                 "\\PAS.QZ\n" + info("PAS.QZ", 0, {}, pas)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("pas.qz"), libraryImage(pas, {}, {}));

    writer = piped("src.lst", "a.asm\nb.c\n");
    r = runVxbuild(dir.path(), {"-a", "LIB.QZ", "-u", "-s!src.lst"});
    writer.join();
    EXPECT_OUTPUT(r.out, dosText(created(D, "LIB.QZ") + info("LIB.QZ", 0, {}) + D + "\\LIB.QZ\n" +
                                 addedAB));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("lib.qz"), libraryImage(LibSpec(), {sourceA(), sourceB()}, linksAB()));
}

TEST_F(Operations, NewSpecificationForAnExistingLibraryKeepsItsLinks) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    dir.write("c.spc", "RefComment=C and assembler\r\n");
    RunResult r = runVxbuild(dir.path(), {"-@c.spc", "-a", "LIB.QZ", "-kdelta"});
    LibSpec c;
    c.refComment = "C and assembler";
    EXPECT_OUTPUT(r.out, dosText("Чтение спецификации из: c.spc\n\n" +
                                 info("LIB.QZ", 4, {"A.ASM", "B.C"}, c) + deltaDescription()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("lib.qz"), libraryImage(c, {sourceA(), sourceB()}, linksAB()));
}

TEST_F(Operations, MissingSpecificationFileFallsBackToTheDefault) {
    RunResult r = runVxbuild(dir.path(), {"-@none.spc", "-a", "NEW.QZ"});
    EXPECT_OUTPUT(r.out, dosText("Чтение спецификации из: none.spc\n\n" + stars +
                                 "none.spc\nОшибка: Образец не найден\n" + created(D, "NEW.QZ") +
                                 info("NEW.QZ", 0, {})));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("new.qz"), libraryImage(LibSpec(), {}, {}));
}

TEST_F(Operations, SourceListAddsTheListedFilesAndReportsMissingOnes) {
    dir.write("src.lst", "; sources\r\n\r\na.asm\r\nmissing.c\r\nb.c\r\n");
    RunResult r = runVxbuild(dir.path(), {"-a", "LIB.QZ", "-u", "-s!src.lst"});
    EXPECT_OUTPUT(r.out, dosText(created(D, "LIB.QZ") + info("LIB.QZ", 0, {}) + stars +
                                 "MISSING.C\nОшибка: Образец не найден\n" + D + "\\LIB.QZ\n" +
                                 addedAB));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("lib.qz"), libraryImage(LibSpec(), {sourceA(), sourceB()}, linksAB()));
}

TEST_F(Operations, SourceListNameInTheNextArgument) {
    dir.write("src.lst", "b.c\r\n");
    for (auto args : {std::vector<std::string>{"-s!", "src.lst"},
                      std::vector<std::string>{"-s", "!src.lst"}}) {
        args.insert(args.begin(), "-u");
        args.push_back("ONE.QZ");
        makeLibrary("ONE.QZ", {});
        RunResult r = runVxbuild(dir.path(), args);
        EXPECT_OUTPUT(r.out, dosText(D + "\\ONE.QZ\nОбработка ссылок \"B.C\"\nДобавлено  1\n"));
        EXPECT_EQ(r.status, 0);
        std::filesystem::remove(dir.path() / "one.qz");
    }
}

TEST_F(Operations, MissingSourceListStillCountsAsSourcesGiven) {
    makeLibrary("LIB.QZ", {"a.asm"});
    RunResult r = runVxbuild(dir.path(), {"-s!none.lst", "-l1", "-c1", "LIB.QZ"});
    // The list is missing, so there is no source to take the word from: the notice says so.
    EXPECT_OUTPUT(r.out, dosText("\n" + stars + "none.lst\nОшибка: Образец не найден\n" +
                                 "Требуется указать:\nимя источника\n"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(Operations, LibraryListOpensEveryLibrary) {
    makeLibrary("LIB.QZ", {"a.asm"});
    makeLibrary("ONE.QZ", {"b.c"});
    dir.write("libs.lst", "; two libraries\r\nLIB.QZ\r\nnothere.qz\r\nONE.QZ\r\n");
    RunResult r = runVxbuild(dir.path(), {"-!libs.lst", "-kdelta", "-i"});
    EXPECT_OUTPUT(r.out, dosText(stars + "NOTHERE.QZ\nОшибка: Образец не найден\n" +
                                 deltaDescription("ONE.QZ") + info("LIB.QZ", 3, {"A.ASM"}) +
                                 info("ONE.QZ", 1, {"B.C"}) +
                                 "Всего справочников  2\nВсего КС            4\n"
                                 "Всего источников    2\n"));
    EXPECT_EQ(r.status, 0);
}

}  // namespace

TEST_F(Operations, AnIndexLoadedInOrderIsSortedOnceOnly) {
    // The sort is not idempotent: on an ordered collection it moves the last of the last group
    // of equal keywords in front of its group. The build saves A, ALPHA, alpha; the load
    // sorts that into A, alpha, ALPHA, and nothing is rescanned before the index is printed.
    dir.write("x.asm", "; <!-- ~A~ ~alpha~\r\n");
    dir.write("y.asm", "; <!-- ~ALPHA~\r\n");
    makeLibrary("LIB.QZ", {"x.asm", "y.asm"});
    RunResult r = runVxbuild(dir.path(), {"-kzeta", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText("Слово \"zeta\" в LIB.QZ не найдено\n\n" + index({"A", "alpha", "ALPHA"})));
    EXPECT_EQ(r.status, 0);
}

TEST_F(Operations, AWordAddedToALinkedSourceIsFoundAtOnce) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    rewrite("b.c", cText + "/* <!-- ~epsilon~\r\n   epsilon text\r\n   <!-- #epsilon# */\r\n", 40);
    RunResult r = runVxbuild(dir.path(), {"-kepsilon", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(D + "\\LIB.QZ\n" + D + "\\B.C\n" + "▄▄▄ epsilon ▄▄▄\n/* \n   epsilon text\n   \n"));
    EXPECT_EQ(r.status, 0);
    // The rescan is kept: the next lookup finds the word in the library as saved.
    r = runVxbuild(dir.path(), {"-kepsilon", "-kdelta", "LIB.QZ"});
    EXPECT_EQ(r.status, 0);
    RunResult again = runVxbuild(dir.path(), {"-i", "LIB.QZ"});
    EXPECT_OUTPUT(again.out, dosText(info("LIB.QZ", 5, {"A.ASM", "B.C"}) +
                                     "Всего справочников  1\n"
                                     "Всего КС            5\n"
                                     "Всего источников    2\n"));
}
