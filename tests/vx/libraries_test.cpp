// Which libraries a run takes: -L and --list, else VXLIBS, else the nearest .vexor above the
// working directory, else the user's configuration; and what is said when a named library
// cannot be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vx/vx_support.h"

namespace fs = std::filesystem;

namespace {

using vxtest::VxProject;
using vxtest::VxRan;

// Libraries a.qz, b.qz, c.qz, d.qz and e.qz in work/libs, each declaring the one keyword of
// its name, and work/deep/down for a run from below.
void makeLibraries(const VxProject& p) {
    // A library has to exist before add can fill it, hence new first. A failed ASSERT_EQ returns
    // from this function only: the calling test goes on, with fewer libraries than it expects.
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        const std::string n = name;
        p.write("libs/" + n + ".src", "; <!-- ~key_" + n + "~\n; <!-- #key_" + n + "#\n");
        ASSERT_EQ(p.run({"new", "libs/" + n + ".qz"}).status, 0);
        ASSERT_EQ(p.run({"-L", "libs/" + n + ".qz", "add", "libs/" + n + ".src"}).status, 0);
    }
    fs::create_directories(p.work() / "deep/down");
}

// Each place names a library of its own where it can, so the keys printed tell which place was
// taken. Several rows set lower places too, and any key from those would show up as an extra line.
TEST(Libraries, EachPlaceInItsOrder) {
    VxProject p;
    makeLibraries(p);
    // A comment, an empty line and spaces around a name all have to be passed over. The names are
    // relative to work, where this file is, and not to deep/down, where the run starts.
    p.write("names.txt", "# the list\nlibs/b.qz\n\n  libs/a.qz  \n");
    // It lies in deep, so runs from deep/down find it on the way up, while runs from work itself
    // do not.
    p.write("deep/.vexor", "../libs/c.qz\n");
    // Relative to the file's own directory: three steps up from home/.config/vexor is the
    // directory that holds both home and work.
    p.dir().write("home/.config/vexor/libraries", "../../../work/libs/d.qz\n");
    p.dir().write("xdg/vexor/libraries", p.work().string() + "/libs/e.qz\n");
    const std::string xdg = "XDG_CONFIG_HOME=" + (p.dir().path() / "xdg").string();
    const std::string vxlibs = "VXLIBS=" + (p.work() / "libs/a.qz").string() + "::libs/b.qz";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string sub;
        // The whole of stdout. index sorts the words of all libraries together, so key_a comes
        // before key_b even where b.qz is named first.
        const char* index;
    } rows[] = {
        {"-L, twice, in order", {"-L", "../../libs/b.qz", "--library=../../libs/a.qz", "index"}, {vxlibs, xdg}, "deep/down",
         "key_a\nkey_b\n"},
        {"-L after the verb", {"index", "-Llibs/c.qz"}, {vxlibs}, "", "key_c\n"},
        {"--list, its names from its own directory", {"--list", "../../names.txt", "index"}, {vxlibs}, "deep/down",
         "key_a\nkey_b\n"},
        {"VXLIBS before .vexor, empty entries passed over", {"index"}, {"VXLIBS=::../../libs/a.qz:", xdg}, "deep/down",
         "key_a\n"},
        {"an empty VXLIBS is none", {"index"}, {"VXLIBS="}, "deep/down", "key_c\n"},
        {".vexor from a subdirectory, before XDG", {"index"}, {xdg}, "deep/down", "key_c\n"},
        {"XDG_CONFIG_HOME", {"index"}, {xdg}, "", "key_e\n"},
        {"~/.config without XDG_CONFIG_HOME", {"index"}, {}, "", "key_d\n"},
        {"a relative XDG_CONFIG_HOME is passed over", {"index"}, {"XDG_CONFIG_HOME=xdg"}, "", "key_d\n"},
    };
    for (const Row& row : rows) {
        VxRan r = p.run(row.args, row.env, row.sub);
        EXPECT_EQ(r.out, row.index) << row.name;
        EXPECT_EQ(r.err, "") << row.name;
        EXPECT_EQ(r.status, 0) << row.name;
    }
    // With this file gone no place is left: the run has no -L, VXLIBS or XDG_CONFIG_HOME, and
    // deep/.vexor is below work, not above it.
    fs::remove(p.home() / ".config/vexor/libraries");
    VxRan none = p.run({"index"});
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "vx: no libraries: give -L LIBRARY or VXLIBS, or make a project with vx init\n");
    EXPECT_EQ(none.status, 2);
}

TEST(Libraries, ALibraryThatCannotBeHadIsSaidAndTheOthersServe) {
    VxProject p;
    makeLibraries(p);
    p.write("text.txt", "no library\n");
    p.write("libs/short.qz", "VX");
    // 83 characters with the ending. The file is really there, though empty, so the message has to
    // be about its name and not about a missing file.
    const std::string longName = std::string(80, 'n') + ".qz";
    p.write(longName, "");
    struct Row {
        std::vector<std::string> args;
        // For key_a these are the two lines of a.src with their marks cut, each leaving "; ". The
        // first row finds the word in a.qz and still ends with 2, because gone.qz was asked for by
        // name.
        std::string out;
        std::string err;
        int status;
    } rows[] = {
        {{"-L", "gone.qz", "-L", "libs/a.qz", "key_a"}, "key_a (libs/a.src:1)\n; \n; \n", "vx: gone.qz: no such library\n", 2},
        {{"-L", "text.txt", "key_a"}, "", "vx: text.txt: not a library\n", 2},
        {{"-L", "libs/short.qz", "key_a"}, "", "vx: libs/short.qz: not a library\n", 2},
        {{"-L", "libs", "key_a"}, "", "vx: libs: not a library\n", 2},
        {{"-L", longName, "key_a"}, "", "vx: " + longName + ": name too long to store\n", 2},
        {{"--list", "nolist", "key_a"}, "", "vx: nolist: no such file\n", 2},
    };
    for (const auto& row : rows) {
        VxRan r = p.run(row.args);
        EXPECT_EQ(r.out, row.out) << row.args[1];
        // Compared whole, so a run whose only library fails must not add a second message, such as
        // the one for having no libraries.
        EXPECT_EQ(r.err, row.err) << row.args[1];
        EXPECT_EQ(r.status, row.status) << row.args[1];
    }
}

// The README's first lines of use: a project made, sources added, a word found from below.
TEST(Libraries, InitAddThenShowFromASubdirectory) {
    VxProject p;
    p.write("main.c", "/* <!-- ~main_loop~\n   runs for ever\n   <!-- #main_loop# */\n");
    p.write("io.c", "/* <!-- ~io_read~\n   reads\n   <!-- #io_read# */\n");
    fs::create_directories(p.work() / "sub");
    // The shell expands *.c, and && stops at the first command that fails, so status 0 covers all
    // of them. sub has no .vexor of its own: show must find the one above and open vexor.qz
    // relative to it.
    VxRan r = p.shell("vx init && vx add *.c && cd sub && vx show main_loop");
    // Above the working directory, a path is shown whole.
    EXPECT_EQ(r.out, "main_loop (" + (p.work() / "main.c").string() + ":1)\n/* \n   runs for ever\n   \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Read after add, so it also shows that adding to a library with room leaves the list as init
    // wrote it.
    EXPECT_EQ(p.read(".vexor"), "# The libraries of this project, one a line, relative to this file.\nvexor.qz\n");
}

}  // namespace
