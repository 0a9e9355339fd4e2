// The side index beside a library: the same answers as the records themselves give, never
// believed once the library changed, and a refresh that finds nothing changed writes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/vxbuild_support.h"

namespace {

namespace fs = std::filesystem;

std::string source(const std::vector<std::string>& words, const std::string& lead = "") {
    std::string text = lead;
    for (const std::string& w : words) text += "; <!-- ~" + w + "~\r\n; about " + w + "\r\n; <!-- #" + w + "#\r\n";
    return text;
}

struct FileState {
    std::string bytes;
    fs::file_time_type time;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const TempDir& dir, const std::string& leaf) {
    return {dir.read(leaf), fs::last_write_time(dir.path() / leaf)};
}

// The lookup as it comes out with no side index at all: the library put back as it was
// before the lookup, every side index gone.
std::string lookupWithout(const TempDir& dir, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& libraries) {
    for (const auto& [leaf, bytes] : libraries) {
        dir.write(leaf, bytes);
        fs::remove(dir.path() / ("." + leaf + ".vxs"));
    }
    return runVxbuild(dir.path(), args).out;
}

TEST(SideIndex, EveryBuildMakesOneAndLookupsReadItAsItIs) {
    TempDir dir;
    dir.write("s.c", source({"alpha", "delta"}));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "l.qz", "-u", "-ss.c"}).status, 0);
    ASSERT_TRUE(dir.exists(".l.qz.vxs"));
    const FileState side = stateOf(dir, ".l.qz.vxs"), library = stateOf(dir, "l.qz");
    const RunResult r = runVxbuild(dir.path(), {"l.qz", "-kdelta"});
    EXPECT_NE(r.out.find("; about delta\r\n"), std::string::npos) << readable(r.out);
    EXPECT_TRUE(stateOf(dir, ".l.qz.vxs") == side) << "a sound side index was made again";
    EXPECT_TRUE(stateOf(dir, "l.qz") == library) << "the lookup wrote the library";
}

// Texts equal up to case in both libraries, texts alike in their first eight characters:
// whichever entry the records give, the side index gives.
TEST(SideIndex, AnswersAsTheRecordsDo) {
    TempDir dir;
    dir.write("a.c", source({"Function_b", "functionA", "zeta", "FUNCTION_a", "mid", "function"}));
    dir.write("b.c", source({"function_a", "Zeta", "FUNCTIONA", "functio", "function_b"}));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "a.qz", "-u", "-sa.c"}).status, 0);
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "b.qz", "-u", "-sb.c"}).status, 0);
    dir.write("ab.lst", "a.qz\r\nb.qz\r\n");
    const std::vector<std::pair<std::string, std::string>> libraries{{"a.qz", dir.read("a.qz")}, {"b.qz", dir.read("b.qz")}};
    for (const char* word : {"function_a", "FUNCTION_a", "functionA", "function", "functio", "Zeta", "zeta", "mid",
                             "Function_b", "function_b", "functiona", "absent", "FUNCTION_"}) {
        const std::vector<std::string> args{"-!ab.lst", std::string("-k") + word};
        // Made by the build, and again by each lookup without them.
        ASSERT_TRUE(dir.exists(".a.qz.vxs") && dir.exists(".b.qz.vxs"));
        const std::string with = runVxbuild(dir.path(), args).out;
        EXPECT_OUTPUT(with, lookupWithout(dir, args, libraries));
    }
}

// Each change leaves the side index made for the library before it, which would answer
// otherwise than the records do now.
struct Change {
    const char* name;
    const char* word;  // one the stale side index would answer wrongly
    void (*make)(const TempDir& dir);
    bool loadable;     // the lookup can make the side index anew
};

void rebuiltWithoutItsSideIndex(const TempDir& dir) {
    // As a program that keeps no side index would leave it: the library written, the side
    // index of before.
    const std::string stale = dir.read(".l.qz.vxs");
    dir.write("s.c", source({"alpha", "bravo", "delta"}, "; moved\r\n"));
    ASSERT_EQ(runVxbuild(dir.path(), {"-u", "-ss.c", "l.qz"}).status, 0);
    dir.write(".l.qz.vxs", stale);
}

void touched(const TempDir& dir) {
    fs::last_write_time(dir.path() / "l.qz", fs::last_write_time(dir.path() / "l.qz") + std::chrono::hours(1));
}

void copiedOver(const TempDir& dir) {
    // Another library of the same size and the same modification time, copied into the
    // library's own file.
    dir.write("t.c", source({"bravo", "delta"}));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "m.qz", "-u", "-st.c"}).status, 0);
    const fs::file_time_type time = fs::last_write_time(dir.path() / "l.qz");
    ASSERT_EQ(fs::file_size(dir.path() / "m.qz"), fs::file_size(dir.path() / "l.qz"));
    fs::copy_file(dir.path() / "m.qz", dir.path() / "l.qz", fs::copy_options::overwrite_existing);
    fs::last_write_time(dir.path() / "l.qz", time);
}

