// vxbuild as a process on names as Unix has them: paths of any length, file names that differ
// only in case, and libraries that name their sources relative to themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/fixture_support.h"
#include "support/shell.h"

namespace fs = std::filesystem;

namespace {

const std::string ringText = "; ring buffer\r\n; <!-- ~ring~\r\n; a ring of bytes\r\n; <!-- #ring#\r\n";
const std::string otherText = "; <!-- ~other~\r\n; the other one\r\n; <!-- #other#\r\n";

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string dosPath(std::string s) {
    for (char& c : s)
        if (c == '/') c = '\\';
    return upper(s);
}

// A directory below dir, relative to it, whose DOS full name followed by tail is total
// characters long; made.
std::string deepDirectory(const TempDir& dir, std::size_t total, const std::string& tail) {
    std::size_t left = total - dir.dos().size() - 1 - tail.size();
    std::string rel;
    while (left > 0) {
        if (!rel.empty()) {
            rel += '/';
            --left;
        }
        std::size_t piece = std::min<std::size_t>(60, left);
        if (left - piece == 1) --piece;  // a separator needs a component after it
        rel += std::string(piece, static_cast<char>('a' + rel.size() % 26));
        left -= piece;
    }
    fs::create_directories(dir.path() / rel);
    return rel;
}

// The information block of a library, names given in full.
std::string infoBlock(const std::string& library, int keywords, const std::vector<std::string>& sources,
                      bool relative = false) {
    char counts[128];
    std::snprintf(counts, sizeof counts, "Число КС:         %2d\nЧисло источников: %2d\n", keywords,
                  static_cast<int>(sources.size()));
    std::string out = "\n" + library + ":\nВерсия          1.04\n" + counts +
                      "Маркировка описаний: <!--\nНачало объявления КС:~\nКонец объявления КС: #\n"
                      "Комментарий:         No comment\n";
    if (relative) out += "Имена источников:    относительно справочника\n";
    for (const auto& s : sources) out += s + "\n";
    return out;
}

std::string lookupText(const std::string& library, const std::string& source) {
    return library + "\n" + source + "\n▄▄▄ ring ▄▄▄\n; \n; a ring of bytes\n; \n";
}

LibSource stored(const TempDir& dir, const std::string& leaf, const std::string& name) {
    return {name, packedTime(9, 30, 0), packedDate(2024, 5, 1), static_cast<std::int32_t>(dir.read(leaf).size())};
}

void putSource(const TempDir& dir, const std::string& leaf, const std::string& text) {
    dir.write(leaf, text);
    setLocalTime(dir.path() / leaf, 2024, 5, 1, 9, 30, 0);
}

class LongNames : public ::testing::TestWithParam<std::size_t> {
protected:
    TempDir dir;
};

// Library, sources, list and a second library whose full names are 150 and 1,000 characters
// long: each is stored whole where it fits, relative to its library where it does not.
TEST_P(LongNames, EveryOperationWorksOnFullNamesOfThatLength) {
    const std::size_t length = GetParam();
    const std::string deep = deepDirectory(dir, length, "\\LIB.QZ");
    const std::string lib = deep + "/lib.qz", parent = fs::path(deep).parent_path().string();
    const std::string other = parent + "/other";
    fs::create_directories(dir.path() / other);
    putSource(dir, deep + "/ring.asm", ringText);
    putSource(dir, other + "/other.asm", otherText);
    dir.write(deep + "/more.lst", dir.file(other + "/other.asm") + "\r\n");
    const std::string D = dir.dos() + "\\";
    const std::string libFull = D + dosPath(lib), ringFull = D + dosPath(deep + "/ring.asm"),
                      otherFull = D + dosPath(other + "/other.asm");
    ASSERT_EQ(libFull.size(), length);

    RunResult r = runVxbuild(dir.path(), {"-a", lib, "-u", "-s" + deep + "/ring.asm", "-s!" + deep + "/more.lst"});
    EXPECT_OUTPUT(r.out, dosText("Создание " + libFull + "\nСпецификация по умолчанию\n" + infoBlock(libFull, 0, {}) +
                                 libFull + "\nОбработка ссылок \"RING.ASM\"\nДобавлено  1\n"
                                           "Обработка ссылок \"OTHER.ASM\"\nДобавлено  1\n"));
    EXPECT_EQ(r.status, 0);
    const std::string otherStored = "..\\OTHER\\OTHER.ASM";
    const std::vector<LibSource> both = {stored(dir, deep + "/ring.asm", "RING.ASM"),
                                         stored(dir, other + "/other.asm", otherStored)};
    const std::string image = libraryImage(LibSpec(), both, {{1, 0, "other"}, {0, 15, "ring"}});
    EXPECT_EQ(dir.read(lib), image);

    struct Step {
        std::vector<std::string> args;
        std::string out;
    } steps[] = {
        {{"-kring", lib}, lookupText(libFull, ringFull)},
        {{"-s" + deep + "/ring.asm", "-l2", "-c10", lib}, lookupText(libFull, ringFull)},
        {{"-r", lib}, libFull + "\nОбновление всех ссылок\n"},
        {{"-o", lib}, "Дамп " + libFull + "\n" + ringFull + "\n" + otherFull + "\n"},
        {{"-i", lib}, infoBlock(libFull, 2, {ringFull, otherFull}) +
                          "Всего справочников  1\nВсего КС            2\nВсего источников    2\n"},
    };
    for (const Step& s : steps) {
        r = runVxbuild(dir.path(), s.args);
        EXPECT_OUTPUT(r.out, dosText(s.out));
        EXPECT_EQ(r.status, 0) << s.args[0];
        EXPECT_EQ(dir.read(lib), image) << s.args[0];
    }

    r = runVxbuild(dir.path(), {"-d", "-s" + other + "/other.asm", lib});
    EXPECT_OUTPUT(r.out, dosText("Удаление \"OTHER.ASM\" из \"LIB.QZ\"\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read(lib), libraryImage(LibSpec(), {both[0]}, {{0, 15, "ring"}}));

    // The other library names other.asm relative to itself; merged, the name is stored as
    // the target stores that source.
    const std::string second = other + "/second.qz";
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", second, "-u", "-s" + other + "/other.asm"}).status, 0);
    r = runVxbuild(dir.path(), {"-p", lib, second});
    EXPECT_OUTPUT(r.out, dosText(bannerText() + "Склеиваем в LIB.QZ\n" + D + dosPath(second) +
                                 "\nОбновление всех ссылок\n" + infoBlock(libFull, 2, {ringFull, otherFull})));
    EXPECT_EQ(r.status, 0);
    // The merge rescans the sources in the order of the table.
    EXPECT_EQ(dir.read(lib), libraryImage(LibSpec(), both, {{0, 15, "ring"}, {1, 0, "other"}}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNames, ::testing::Values(150, 1000));

// A source whose full name does not fit, nor its name relative to the library: refused with
// the limit, and the run ends out of range; the library is as it was.
TEST(LongNamesRefused, ANameThatFitsNeitherWayIsRefusedWithTheLimit) {
    TempDir dir;
    const std::string far = deepDirectory(dir, 200, "\\X.ASM");
    putSource(dir, far + "/x.asm", ringText);
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "LIB.QZ"}).status, 0);
    const std::string lib = dir.read("lib.qz");
    const std::string full = dir.dos() + "\\" + dosPath(far + "/x.asm");
    RunResult r = runVxbuild(dir.path(), {"-u", "-s" + far + "/x.asm", "LIB.QZ"});
    EXPECT_OUTPUT(r.out, dosText(dir.dos() + "\\LIB.QZ\nОбработка ссылок \"X.ASM\"\n" +
                                 reportText("Имя слишком длинное для записи: " + full + " (79 символов)",
                                            "Вне границ") +
                                 "Добавлено  0\n"));
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(dir.read("lib.qz"), lib);
    r = runVxbuild(dir.path(), {"-u", "-s" + far + "/x.asm", "LIB.QZ"}, {"LANG=en_US.UTF-8"});
    EXPECT_NE(r.out.find("name too long to store: " + full + " (79 characters)\r\n"), std::string::npos)
        << readable(r.out);
}

// Two headers whose names differ only in case are two sources, each found, updated and
// deleted by its own spelling; the one whose upper-case name leads to itself keeps the
// upper-case name of today.
TEST(CaseClash, TwoFilesDifferingOnlyInCaseAreTwoSources) {
    TempDir dir;
    const std::string kernel = "/usr/include/linux/netfilter/";
    for (const auto& [leaf, keyword] : {std::pair<std::string, std::string>{"xt_DSCP.h", "DSCP_target"},
                                        {"xt_dscp.h", "dscp_match"}}) {
        std::string text = fs::exists(kernel + leaf) ? vxtest::readFile(kernel + leaf) : "/* " + leaf + " */\n";
        text += "/* <!-- ~" + keyword + "~\n   " + keyword + " of " + leaf + "\n   <!-- #" + keyword + "# */\n";
        putSource(dir, leaf, text);
    }
    const std::string D = dir.dos() + "\\";
    RunResult r = runVxbuild(dir.path(), {"-a", "nf.qz", "-u", "-s", "xt_DSCP.h", "-s", "xt_dscp.h", "-o"});
    EXPECT_NE(r.out.find(dosText("Обработка ссылок \"XT_DSCP.H\"\nДобавлено  1\n"
                                 "Обработка ссылок \"xt_dscp.h\"\nДобавлено  1\n"
                                 "Дамп " + D + "NF.QZ\n" + D + "XT_DSCP.H\n" + D + "xt_dscp.h\n")),
              std::string::npos)
        << readable(r.out);
    EXPECT_EQ(r.status, 0);
    const std::string library = dir.read("nf.qz");
    EXPECT_EQ(library.substr(90 + 8, D.size() + 10), D + "XT_DSCP.H" + '\0');
    EXPECT_EQ(library.substr(90 + 88 + 8, D.size() + 10), D + "xt_dscp.h" + '\0');

    struct Lookup {
        const char* keyword;
        const char* leaf;
    } lookups[] = {{"DSCP_target", "XT_DSCP.H"}, {"dscp_match", "xt_dscp.h"}};
    for (const Lookup& l : lookups) {
        r = runVxbuild(dir.path(), {std::string("-k") + l.keyword, "nf.qz"});
        EXPECT_EQ(r.out.substr(0, D.size() * 2 + 18), dosText(D + "NF.QZ\n" + D + l.leaf + "\n")) << l.keyword;
        EXPECT_NE(r.out.find(std::string("   ") + l.keyword + " of"), std::string::npos) << readable(r.out);
    }
    r = runVxbuild(dir.path(), {"-u", "-sxt_dscp.h", "nf.qz"});
    EXPECT_OUTPUT(r.out, dosText(D + "NF.QZ\nОбработка ссылок \"xt_dscp.h\"\nДобавлено  0\n"));
    EXPECT_EQ(dir.read("nf.qz"), library);
    r = runVxbuild(dir.path(), {"-d", "-sxt_dscp.h", "-o", "-kDSCP_target", "nf.qz"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(dosText("Дамп " + D + "NF.QZ\n" + D + "XT_DSCP.H\n" + D + "NF.QZ\n" + D + "XT_DSCP.H\n")),
              std::string::npos)
        << readable(r.out);
}

// A library made with -m names its sources in its directory relative to it (an outside one
// by its full name), says so in -i and keeps it through updates; a copy and a clone elsewhere
// find every keyword, the copy without a rescan.
TEST(Relocatable, ALibraryCopiedOrClonedWithItsSourcesFindsEveryKeywordThere) {
    TempDir dir;
    putSource(dir, "proj/src/ring.asm", ringText);
    putSource(dir, "proj/top.asm", otherText);
    putSource(dir, "outside/x.asm", "; <!-- ~outer~\r\n; outer\r\n; <!-- #outer#\r\n");
    const std::string P = dir.dos() + "\\PROJ\\", X = dir.dos() + "\\OUTSIDE\\X.ASM";
    RunResult r = runVxbuild(dir.path() / "proj", {"-m", "-a", "lib.qz", "-u", "-ssrc/ring.asm", "-stop.asm",
                                                    "-s../outside/x.asm", "-i"});
    EXPECT_NE(r.out.find(dosText(infoBlock(P + "LIB.QZ", 3, {P + "SRC\\RING.ASM", P + "TOP.ASM", X}, true))),
              std::string::npos)
        << readable(r.out);
    EXPECT_EQ(r.status, 0);
    const std::vector<LibSource> sources = {stored(dir, "proj/src/ring.asm", "SRC\\RING.ASM"),
                                            stored(dir, "proj/top.asm", "TOP.ASM"),
                                            stored(dir, "outside/x.asm", X)};
    std::string image = libraryImage(LibSpec(), sources, {{1, 0, "other"}, {2, 0, "outer"}, {0, 15, "ring"}});
    image[76] = 1;  // the first reserved byte of the header marks the naming
    ASSERT_EQ(dir.read("proj/lib.qz"), image);

    ASSERT_EQ(std::system(("cd " + vxtest::shellQuote(dir.path().string()) +
                           " && cp -a proj copy && git -C proj init -q && git -C proj add -A && "
                           "git -C proj -c user.name=t -c user.email=t@t commit -qm t && git clone -q proj clone")
                              .c_str()),
              0);
    for (const char* place : {"copy", "clone"}) {
        SCOPED_TRACE(place);
        const std::string Q = dir.dos() + "\\" + upper(place) + "\\";
        const std::string before = dir.read(std::string(place) + "/lib.qz");
        r = runVxbuild(dir.path() / place, {"-kring", "lib.qz"});
        EXPECT_OUTPUT(r.out, dosText(lookupText(Q + "LIB.QZ", Q + "SRC\\RING.ASM")));
        for (const char* word : {"-kother", "-kouter"}) {
            r = runVxbuild(dir.path() / place, {word, "lib.qz"});
            EXPECT_EQ(r.out.find("не найдено"), std::string::npos) << readable(r.out);
        }
        // The copy keeps the times: nothing was rescanned, nothing written.
        if (std::string(place) == "copy") {
            EXPECT_EQ(dir.read("copy/lib.qz"), before);
        }
        r = runVxbuild(dir.path() / place, {"-u", "-stop.asm", "-r", "lib.qz"});
        EXPECT_EQ(r.status, 0) << readable(r.out);
        EXPECT_EQ(dir.read(std::string(place) + "/lib.qz")[76], 1);
    }
}

// A library written by the rules of before (full upper-case names, one of them typed in small
// letters by hand) is read, updated and refreshed into the very bytes those rules give.
TEST(OldRules, ALibraryOfBeforeIsUpdatedIntoTheBytesOfBefore) {
    SourceFixture f;
    LibSource a = f.sourceA(), b = f.sourceB();
    b.fileName = f.D + "\\b.c";  // made by hand: one source, however its name is spelt
    const std::string image = libraryImage(LibSpec(), {a, b}, f.linksAB());
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-u", "-sa.asm", "-sb.c", "LIB.QZ"}, {"-r", "LIB.QZ"}, {"-u", "-sB.C", "-d", "LIB.QZ"}}) {
        f.dir.write("lib.qz", image);
        RunResult r = runVxbuild(f.dir.path(), args);
        EXPECT_EQ(r.status, 0) << readable(r.out);
        EXPECT_EQ(r.out.find("Добавлено  1"), std::string::npos) << readable(r.out);
        EXPECT_EQ(f.dir.read("lib.qz"), image) << args[0];
    }
}

}  // namespace
