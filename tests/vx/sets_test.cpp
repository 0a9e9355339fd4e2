// A set of libraries made by vx add as each fills (vexor.qz, vexor-2.qz, vexor-3.qz, named in
// .vexor or the --list file), and every verb taking the set as one library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/shell.h"
#include "vx/vx_support.h"

namespace fs = std::filesystem;

namespace {

using vxtest::shellQuote;
using vxtest::VxProject;
using vxtest::VxRan;

// NAME_00000 ... declared one after another, each with an empty description.
std::string declarations(const std::string& name, int count) {
    std::string text;
    char word[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(word, sizeof word, "%s_%05d", name.c_str(), i);
        text += std::string("/* <!-- ~") + word + "~\n   <!-- #" + word + "# */\n";
    }
    return text;
}

std::string numbered(const char* format, int i) {
    char text[32];
    std::snprintf(text, sizeof text, format, i);
    return text;
}

std::string infoOf(const std::string& library, int keywords, int sources) {
    return "library:  " + library + "\ncomment:  No comment\nmarking:  <!-- ~word~ #word#\nkeywords: " +
           std::to_string(keywords) + "\nsources:  " + std::to_string(sources) + "\n";
}

// t/s000.c ... t/s743.c, one keyword each, fill a library's source table; big.c (60,000
// keywords) and mid.c (5,000) all but fill the keywords of the next, and more.c (1,000) goes
// into a third.
TEST(Sets, ThreeLibrariesMadeByAddServeEveryVerbAsOne) {
    VxProject p;
    std::string list, tiny;
    for (int i = 0; i < 744; ++i) {
        const std::string word = numbered("t%03d", i);
        p.write(numbered("t/s%03d.c", i), "/* <!-- ~" + word + "~\n   tiny " + std::to_string(i) + "\n   <!-- #" + word + "# */\n");
        list += numbered("t/s%03d.c", i) + "\n";
        tiny += word + "\n";
    }
    p.write("big.c", declarations("big", 60000));
    p.write("mid.c", declarations("mid", 5000));
    p.write("more.c", declarations("more", 1000));
    p.write("sources.txt", list + "big.c\nmid.c\nmore.c\n");
    ASSERT_EQ(p.run({"init"}).status, 0);

    VxRan r = p.run({"add", "-@", "sources.txt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vx: vexor.qz is full: new sources go into vexor-2.qz, named in .vexor\n"
                     "vx: vexor-2.qz is full: new sources go into vexor-3.qz, named in .vexor\n");
    EXPECT_EQ(r.status, 0);
    const std::string project = "# The libraries of this project, one a line, relative to this file.\n"
                                "vexor.qz\nvexor-2.qz\nvexor-3.qz\n";
    EXPECT_EQ(p.read(".vexor"), project);

    auto expect = [&](const std::vector<std::string>& args, const std::string& out, const char* what) {
        const VxRan ran = p.run(args);
        EXPECT_EQ(ran.out, out) << what;
        EXPECT_EQ(ran.err, "") << what;
        EXPECT_EQ(ran.status, 0) << what;
    };
    expect({"info"}, infoOf("vexor.qz", 744, 744) + "\n" + infoOf("vexor-2.qz", 65000, 2) + "\n" + infoOf("vexor-3.qz", 1000, 1),
           "info");
    expect({"sources"}, list + "big.c\nmid.c\nmore.c\n", "sources");
    std::string keywords;
    for (int i = 0; i < 60000; ++i) keywords += numbered("big_%05d\n", i);
    for (int i = 0; i < 5000; ++i) keywords += numbered("mid_%05d\n", i);
    for (int i = 0; i < 1000; ++i) keywords += numbered("more_%05d\n", i);
    expect({"index"}, keywords + tiny, "index");
    expect({"show", "t005", "big_59999", "more_00999"},
           "t005 (t/s005.c:1)\n/* \n   tiny 5\n   \n\nbig_59999 (big.c:119999)\n/* \n   \n\n"
           "more_00999 (more.c:1999)\n/* \n   \n",
           "show");
    expect({"at", "mid.c:3:12"}, "mid_00001 (mid.c:3)\n/* \n   \n", "at");
    expect({"check"}, "", "check");

    // The editor adds a keyword to a source of the third library, which takes it.
    p.write("editor.sh", "for file; do :; done\nprintf '/* <!-- ~more_new~\\n   new\\n   <!-- #more_new# */\\n' >>\"$file\"\n");
    r = p.run({"edit", "more_00000"}, {"VISUAL=sh " + shellQuote((p.work() / "editor.sh").string())});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    expect({"more_new"}, "more_new (more.c:2001)\n/* \n   new\n   \n", "the edited source");

    // A source that outgrows its library moves into one with room, when added and when
    // refreshed; no library is made while one has room.
    p.write("mid.c", declarations("mid", 6000));
    expect({"add", "mid.c"}, "", "a source grown past its library's room");
    expect({"info"}, infoOf("vexor.qz", 744, 744) + "\n" + infoOf("vexor-2.qz", 60000, 1) + "\n" + infoOf("vexor-3.qz", 7001, 2),
           "info after the move");
    expect({"remove", "big.c"}, "", "remove");
    p.write("more.c", declarations("more", 60000));
    expect({"refresh"}, "", "refresh, mid.c no longer beside more.c");
    expect({"info"}, infoOf("vexor.qz", 744, 744) + "\n" + infoOf("vexor-2.qz", 6000, 1) + "\n" + infoOf("vexor-3.qz", 60000, 1),
           "info after the refresh");
    expect({"sources"}, list + "mid.c\nmore.c\n", "sources after the moves");
    EXPECT_EQ(p.read(".vexor"), project);
    EXPECT_FALSE(fs::exists(p.work() / "vexor-4.qz"));

    r = p.run({"html", "-o", "site"});
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(p.work() / "site"))
        if (e.path().filename() != ".vx-html") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    std::string wrote;
    for (const std::string& name : files) wrote += "wrote " + name + "\n";
    const auto pages = std::count_if(files.begin(), files.end(), [](const std::string& n) { return n.rfind("s-", 0) == 0; });
    EXPECT_EQ(pages, 746);  // one a source, of the three libraries
    const std::string count = std::to_string(files.size());
    EXPECT_EQ(r.out, wrote + "site: " + count + " of " + count + " files written, 0 removed\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // Named by -L alone, a full library cannot grow into a set.
    p.write("new.c", declarations("new", 1));
    r = p.run({"-L", "vexor.qz", "add", "new.c"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vx: vexor.qz: full, and its set of libraries cannot grow: no file names them "
                     "(name them in .vexor or in a --list file)\nvx: new.c: out of range\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(p.work() / "vexor-4.qz"));
    EXPECT_EQ(p.read(".vexor"), project);

    // A --list file takes the next library in the form it names the last.
    ASSERT_EQ(p.run({"new", "solo.qz"}).status, 0);
    p.write("lists/set.lst", "# mine\r\n../solo.qz\r\n# end\n");
    r = p.run({"--list", "lists/set.lst", "add", "big.c", "mid.c"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vx: solo.qz is full: new sources go into solo-2.qz, named in lists/set.lst\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.read("lists/set.lst"), "# mine\r\n../solo.qz\r\n../solo-2.qz\r\n# end\n");
    expect({"--list", "lists/set.lst", "sources"}, "big.c\nmid.c\n", "sources of the listed set");
}

}  // namespace
