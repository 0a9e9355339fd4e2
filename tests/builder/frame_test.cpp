// vxbuild as a process: arguments, option letters, the usage text, syntax failures, statuses.
#include <gtest/gtest.h>

#include <utility>

#include "builder/vxbuild_support.h"
#include "support/version.h"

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

// An argument that begins with "/" and names an existing file or directory, spelled as the
// host spells it, is a name; every other "/" argument is an option, and so is every "-" one.
// In args and expected, {H} is the directory's host path, {R} the same without its first
// "/" (the option text of a "/" argument), {D} its DOS form.
struct NameCase {
    const char* title;
    std::vector<std::string> args;
    std::string expected;  // UTF-8, LF
    int status;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.title; }

std::string withHost(std::string text, const std::string& host) {
    for (auto [mark, by] : {std::pair<const char*, std::string>{"{H}", host}, {"{R}", host.substr(1)}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
            text.replace(at, 3, by);
    return text;
}

class AbsoluteNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(AbsoluteNameTest, OutputAndStatus) {
    const NameCase& c = GetParam();
    TempDir dir;
    dir.write("src.asm", "; <!-- ~ALPHA~\r\n; alpha text\r\n; <!-- #ALPHA#\r\n");
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "LIB.QZ", "-u", "-ssrc.asm"}).status, 0);
    const std::string host = dir.path().string();
    dir.write("l.lst", host + "/lib.qz\r\n");
    dir.write("s.lst", host + "/src.asm\r\n");
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(withHost(a, host));
    RunResult r = runVxbuild(dir.path(), args);
    EXPECT_OUTPUT(r.out, dosText(expand(withHost(c.expected, host), dir.dos())));
    EXPECT_EQ(r.status, c.status);
}

const std::string dump = "Дамп {D}\\LIB.QZ\n{D}\\SRC.ASM\n";
const std::string lookup = "{D}\\LIB.QZ\n{D}\\SRC.ASM\n▄▄▄ ALPHA ▄▄▄\n; \n; alpha text\n; \n";
const std::string update = "{D}\\LIB.QZ\nОбработка ссылок \"SRC.ASM\"\nДобавлено  0\n";
std::string created(const std::string& leaf) {
    std::string info = libInfo;
    for (std::size_t at = info.find("LIB.QZ"); at != std::string::npos; at = info.find("LIB.QZ", at + leaf.size()))
        info.replace(at, 6, leaf);
    return info;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbsoluteNameTest,
    ::testing::Values(
        NameCase{"Library", {"-o", "{H}/lib.qz"}, dump, 0},
        NameCase{"LibraryAfterSlashOption", {"/kALPHA", "{H}/lib.qz"}, lookup, 0},
        NameCase{"LibraryWithDashWord", {"-kALPHA", "{H}/lib.qz"}, lookup, 0},
        NameCase{"ListFileAttached", {"/o", "-!{H}/l.lst"}, dump, 0},
        NameCase{"ListFileSeparate", {"/o", "-!", "{H}/l.lst"}, dump, 0},
        NameCase{"SourceAttachedToSlashS", {"-u", "/s{H}/src.asm", "{H}/lib.qz"}, update, 0},
        NameCase{"SourceSeparate", {"-u", "-s", "{H}/src.asm", "{H}/lib.qz"}, update, 0},
        NameCase{"SourceListAttached", {"/u", "-s!{H}/s.lst", "{H}/lib.qz"}, update, 0},
        // The word of -k is taken as it is, whatever it names.
        NameCase{"WordThatNamesAFile", {"/k", "{H}/src.asm", "{H}/lib.qz"},
                 "Слово \"{H}/src.asm\" в LIB.QZ не найдено\n\nA\nALPHA\n", 0},
        // Libraries to be made are values of -a, absolute or not, "/" or "-".
        NameCase{"NewLibraryAsValue", {"-a", "{H}/new.qz"}, created("NEW.QZ"), 0},
        NameCase{"NewLibraryAttachedToSlashA", {"/a{H}/new.qz"}, created("NEW.QZ"), 0},
        // Not there, or not the host's spelling: an option, here the unknown letter of "/t...".
        NameCase{"MissingIsAnOption", {"-o", "{H}/none.qz"},
                 bad + "{R}/none.qz\nОшибка: Неверный параметр\n", 248},
        NameCase{"OtherSpellingIsAnOption", {"-o", "{H}/LIB.QZ"},
                 bad + "{R}/LIB.QZ\nОшибка: Неверный параметр\n", 248},
        // A directory is a name, and no library.
        NameCase{"Directory", {"{H}"}, bad + "{D}\nОшибка: Образец не найден\n", 250},
        NameCase{"LoneSlashAfterLibrary", {"{H}/lib.qz", "/"}, bad + "Ошибка: Неверный параметр\n",
                 248},
        NameCase{"DoubleDashHelp", {"--help"}, usageText(), 0},
        NameCase{"DoubleDashHelpAfterLibrary", {"{H}/lib.qz", "--help", "-o"}, usageText(), 0},
        // Other words after "--" are what they always were: the unknown letter "-".
        NameCase{"OtherDoubleDash", {"{H}/lib.qz", "--helpme"},
                 bad + "-helpme\nОшибка: Неверный параметр\n", 248}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.title; });

TEST(Frame, VersionIsOneLineWithTheBuildsId) {
    TempDir dir;
    const std::string line = vxtest::expectedVersionLine("vxbuild");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                                 std::vector<std::string>{"--version", "-a", "NEW.QZ"}}) {
        RunResult r = runVxbuild(dir.path(), args);
        EXPECT_OUTPUT(r.out, line + "\r\n");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
