// vx grep as a process on a small project: exact lines, stderr and status, one row a case;
// its JSON read back; a source it cannot read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/shell.h"
#include "vx/vx_support.h"

namespace fs = std::filesystem;

namespace {

using nlohmann::json;
using vxtest::VxProject;
using vxtest::VxRan;

const std::string ringUp = "   Sets a ring up; see @ring_put@ and @the free@$ring_free$.";
// The first of the four spaces separates the line from "ring.c:2:" and the other three are the
// source's own indentation, so rows append this straight after the colon.
const std::string initLine = "    void ring_init(struct ring *r);";
const std::string putLine = "    int ring_put(struct ring *r, int c);";

using Case = vxtest::VerbCase;

TEST(Grep, LinesKeywordsStatusesAndBadPatterns) {
    // Two keywords are described by the same lines, so one matching line is reported once under
    // each of them.
    const std::string both = "ring_free  ring.c:4: " + ringUp + "\nring_init  ring.c:4: " + ringUp + "\n";
    // A row holds its name, arguments, expected output, expected errors and status; the optional
    // tail can name a directory below the project and a function that changes the project's files.
    // The order of results matters: a keyword whose own name matches comes before one matched only
    // in its text, then more matches come first, then index order. So for ring_(put|free) ring_put
    // with one match precedes ring_init with two, while for the whole word ring it comes last,
    // with one match against two.
    const Case cases[] = {
        {"fixed text, equal counts in index order", {"grep", "ring up"}, both, "", 0},
        {"case folded", {"grep", "RING UP"}, both, "", 0},
        {"whole words: most matches first",
         {"grep", "-w", "ring"},
         "ring_free  ring.c:2:" + initLine + "\nring_free  ring.c:4: " + ringUp + "\nring_init  ring.c:2:" + initLine +
             "\nring_init  ring.c:4: " + ringUp + "\nring_put  ring.c:8:" + putLine + "\n",
         "",
         0},
        {"whole words: no part of one", {"grep", "--word-regexp", "rin"}, "", "", 1},
        {"a regular expression; equal names first",
         {"grep", "-E", "ring_(put|free)\\b"},
         "ring_free  ring.c:4: " + ringUp + "\nring_put  ring.c:8:" + putLine + "\nring_init  ring.c:4: " + ringUp + "\n",
         "",
         0},
        {"keywords only", {"grep", "-l", "-E", "ring_(put|free)\\b"}, "ring_free\nring_put\nring_init\n", "", 0},
        {"Cyrillic, typed in UTF-8, in a UTF-8 source", {"grep", "СТРОКУ"},
         "копия  sub/cyr.c:2: ; Копирует \"строку\" - целиком.\n", "", 0},
        {"two patterns", {"grep", "ring up", "целиком"}, "", "vx: grep: one pattern expected\n", 2},
        {"paths as shown from below", {"grep", "-l", "копирует"}, "копия\n", "", 0, "sub"},
        {"a source above the directory: its absolute path",
         {"grep", "ring up"},
         "copy  cyr.c:2: ; ring up\nring_free  {W}/ring.c:4: " + ringUp + "\nring_init  {W}/ring.c:4: " + ringUp + "\n",
         "",
         0,
         "sub",
         {},
         [](const VxProject& p) {
             // Seen from sub, cyr.c lies below and keeps a relative path, while ring.c lies above
             // and is expected with the absolute one.
             p.write("sub/cyr.c", "; <!-- ~copy~\n; ring up\n; <!-- #copy#\n");
         }},
        {"a source changed since its scan is rescanned first",
         {"grep", "fresh"},
         "ring_put  ring.c:2: ; fresh text\n",
         "",
         0,
         "",
         {},
         [](const VxProject& p) { p.write("ring.c", "; <!-- ~ring_put~\n; fresh text\n; <!-- #ring_put#\n"); }},
        {"the code between descriptions is not searched",
         {"grep", "between"},
         "",
         "",
         1,
         "",
         {},
         [](const VxProject& p) {
             // The searched word stands after the end mark of ring_put and before the start mark
             // of ring_init, so it belongs to no description and the status is 1, as for text that
             // is nowhere.
             p.write("ring.c", "; <!-- ~ring_put~\n; text\n; <!-- #ring_put#\ncode between\n"
                               "; <!-- ~ring_init~\n; more\n; <!-- #ring_init#\n");
         }},
        {"nothing found", {"grep", "zzz"}, "", "", 1},
        {"no pattern", {"grep"}, "", "vx: grep: one pattern expected\n", 2},
        {"an invalid regular expression: the library's message and offset", {"grep", "-E", "a(b"}, "",
         "vx: grep: invalid regular expression at offset 3: missing closing parenthesis\n", 2},
        {"an empty pattern, before any library is opened", {"-L", "gone.qz", "grep", ""}, "",
         "vx: grep: empty search pattern\n", 2},
        {"a pattern longer than a line", {"grep", std::string(256, 'x')}, "",
         "vx: grep: pattern longer than a line: 256 characters, a line holds at most 255\n", 2},
        {"colour asked for reaches a pipe",
         {"grep", "--color=always", "ring up"},
         "\033[1;35mring_free\033[m  ring.c:4:    Sets a \033[1;31mring up\033[m; see @ring_put@ and @the free@$ring_free$.\n"
         "\033[1;35mring_init\033[m  ring.c:4:    Sets a \033[1;31mring up\033[m; see @ring_put@ and @the free@$ring_free$.\n",
         "",
         0},
    };
    vxtest::runVerbCases({std::begin(cases), std::end(cases)});
}

TEST(Grep, JsonIsOneDocumentOfTheResults) {
    VxProject p;
    p.makeProject();
    // The same pattern as in a row of the table above, so the three results must come in the same
    // order.
    VxRan r = p.run({"grep", "--json", "-E", "ring_(put|free)\\b"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Parsing throws on malformed output and on anything after the first value, so this also
    // checks that there is a single document.
    const json d = json::parse(r.out);
    // Must stop the test on a wrong count, because indexing a constant array past its end is
    // undefined.
    ASSERT_EQ(d["results"].size(), 3u) << r.out;
    // The whole object is compared, so a member missing or added fails too. Spans are a zero-based
    // offset and a length: ring_put starts after 24 characters, the three leading spaces counted,
    // and is 8 long; ring_free starts at 49 and is 9 long.
    EXPECT_EQ(d["results"][0], json::parse(R"({"keyword": "ring_free", "library": "ref.qz", "source": "ring.c",
        "path": ")" + p.work().string() + R"(/ring.c", "line": 1, "rank": "equal", "matches": 2,
        "lines": [{"line": 4, "text": "   Sets a ring up; see @ring_put@ and @the free@$ring_free$.", "spans": [[24, 8], [49, 9]]}]})"));
    EXPECT_EQ(d["results"][2]["keyword"], "ring_init");
    // Its two matches equal those of ring_free, but its own name does not match, which gives it
    // the lower rank.
    EXPECT_EQ(d["results"][2]["rank"], "text");
    EXPECT_EQ(d["results"][2]["lines"][0]["spans"], json::parse("[[24, 8], [49, 9]]"));
    // Finding nothing still prints a document, with an empty array, so a reader can parse the
    // output whatever the status.
    const VxRan none = p.run({"grep", "--json", "zzz"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(json::parse(none.out), json::parse(R"({"results": []})"));
}

// A source that cannot be read is named; the others are searched, and the status is 2 only
// when nothing was found in them. Root reads any file, so there vx runs as nobody.
TEST(Grep, AnUnreadableSourceIsNamedAndTheSearchGoesOn) {
    VxProject p;
    p.makeProject();
    // Stays empty for an ordinary user; otherwise it ends in a space so that the command can
    // follow directly.
    std::string as;
    if (geteuid() == 0) {
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // The other user has to pass through every one of these directories to reach the sources.
        // The work directory is named here because the iteration below yields its entries but not
        // the directory itself.
        for (const fs::path& d : {p.dir().path(), p.home(), p.work(), p.work() / "sub"})
            fs::permissions(d, fs::perms::all, fs::perm_options::add);
        for (const auto& e : fs::recursive_directory_iterator(p.work()))
            fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
    }
    // Has to follow the loop above, which would otherwise give ring.c its read permission back.
    fs::permissions(p.work() / "ring.c", fs::perms::none);
    // The match is in sub/cyr.c, so the unreadable ring.c costs a message but leaves the status at
    // 0.
    const VxRan elsewhere = p.shell(as + "vx grep копирует");
    EXPECT_EQ(elsewhere.out, "копия  sub/cyr.c:2: ; Копирует \"строку\" - целиком.\n");
    EXPECT_EQ(elsewhere.err, "vx: ring.c: cannot be read\n");
    EXPECT_EQ(elsewhere.status, 0);
    // This text is only in ring.c, so nothing is found and the status is 2, not the 1 of a search
    // that could read everything.
    const VxRan nowhere = p.shell(as + "vx grep 'ring up'");
    EXPECT_EQ(nowhere.out, "");
    EXPECT_EQ(nowhere.err, "vx: ring.c: cannot be read\n");
    EXPECT_EQ(nowhere.status, 2);
    // Comes last, since both searches need the file unreadable.
    fs::permissions(p.work() / "ring.c", fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace
