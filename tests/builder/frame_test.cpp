// vxbuild as a process: arguments, option letters, the usage text, syntax failures, statuses.
#include <gtest/gtest.h>

#include "builder/vxbuild_support.h"

namespace {

struct FrameCase {
    const char* title;
    std::vector<std::string> args;
    std::string expected;  // UTF-8, LF; {D} is the directory's DOS form
    int status;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.title; }

// The information block of an empty LIB.QZ.
const std::string emptyLibrary =
    "\n{D}\\LIB.QZ:\n"
    "Версия          1.04\n"
    "Число КС:          0\n"
    "Число источников:  0\n"
    "Маркировка описаний: <!--\n"
    "Начало объявления КС:~\n"
    "Конец объявления КС: #\n"
    "Комментарий:         No comment\n";

// What creating LIB.QZ prints.
const std::string libInfo =
    "Создание {D}\\LIB.QZ\nСпецификация по умолчанию\n" + emptyLibrary;

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, OutputAndStatus) {
    const FrameCase& c = GetParam();
    TempDir dir;
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "LIB.QZ"}).status, 0);
    std::string before = dir.read("lib.qz");
    RunResult r = runVxbuild(dir.path(), c.args);
    EXPECT_OUTPUT(r.out, dosText(expand(c.expected, dir.dos())));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(dir.read("lib.qz"), before) << "the library must stay as it was";
}

const std::string bad = "\n********************\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTest,
    ::testing::Values(
        FrameCase{"QuestionMark", {"-?"}, usageText(), 0},
        FrameCase{"SlashSmallH", {"/h"}, usageText(), 0},
        FrameCase{"DashCapitalH", {"-H"}, usageText(), 0},
        FrameCase{"SlashQuestionMark", {"/?"}, usageText(), 0},
        FrameCase{"LoneDash", {"-"}, bad + "Ошибка: Неверный параметр\n", 248},
        FrameCase{"LoneSlash", {"/"}, bad + "Ошибка: Неверный параметр\n", 248},
        FrameCase{"LoneDashAfterLibrary", {"LIB.QZ", "-"}, bad + "Ошибка: Неверный параметр\n",
                  248},
        // The argument of -b is missing: the report names the option from its letter on.
        FrameCase{"MissingArgumentB", {"LIB.QZ", "-b"}, bad + "b\nОшибка: Неверный параметр\n",
                  248},
        FrameCase{"MissingArgumentCapitalK", {"LIB.QZ", "/K"},
                  bad + "K\nОшибка: Неверный параметр\n", 248},
        FrameCase{"MissingArgumentF", {"-f"}, bad + "f\nОшибка: Неверный параметр\n", 248},
        // -b consumes LIB.QZ, so no library is open: the usage text and 248.
        FrameCase{"BConsumesNextArgument", {"-b", "LIB.QZ"}, usageText(), 248},
        FrameCase{"NoLibraryOpen", {"-i"}, usageText(), 248},
        FrameCase{"NoLibraryOpenWithWord", {"-kword", "-u", "-d", "-o", "-r"}, usageText(),
                  248},
        // Letters without an argument ignore what follows them in the same argument.
        FrameCase{"FlagLetterIgnoresRest", {"-ixyz", "LIB.QZ"},
                  emptyLibrary + "Всего справочников  1\nВсего КС            0\n"
                                 "Всего источников    0\n",
                  0},
        FrameCase{"UnknownLetter", {"LIB.QZ", "-xname"}, bad + "xname\nОшибка: Неверный параметр\n",
                  248},
        FrameCase{"UnknownLetterSeparateArgument", {"-Z", "LIB.QZ"},
                  bad + "Z\nОшибка: Неверный параметр\n", 248},
        // Messages collected before -? are shown after the usage text.
        FrameCase{"MissingLibraryName", {"MISSING.QZ"},
                  "Файл динамической помощи \"MISSING.QZ\" не найден\n\n"
                  "Неверный параметр \"MISSING.QZ\"\n\n",
                  0},
        FrameCase{"UsageThenCollected", {"-kword", "-?", "LIB.QZ"}, usageText(), 0}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.title; });

TEST(Frame, NoArgumentsPrintsUsageAndTouchesNothing) {
    TempDir dir;
    RunResult r = runVxbuild(dir.path(), {});
    EXPECT_OUTPUT(r.out, dosText(usageText()));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Frame, UsageShowsProgramNameAfterLastSlash) {
    TempDir dir;
    RunResult r = runVxbuild(dir.path(), {"-?"});
    EXPECT_NE(r.out.find(dosText("\r\nvxbuild [-@Spec]").substr(1)), std::string::npos)
        << readable(r.out);
}

// A library created before -? is written back, and its messages follow the usage text.
TEST(Frame, UsageAfterCreationStillWritesTheLibrary) {
    TempDir dir;
    RunResult r = runVxbuild(dir.path(), {"-a", "NEW.QZ", "-?", "-a", "NEVER.QZ"});
    std::string info = libInfo;
    info.replace(info.find("LIB"), 3, "NEW");
    info.replace(info.find("LIB"), 3, "NEW");
    EXPECT_OUTPUT(r.out, dosText(usageText() + expand(info, dir.dos())));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("new.qz").size(), 90u);
    EXPECT_FALSE(dir.exists("never.qz"));
}

}  // namespace
