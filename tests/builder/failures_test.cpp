// vxbuild as a process: every failure of the options, with its report, status and files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "builder/fixture_support.h"

namespace {

const std::string stars = "\n********************\n";

struct FailureCase {
    const char* title;
    std::vector<std::string> args;
    std::string expected;  // {D}: the directory's DOS form; {L}: a directory name of 90 letters
    int status;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.title; }

const std::string longDir(90, 'l');

class Failures : public ::testing::TestWithParam<FailureCase>, public SourceFixture {};

// LIB.QZ (a.asm, b.c), JUNK.QZ (not a library), a directory of 90 letters holding x.asm.
TEST_P(Failures, ReportStatusAndUntouchedFiles) {
    const FailureCase& c = GetParam();
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    dir.write("junk.qz", std::string(90, 'J'));
    dir.write(longDir + "/x.asm", asmText);
    dir.write("subdir/x.txt", "x");
    std::string lib = dir.read("lib.qz");
    std::string expected = c.expected;
    for (std::size_t at = expected.find("{L}"); at != std::string::npos; at = expected.find("{L}"))
        expected.replace(at, 3, std::string(90, 'L'));
    RunResult r = runVxbuild(dir.path(), c.args);
    EXPECT_OUTPUT(r.out, dosText(expand(expected, D)));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(dir.read("lib.qz"), lib);
    EXPECT_EQ(dir.read("junk.qz"), std::string(90, 'J'));
    EXPECT_FALSE(dir.exists("new.qz"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Failures,
    ::testing::Values(
        FailureCase{"SourceListWithoutName", {"LIB.QZ", "-s!"}, stars + "Ошибка: Неверный параметр\n",
                    248},
        FailureCase{"ExistingLibraryWithoutSpecification", {"-a", "lib.qz", "-kalpha"},
                    "{D}\\LIB.QZ\n" + stars + "LIB.QZ\nОшибка: Неверный параметр\n", 248},
        // Not a library: its status from the open (-8) fails the new specification.
        FailureCase{"NewSpecificationForAFileThatIsNoLibrary",
                    {"-@none.spc", "LIB.QZ", "-@a.asm", "-a", "junk.qz"},
                    "Чтение спецификации из: none.spc\n\n" + stars +
                        "none.spc\nОшибка: Образец не найден\n"
                        "Чтение спецификации из: a.asm\n\n" +
                        stars + "{D}\\JUNK.QZ\nОшибка: Неверный параметр\n" + stars +
                        "JUNK.QZ\nОшибка: Неверный параметр\n",
                    248},
        FailureCase{"CreateInAMissingDirectory", {"-a", "nodir/new.qz", "-i"},
                    "Создание NODIR/NEW.QZ\nСпецификация по умолчанию\n" + stars +
                        "NODIR/NEW.QZ\nОшибка: Образец не найден\n",
                    250},
        FailureCase{"LibraryNameIsADirectory", {"subdir", "LIB.QZ", "-i"},
                    stars + "{D}\\SUBDIR\nОшибка: Образец не найден\n", 250},
        FailureCase{"OutputFileCannotBeOpened", {"LIB.QZ", "-fnodir/out.txt", "-kalpha"},
                    "nodir/out.txt\n" + stars + "nodir/out.txt\nОшибка: Образец не найден\n", 250},
        FailureCase{"OutputFileIsADirectory", {"-f", ".", "LIB.QZ"},
                    ".\n" + stars + ".\nОшибка: Образец не найден\n", 250},
        FailureCase{"MissingSource", {"LIB.QZ", "-u", "-snothere.asm", "-sa.asm"},
                    "NOTHERE.ASM\n" + stars + "NOTHERE.ASM\nОшибка: Образец не найден\n", 250},
        // A file that is not a library cannot be repaired: the failure names it as typed.
        FailureCase{"LibraryThatCannotBeRepaired", {"junk.qz", "LIB.QZ", "-i"},
                    stars + "{D}\\JUNK.QZ\nОшибка: Неверный параметр\n" + stars +
                        "JUNK.QZ\nОшибка: Неверный параметр\n",
                    248},
        FailureCase{"WordAtPositionCannotBeTaken", {"-sa.asm", "-l1", "-c0", "-i", "LIB.QZ"},
                    stars + "{D}\\A.ASM\nОшибка: Неверный параметр\n", 248},
        // A source name that fits its field neither in full nor relative to the library is
        // refused with the limit, never cut; the run ends out of range.
        FailureCase{"LongSourceName", {"-u", "-s" + longDir + "/x.asm", "LIB.QZ"},
                    "{D}\\LIB.QZ\nОбработка ссылок \"X.ASM\"\n" + stars +
                        "Имя слишком длинное для записи: {D}\\{L}\\X.ASM (79 символов)\nОшибка: Вне границ\n"
                        "Добавлено  0\n",
                    254}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.title; });

// The list cannot hold a 65,536th name: the list's status ends the run, naming the list.
TEST(FailuresSourceList, ListThatCannotStoreAnEntry) {
    TempDir dir;
    dir.write("a.asm", "; <!-- ~a~\r\n; <!-- #a#\r\n");
    std::string big;
    for (int i = 0; i < 65536; ++i) big += "a.asm\r\n";
    dir.write("big.lst", big);
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "LIB.QZ"}).status, 0);
    std::string lib = dir.read("lib.qz");
    RunResult r = runVxbuild(dir.path(), {"-u", "-s!big.lst", "LIB.QZ"});
    const std::string stars = "\n********************\n";
    EXPECT_OUTPUT(r.out, dosText(stars + dir.dos() + "\\A.ASM\nОшибка: Вне границ\nbig.lst\n" +
                                 stars + "big.lst\nОшибка: Вне границ\n"));
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(dir.read("lib.qz"), lib);
}

