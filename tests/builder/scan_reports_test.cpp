// The scans of -u, -r and -p say what the scan drops and what the viewer would garble: one
// line each, between the run's other lines, with the links and the status as without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/fixture_support.h"

namespace {

// A declaration line with 30 names (the 26th begins past the first 256 characters), and a
// description whose text holds an address.
std::string markedSource() {
    std::string names;
    for (int i = 0; i < 30; ++i) names += " ~name" + std::to_string(1000 + i).substr(1) + "~";  // name000 ...
    return "/* <!--" + names + "\r\n   mail a@b\r\n   <!-- #name000# */\r\n";
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* pastPiece;
    const char* strayMark;
};

TEST(ScanReports, EachScanThatChangesALibraryReportsOnceAndLinksAsBefore) {
    const Case cases[] = {
        {"update", {"-u", "LIB.QZ", "-sx.c"}, {}, "{D}\\X.C, строка 1: ключевые слова после 256-го символа пропущены",
         "{D}\\X.C, строка 2: знак @ в описании name000 будет принят за метку"},
        {"refresh in English", {"-r", "LIB.QZ"}, {"LANGUAGE=en"}, "{D}\\X.C, line 1: keywords after character 256 are skipped",
         "{D}\\X.C, line 2: the character @ in the description of name000 will be taken for a mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceFixture f;
        f.dir.write("x.c", markedSource());
        ASSERT_EQ(runVxbuild(f.dir.path(), {"-a", "LIB.QZ"}).status, 0);
        if (c.args[0] == "-r") {
            ASSERT_EQ(runVxbuild(f.dir.path(), {"-u", "LIB.QZ", "-sx.c"}).status, 0);
        }
        RunResult r = runVxbuild(f.dir.path(), c.args, c.env);
        EXPECT_EQ(r.status, 0);
        const std::string past = dosText(expand(c.pastPiece, f.D) + "\n");
        const std::string stray = dosText(expand(c.strayMark, f.D) + "\n");
        const std::size_t at = r.out.find(past);
        ASSERT_NE(at, std::string::npos) << readable(r.out);
        EXPECT_EQ(r.out.find(past, at + 1), std::string::npos) << readable(r.out);
        EXPECT_EQ(r.out.compare(at + past.size(), stray.size(), stray), 0) << readable(r.out);
        // The names past the first piece are not linked.
        EXPECT_NE(runVxbuild(f.dir.path(), {"-kname000", "LIB.QZ"}).out.find("mail a@b"), std::string::npos);
        RunResult dropped = runVxbuild(f.dir.path(), {"-kname025", "LIB.QZ"});
        EXPECT_EQ(dropped.out.find("mail a@b"), std::string::npos) << readable(dropped.out);
        // A lookup reports no finding.
        EXPECT_EQ(dropped.out.find(past), std::string::npos);
    }
}

}  // namespace
