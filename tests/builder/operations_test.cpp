// vxbuild as a process where a case directory (tests/cases) cannot hold the input: readers
// fed from pipes, libraries filled to their limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "builder/fixture_support.h"

namespace {

class Operations : public ::testing::Test, public SourceFixture {};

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
    EXPECT_OUTPUT(r.out, dosText("Создание " + D + "\\LIB.QZ\nСпецификация по умолчанию\n" +
                                 info("LIB.QZ", 0, {}) + D + "\\LIB.QZ\n" +
                                 "Обработка ссылок \"A.ASM\"\nДобавлено  3\n"
                                 "Обработка ссылок \"B.C\"\nДобавлено  1\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("lib.qz"), libraryImage(LibSpec(), {sourceA(), sourceB()}, linksAB()));
}

// Each refusal is said as it always was; one line at the end counts the sources refused, each
// once, and says what a library holds. The status stays what the operations make it.
TEST_F(Operations, SourcesThatFindNoRoomAreCountedInOneLineAtTheEnd) {
    std::string big;
    char line[32];
    for (int i = 0; i < 65535; ++i) {
        std::snprintf(line, sizeof line, "; <!-- ~k%05d~\r\n", i);
        big += line;
    }
    dir.write("big.asm", big);
    // Said by the scan and again by the operation, as every refusal is.
    auto refused = [&](const char* leaf) {
        const std::string report = reportText(D + "\\" + leaf, "Вне границ");
        return report + report;
    };
    auto closing = [](const std::string& count) {
        return "Не поместилось источников: " + count + " (справочник вмещает 744 источника и 65535 КС)\n";
    };
    RunResult r = runVxbuild(dir.path(), {"-a", "LIB.QZ", "-u", "-sbig.asm", "-sb.c", "-sa.asm", "-sb.c"});
    EXPECT_OUTPUT(r.out, dosText("Создание " + D + "\\LIB.QZ\nСпецификация по умолчанию\n" + info("LIB.QZ", 0, {}) +
                                 D + "\\LIB.QZ\nОбработка ссылок \"BIG.ASM\"\nДобавлено 65535\n" +
                                 "Обработка ссылок \"B.C\"\n" + refused("B.C") + "Добавлено  0\n" +
                                 "Обработка ссылок \"A.ASM\"\n" + refused("A.ASM") +
                                 "Добавлено  0\nОбработка ссылок \"B.C\"\n" + refused("B.C") + "Добавлено  0\n" + closing("2")));
    EXPECT_EQ(r.status, 0);
    r = runVxbuild(dir.path(), {"-u", "-sb.c", "LIB.QZ"}, {"LANG=en_US.UTF-8"});
    const std::string english = "\n********************\n" + D + "\\B.C\nError: Out of range\n";
    EXPECT_OUTPUT(r.out, dosText(D + "\\LIB.QZ\nProcessing the links of \"B.C\"\n" + english + english + "Added  0\n"
                                 "Sources that did not fit: 1 (a library holds 744 sources and 65535 keywords)\n"));
    EXPECT_EQ(r.status, 0);

    // A full source table: the merge reports the first source it cannot take and counts them all.
    std::string list;
    std::vector<std::string> listed;
    for (int i = 0; i < 744; ++i) {
        const std::string name = "s" + std::to_string(i) + ".c";
        dir.write(name, "/* <!-- ~s" + std::to_string(i) + "~ */\r\n");
        list += name + "\r\n";
        listed.push_back("S" + std::to_string(i) + ".C");
    }
    dir.write("s.lst", list);
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "S.QZ"}).status, 0);
    ASSERT_EQ(runVxbuild(dir.path(), {"-u", "-s!s.lst", "S.QZ"}).status, 0);
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "M.QZ", "-u", "-sa.asm", "-sb.c"}).status, 0);
    r = runVxbuild(dir.path(), {"-p", "S.QZ", "M.QZ"});
    EXPECT_OUTPUT(r.out, dosText(bannerText() + "Склеиваем в S.QZ\n" + reportText(D + "\\A.ASM", "Вне границ") +
                                 reportText(D + "\\M.QZ", "Вне границ") + "Обновление всех ссылок\n" +
                                 info("S.QZ", 744, listed) + closing("2")));
    EXPECT_EQ(r.status, 254);  // a merge's failure decides its status
}

}  // namespace