// The same limit for names given one by one: the 65,536th -s is out of range.
TEST(FailuresSourceList, SourceArgumentsBeyondWhatTheListHolds) {
    TempDir dir;
    dir.write("a.asm", "; <!-- ~a~\r\n; <!-- #a#\r\n");
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "LIB.QZ"}).status, 0);
    std::string lib = dir.read("lib.qz");
    // Too many arguments for one shell word: the shell reads them from a file.
    std::string args;
    for (int i = 0; i < 65536; ++i) args += "-sa.asm\n";
    dir.write("args", args);
    const std::string command = "cd '" + dir.path().string() + "' && setsid -w '" VXBUILD_PATH
                                "' $(cat args) -u LIB.QZ </dev/null >out 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 254);
    EXPECT_OUTPUT(dir.read("out"),
                  dosText("\n********************\n" + dir.dos() + "\\A.ASM\nОшибка: Вне границ\n"));
    EXPECT_EQ(dir.read("lib.qz"), lib);
}

TEST(FailuresLongNames, SeventyNineCharactersStillFit) {
    TempDir dir;
    // C:\TMP\VXBxxxxxx\ + name + \NEW.QZ exactly 79 characters long.
    std::size_t prefix = dir.dos().size() + 1, tail = std::string("\\NEW.QZ").size();
    ASSERT_LT(prefix + tail, 79u);
    std::string sub(79 - prefix - tail, 's');
    std::filesystem::create_directory(dir.path() / sub);
    RunResult r = runVxbuild(dir.path(), {"-a", sub + "/NEW.QZ"});
    EXPECT_EQ(r.status, 0) << readable(r.out);
    EXPECT_TRUE(dir.exists(sub + "/new.qz"));
    std::string upper = sub;
    for (char& ch : upper) ch = 'S';
    EXPECT_NE(r.out.find(dosText("Создание " + dir.dos() + "\\" + upper + "\\NEW.QZ\n")),
              std::string::npos)
        << readable(r.out);
}

}  // namespace
