// vxbuild as a process where a case directory (tests/cases) cannot hold the input: readers
// fed from pipes.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
