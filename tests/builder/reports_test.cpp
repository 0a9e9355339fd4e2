// The information block and the source listing over library files written byte by byte.
#include <gtest/gtest.h>

#include "builder/fixture_support.h"

namespace {

class Reports : public ::testing::Test, public SourceFixture {
protected:
    // THREE.QZ: the sources Z.C, X.C and Y.C in that table order, no links.
    void writeThreeSources(const LibSpec& spec) {
        for (const char* name : {"x.c", "y.c", "z.c"}) dir.write(name, "/* <!-- ~k~\r\n<!-- #k# */\r\n");
        std::vector<LibSource> sources;
        for (const char* name : {"Z.C", "X.C", "Y.C"}) sources.push_back({D + "\\" + name});
        dir.write("three.qz", libraryImage(spec, sources, {}));
    }
};

TEST_F(Reports, ThreeSourcesInTableOrderInBothReports) {
    writeThreeSources(LibSpec());
    RunResult r = runVxbuild(dir.path(), {"-o", "-i", "THREE.QZ"});
    EXPECT_OUTPUT(r.out, dosText("Дамп " + D + "\\THREE.QZ\n" + D + "\\Z.C\n" + D + "\\X.C\n" + D +
                                 "\\Y.C\n" + info("THREE.QZ", 0, {"Z.C", "X.C", "Y.C"}) +
                                 "Всего справочников  1\nВсего КС            0\n"
                                 "Всего источников    3\n"));
    EXPECT_EQ(r.status, 0);
}

// Fields that fill their whole width in the file (no NUL) print up to their width only,
// and the file keeps its bytes.
TEST_F(Reports, FieldsWithoutTheirNulEndAtTheirWidth) {
    LibSpec full{std::string(16, 'M'), '~', '#', std::string(46, 'R')};
    std::string longName = D + "\\" + std::string(80, 'N');
    std::string image = libraryImage(full, {{longName}}, {});
    dir.write("wide.qz", image);
    RunResult r = runVxbuild(dir.path(), {"-o", "-i", "WIDE.QZ"});
    std::string name79 = longName.substr(0, 79);
    LibSpec shown{std::string(15, 'M'), '~', '#', std::string(45, 'R')};
    std::string block = info("WIDE.QZ", 0, {}, shown);
    const std::string none = "источников:  0";
    block.replace(block.find(none), none.size(), "источников:  1");
    EXPECT_OUTPUT(r.out, dosText("Дамп " + D + "\\WIDE.QZ\n" + name79 + "\n" + block + name79 +
                                 "\nВсего справочников  1\nВсего КС            0\n"
                                 "Всего источников    1\n"));
    EXPECT_EQ(dir.read("wide.qz"), image);
}

TEST_F(Reports, InfoShowsTheStoredSpecification) {
    LibSpec pas{"(*", '@', '$', "Unit library"};
    writeThreeSources(pas);
    RunResult r = runVxbuild(dir.path(), {"-i", "THREE.QZ"});
    EXPECT_OUTPUT(r.out, dosText(info("THREE.QZ", 0, {"Z.C", "X.C", "Y.C"}, pas) +
                                 "Всего справочников  1\nВсего КС            0\n"
                                 "Всего источников    3\n"));
}

}  // namespace
