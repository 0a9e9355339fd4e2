// vxbuild as a process: merging libraries, redirecting the output with -f, damaged libraries.
#include <gtest/gtest.h>

#include "builder/fixture_support.h"

namespace {

const std::string stars = "\n********************\n";

class MergeOutput : public ::testing::Test, public SourceFixture {};

TEST_F(MergeOutput, MergeIntoTheFirstLibrary) {
    makeLibrary("LIB.QZ", {"a.asm"});
    makeLibrary("ONE.QZ", {"b.c"});
    std::string one = dir.read("one.qz");
    // -i, -u, -r and the lookup do not run with -p.
    RunResult r = runVxbuild(dir.path(), {"-p", "-i", "-r", "-u", "-sa.asm", "-kalpha", "LIB.QZ", "ONE.QZ"});
    EXPECT_OUTPUT(r.out, dosText(bannerText() + "Склеиваем в LIB.QZ\n" + D + "\\ONE.QZ\n" +
                                 "Обновление всех ссылок\n" + info("LIB.QZ", 4, {"A.ASM", "B.C"})));
    EXPECT_EQ(r.status, 0);
    std::int32_t ab = lineOffset(asmText, "~alpha~"), g = lineOffset(asmText, "~Gamma~");
    // Rescanned in source order; the records carry no order that matters.
    EXPECT_EQ(dir.read("lib.qz"),
              libraryImage(LibSpec(), {sourceA(), sourceB()},
                           {{0, ab, "alpha"}, {0, ab, "beta"}, {0, g, "Gamma"}, {1, 0, "delta"}}));
    EXPECT_EQ(dir.read("one.qz"), one);
}

TEST_F(MergeOutput, MergeOfThreeWithDifferentMarkingReportsAndGoesOn) {
    makeLibrary("LIB.QZ", {"a.asm"});
    makeLibrary("ONE.QZ", {"b.c"});
    dir.write("pas.spc", "BeginMark=(*\r\n");
    ASSERT_EQ(runVxbuild(dir.path(), {"-@pas.spc", "-a", "PAS.QZ"}).status, 0);
    RunResult r = runVxbuild(dir.path(), {"-p", "LIB.QZ", "PAS.QZ", "ONE.QZ"});
    EXPECT_OUTPUT(r.out, dosText(bannerText() + "Склеиваем в LIB.QZ\n" + stars + D +
                                 "\\PAS.QZ\nОшибка: Неверный параметр\n" + stars + D +
                                 "\\PAS.QZ\nОшибка: Неверный параметр\n" + D + "\\ONE.QZ\n" +
                                 "Обновление всех ссылок\n" + info("LIB.QZ", 4, {"A.ASM", "B.C"})));
    EXPECT_EQ(r.status, 248);
}

TEST_F(MergeOutput, OutputFileGetsExactlyThisRun) {
    makeLibrary("LIB.QZ", {"a.asm"});
    dir.write("out.txt", std::string(5000, 'x'));
    RunResult r = runVxbuild(dir.path(), {"-kalpha", "-fout.txt", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_OUTPUT(dir.read("out.txt"), dosText(alphaDescription()));
}

TEST_F(MergeOutput, OutputFileIsCreatedAndHoldsMessagesFromBeforeTheRedirection) {
    makeLibrary("LIB.QZ", {"a.asm"});
    RunResult r = runVxbuild(dir.path(), {"-k" + std::string(70, 'k'), "-f", "new.txt", "-o", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, "");
    EXPECT_OUTPUT(dir.read("new.txt"), dosText(stars + std::string(70, 'k') +
                                               "\nОшибка: Вне границ\nДамп " + D + "\\LIB.QZ\n" +
                                               D + "\\A.ASM\n"));
}

TEST_F(MergeOutput, InfoIntoAFileStartsWithTheBanner) {
    makeLibrary("LIB.QZ", {"a.asm"});
    RunResult r = runVxbuild(dir.path(), {"-i", "-fout.txt", "LIB.QZ"});
    EXPECT_EQ(r.status, 0);
    EXPECT_OUTPUT(dir.read("out.txt"), dosText(bannerText() + info("LIB.QZ", 3, {"A.ASM"}) +
                                               "Всего справочников  1\nВсего КС            3\n"
                                               "Всего источников    1\n"));
}

TEST_F(MergeOutput, UsageAndNoticeIntoTheFile) {
    makeLibrary("LIB.QZ", {"a.asm"});
    RunResult r = runVxbuild(dir.path(), {"-fout.txt", "-l3", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, "");
    EXPECT_OUTPUT(dir.read("out.txt"),
                  dosText("\nТребуется указать:\nномер колонки \nимя источника\n"));
    r = runVxbuild(dir.path(), {"-fusage.txt", "-?"});
    EXPECT_OUTPUT(r.out, "");
    EXPECT_OUTPUT(dir.read("usage.txt"), dosText(usageText()));
}

// The first file is opened without being cut and never written to, so it keeps its bytes.
TEST_F(MergeOutput, SecondOutputFileTakesOverAndTheFirstStaysAsItWas) {
    makeLibrary("LIB.QZ", {"a.asm"});
    dir.write("first.txt", "old contents");
    dir.write("second.txt", std::string(500, 'x'));
    RunResult r = runVxbuild(dir.path(), {"-ffirst.txt", "-fsecond.txt", "-kalpha", "LIB.QZ"});
    EXPECT_EQ(r.status, 0);
    EXPECT_OUTPUT(r.out, "");
    EXPECT_EQ(dir.read("first.txt"), "old contents");
    EXPECT_OUTPUT(dir.read("second.txt"), dosText(alphaDescription()));
}

// The damage word set: the library is repaired while the arguments are read and rescanned
// before the lookup, so its links are back.
TEST_F(MergeOutput, DamagedLibraryNamedOnTheCommandLineIsRepairedAndRescanned) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    std::string damaged = dir.read("lib.qz");
    damaged[74] = 2;  // formatDamage
    dir.write("lib.qz", damaged);
    RunResult r = runVxbuild(dir.path(), {"-kalpha", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(alphaDescription()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("lib.qz"), libraryImage(LibSpec(), {sourceA(), sourceB()}, linksAB()));
}

// Named on the command line, ONE.QZ is repaired while the arguments are read; from a list,
// by the merge itself. Either way its own links are rebuilt after its sources were merged.
TEST_F(MergeOutput, DamagedLibraryInAMergeIsRescannedToo) {
    makeLibrary("LIB.QZ", {"a.asm"});
    makeLibrary("ONE.QZ", {"b.c"});
    std::string one = dir.read("one.qz");
    std::string damaged = one;
    damaged[74] = 2;
    dir.write("libs.lst", "LIB.QZ\r\nONE.QZ\r\n");
    for (auto args : {std::vector<std::string>{"-p", "LIB.QZ", "ONE.QZ"},
                      std::vector<std::string>{"-p", "-!libs.lst"}}) {
        dir.write("one.qz", damaged);
        RunResult r = runVxbuild(dir.path(), args);
        EXPECT_EQ(r.status, 0) << readable(r.out);
        EXPECT_EQ(dir.read("one.qz"), one) << args.back();
        EXPECT_NE(r.out.find(dosText(info("LIB.QZ", 4, {"A.ASM", "B.C"}))), std::string::npos)
            << readable(r.out);
    }
}

}  // namespace
