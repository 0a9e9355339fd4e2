// vx html as a process: the directories it takes and refuses, its marker, what it writes again
// and what it removes. (The pages themselves are read in a browser: html_browser_test.py.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "vx/vx_support.h"

namespace {

namespace fs = std::filesystem;
using vxtest::VxProject;
using vxtest::VxRan;

// The files of the site (the marker aside), by name.
std::vector<std::string> siteFiles(const VxProject& p, const std::string& dir = "site") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p.work() / dir))
        if (e.path().filename() != ".vx-html") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The page of a source: s-NAME-HASH.html.
std::string pageOf(const VxProject& p, const std::string& slug) {
    for (const std::string& name : siteFiles(p))
        if (name.rfind("s-" + slug + "-", 0) == 0) return name;
    return "";
}

std::string wrote(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += "wrote " + n + "\n";
    return out;
}

TEST(Html, RefusesADirectoryItDidNotMake) {
    VxProject p;
    p.makeProject();
    p.write("notes/keep.txt", "mine\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"html", "-o", "notes"}, "vx: notes: not empty and not made by vx html: no site is written there\n"},
        {{"html", "-o", "ring.c"}, "vx: ring.c: not a directory\n"},
        {{"html", "--source-url", "https://host/{line}"}, "vx: --source-url: a pattern with {path} (and {line}) expected\n"},
    };
    for (const Case& c : cases) {
        const VxRan r = p.run(c.args);
        EXPECT_EQ(r.out, "") << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[2];
        EXPECT_EQ(r.status, 2) << c.args[2];
    }
    EXPECT_EQ(p.read("notes/keep.txt"), "mine\n");
    EXPECT_EQ(siteFiles(p, "notes"), std::vector<std::string>{"keep.txt"});
    EXPECT_FALSE(fs::exists(p.work() / "html"));
    // A marker that is not a site's own is no marker.
    p.write("other/.vx-html", "something else\n");
    EXPECT_EQ(p.run({"html", "-o", "other"}).status, 2);
}

TEST(Html, WritesANewDirectoryAndLeavesItsMarker) {
    VxProject p;
    p.makeProject();
    const VxRan r = p.run({"html", "-o", "site"});
    const std::vector<std::string> all = {"fulltext.js", "i-52.html", "i-8A.html", "index.html", "keywords.js",
                                          pageOf(p, "ring.c"), pageOf(p, "sub_cyr.c"), "vx.css", "vx.js"};
    EXPECT_EQ(siteFiles(p), all);
    EXPECT_EQ(r.out, wrote(all) + "site: 9 of 9 files written, 0 removed\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::string marker = p.read("site/.vx-html");
    EXPECT_EQ(marker.substr(0, 13), "vx html site\n");
    for (const std::string& name : all) EXPECT_NE(marker.find(" " + name + "\n"), std::string::npos) << name;
    // An empty directory is taken as well, and html is the default.
    fs::create_directories(p.work() / "html");
    EXPECT_EQ(p.run({"html"}).out, wrote(all) + "html: 9 of 9 files written, 0 removed\n");
}

TEST(Html, RewritesOnlyWhatChanged) {
    VxProject p;
    p.makeProject();
    ASSERT_EQ(p.run({"html", "-o", "site"}).status, 0);
    const std::string ring = pageOf(p, "ring.c"), cyr = pageOf(p, "sub_cyr.c");
    ASSERT_NE(cyr, "");
    const auto cyrTime = fs::last_write_time(p.work() / "site" / cyr);
    EXPECT_EQ(p.run({"html", "-o", "site"}).out, "site: 0 of 9 files written, 0 removed\n");

    // A description's text: its page and the full text.
    std::string source = vxtest::ringSource;
    source.replace(source.find("Sets a ring up"), 14, "Makes a ring ready");
    p.write("ring.c", source);
    VxRan r = p.run({"html", "-o", "site"});
    EXPECT_EQ(r.out, wrote({"fulltext.js", ring}) + "site: 2 of 9 files written, 0 removed\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(p.read("site/" + ring).find("Makes a ring ready"), std::string::npos);

    // A keyword more: its page and the index.
    p.write("ring.c", source + "/* <!-- ~ring_get~\n   int ring_get(struct ring *r);\n   <!-- #ring_get# */\n");
    r = p.run({"html", "-o", "site"});
    EXPECT_EQ(r.out, wrote({"fulltext.js", "i-52.html", "index.html", "keywords.js", ring}) +
                         "site: 5 of 9 files written, 0 removed\n");
    EXPECT_NE(p.read("site/keywords.js").find("\"ring_get\""), std::string::npos);
    EXPECT_EQ(fs::last_write_time(p.work() / "site" / cyr), cyrTime);
}

TEST(Html, RemovesOnlyItsOwnFilesThatNoLongerBelong) {
    VxProject p;
    p.makeProject();
    ASSERT_EQ(p.run({"html", "-o", "site"}).status, 0);
    const std::string cyr = pageOf(p, "sub_cyr.c");
    ASSERT_NE(cyr, "");
    p.write("site/notes.txt", "mine\n");
    p.write("victim.txt", "mine too\n");
    // A marker edited to name a file outside the site: that name is never the site's.
    p.write("site/.vx-html", p.read("site/.vx-html") + "0000000000000000 9 ../victim.txt\n");
    ASSERT_EQ(p.run({"remove", "sub/cyr.c"}).status, 0);
    const VxRan r = p.run({"html", "-o", "site"});
    // The other initial's page shows the initials, one fewer now.
    EXPECT_EQ(r.out, wrote({"fulltext.js", "i-52.html", "index.html", "keywords.js"}) + "removed i-8A.html\nremoved " +
                         cyr + "\nsite: 4 of 7 files written, 2 removed\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(p.work() / "site" / cyr));
    EXPECT_EQ(p.read("site/notes.txt"), "mine\n");
    EXPECT_EQ(p.read("victim.txt"), "mine too\n");
    EXPECT_EQ(p.read("site/.vx-html").find("victim"), std::string::npos);
}

}  // namespace