void truncated(const TempDir& dir) { fs::resize_file(dir.path() / "l.qz", fs::file_size(dir.path() / "l.qz") - 3); }

class StaleSideIndex : public ::testing::TestWithParam<Change> {};

TEST_P(StaleSideIndex, IsNeverBelieved) {
    const Change& change = GetParam();
    TempDir dir;
    dir.write("s.c", source({"alpha", "delta"}));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "l.qz", "-u", "-ss.c"}).status, 0);
    change.make(dir);
    const std::string stale = dir.read(".l.qz.vxs"), changed = dir.read("l.qz");
    const std::vector<std::string> args{"l.qz", std::string("-k") + change.word};
    const std::string with = runVxbuild(dir.path(), args).out;
    if (change.loadable) {
        EXPECT_NE(dir.read(".l.qz.vxs"), stale) << "the stale side index was kept";
    }
    EXPECT_OUTPUT(with, lookupWithout(dir, args, {{"l.qz", changed}}));
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfChange, StaleSideIndex,
                         ::testing::Values(Change{"RebuiltWithoutIt", "bravo", rebuiltWithoutItsSideIndex, true},
                                           Change{"Touched", "delta", touched, true},
                                           Change{"CopiedOver", "bravo", copiedOver, true},
                                           Change{"Truncated", "delta", truncated, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Refresh, FindingEverySourceUnchangedWritesNothing) {
    TempDir dir;
    dir.write("a.c", source({"alpha", "delta"}));
    dir.write("b.c", source({"gamma"}));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "l.qz", "-u", "-sa.c", "-sb.c"}).status, 0);
    const FileState library = stateOf(dir, "l.qz");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-u", "-sa.c", "-sb.c", "l.qz"},
                                                  std::vector<std::string>{"-r", "l.qz"},
                                                  std::vector<std::string>{"-r", "-u", "-sb.c", "-i", "l.qz"}}) {
        const RunResult r = runVxbuild(dir.path(), args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(stateOf(dir, "l.qz") == library) << "written by " << args[0] << " " << args[1];
    }
    EXPECT_OUTPUT(runVxbuild(dir.path(), {"-u", "-sa.c", "-sb.c", "l.qz"}).out,
                  dosText(dir.dos("L.QZ") + "\nОбработка ссылок \"A.C\"\nДобавлено  0\nОбработка ссылок \"B.C\"\nДобавлено  0\n"));
    // One source changed: that one is rescanned.
    dir.write("b.c", source({"gamma", "omega"}));
    EXPECT_OUTPUT(runVxbuild(dir.path(), {"-u", "-sa.c", "-sb.c", "l.qz"}).out,
                  dosText(dir.dos("L.QZ") + "\nОбработка ссылок \"A.C\"\nДобавлено  0\nОбработка ссылок \"B.C\"\nДобавлено  1\n"));
    EXPECT_NE(runVxbuild(dir.path(), {"l.qz", "-komega"}).out.find("; about omega"), std::string::npos);
}

// One source changed, refreshed with the side index there and without it: the same library
// bytes, and its new side index the one a lookup makes from those bytes.
TEST(Refresh, OneChangedSourceGivesTheLibraryBytesOfAFullRescan) {
    TempDir dir;
    dir.write("a.c", source({"Delta", "alpha", "mid", "delta"}));
    dir.write("b.c", source({"gamma", "Alpha", "zeta"}));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "l.qz", "-u", "-sa.c", "-sb.c"}).status, 0);
    const std::string before = dir.read("l.qz");
    dir.write("a.c", source({"omega", "Delta", "beta", "delta"}, "; changed\r\n"));
    const std::vector<std::string> refresh{"-u", "-sa.c", "l.qz"};
    ASSERT_EQ(runVxbuild(dir.path(), refresh).status, 0);
    const std::string refreshed = dir.read("l.qz"), side = dir.read(".l.qz.vxs");
    dir.write("l.qz", before);
    fs::remove(dir.path() / ".l.qz.vxs");
    ASSERT_EQ(runVxbuild(dir.path(), refresh).status, 0);
    EXPECT_EQ(dir.read("l.qz"), refreshed);
    fs::remove(dir.path() / ".l.qz.vxs");
    EXPECT_NE(runVxbuild(dir.path(), {"l.qz", "-kbeta"}).out.find("; about beta"), std::string::npos);
    // The stamp, the flag of silent scans and the sum aside, the same side index.
    const std::string made = dir.read(".l.qz.vxs");
    EXPECT_EQ(made.substr(48, 102), side.substr(48, 102));
    EXPECT_EQ(made.substr(176), side.substr(176));
}

}  // namespace
