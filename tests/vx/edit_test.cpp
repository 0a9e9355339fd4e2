// vx edit: the user's editor at the description's line, the source scanned again after it;
// and vx beside vxbuild on one library, under the libraries' locks.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "support/locked.h"
#include "support/shell.h"
#include "support/tmux.h"
#include "vx/vx_support.h"

namespace fs = std::filesystem;

namespace {

using vxtest::shellQuote;
using vxtest::VxProject;
using vxtest::VxRan;

// An editor that keeps its arguments in args.txt and gives the source a new text and a new
// keyword; named by the variable given, $VISUAL before $EDITOR.
void writeStubEditor(const VxProject& p) {
    p.write("editor.sh",
            "printf '%s\\n' \"$0\" \"$@\" >>args.txt\n"
            "for file; do :; done\n"
            "sed -i 's/Sets a ring up/Sets a ring up, edited/' \"$file\"\n"
            "printf '/* <!-- ~ring_new~\\n   added\\n   <!-- #ring_new# */\\n' >>\"$file\"\n");
}

TEST(Edit, TheEditorAtTheLineThenTheNewTextIsShown) {
    VxProject p;
    p.makeProject();
    writeStubEditor(p);
    const std::string editor = "sh " + shellQuote((p.work() / "editor.sh").string()) + " --stub";
    VxRan edited = p.run({"edit", "ring_free"}, {"VISUAL=" + editor, "EDITOR=false"}, "sub");
    EXPECT_EQ(edited.out, "");
    EXPECT_EQ(edited.err, "");
    EXPECT_EQ(edited.status, 0);
    EXPECT_EQ(p.read("sub/args.txt"), (p.work() / "editor.sh").string() + "\n--stub\n+1\n" +
                                          (p.work() / "ring.c").string() + "\n");
    // The rescan is the edit's: the index, which rescans nothing, holds the new keyword.
    EXPECT_EQ(p.run({"index"}).out, "ring_free\nring_init\nring_new\nring_put\nкопия\n");
    VxRan shown = p.run({"ring_init"});
    EXPECT_EQ(shown.out,
              "ring_init (ring.c:1)\n/* \n   void ring_init(struct ring *r);\n\n"
              "   Sets a ring up, edited; see @ring_put@ and @the free@$ring_free$.\n   \n");
    // Without $VISUAL, $EDITOR; a failing editor is said, and nothing is rescanned.
    VxRan failed = p.run({"edit", "ring_put"}, {"EDITOR=false"});
    EXPECT_EQ(failed.err, "vx: false: ended with status 1\n");
    EXPECT_EQ(failed.status, 2);
    VxRan missing = p.run({"edit", "ring_pot"}, {"EDITOR=false"});
    EXPECT_EQ(missing.err, "vx: ring_pot: no such keyword\nvx: nearest: ring_put\n");
    EXPECT_EQ(missing.status, 1);
}

// Sources S0 ... S9, each declaring S<n>A and S<n>B.
std::string source(int n) {
    const std::string k = "S" + std::to_string(n);
    return "; <!-- ~" + k + "A~ ~" + k + "B~\n; about " + k + "\n; <!-- #" + k + "A# #" + k + "B#\n";
}

TEST(SideBySide, VxAndVxbuildAddToOneLibraryAndBothKeepTheirLinks) {
    VxProject p;
    p.makeProject();
    for (int n = 0; n < 10; ++n) p.write("s" + std::to_string(n) + ".asm", source(n));
    // Five additions by each program at once, one source a process.
    const std::string vxbuild = shellQuote(VXBUILD_PATH);
    VxRan both = p.shell("(for n in 0 1 2 3 4; do vx add s$n.asm || exit 1; done) & "
                         "(for n in 5 6 7 8 9; do " + vxbuild + " -u -ss$n.asm ref.qz >/dev/null || exit 1; done) & "
                         "wait %1 && wait %2");
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err, "");
    VxRan sources = p.run({"sources"});
    std::set<std::string> listed;
    for (std::size_t at = 0, lf; (lf = sources.out.find('\n', at)) != std::string::npos; at = lf + 1)
        EXPECT_TRUE(listed.insert(sources.out.substr(at, lf - at)).second) << sources.out;
    EXPECT_EQ(listed.size(), 12u) << sources.out;
    for (int n = 0; n < 10; ++n)
        for (const char* k : {"A", "B"}) {
            const std::string word = "S" + std::to_string(n) + k;
            VxRan r = p.run({word});
            EXPECT_EQ(r.status, 0) << word << r.err;
            EXPECT_NE(r.out.find("; about S" + std::to_string(n)), std::string::npos) << word;
        }
}

// While another program holds the library's lock, vx waits, says so once, and then does its
// work.
TEST(SideBySide, VxWaitsForTheLockAndSaysSo) {
    VxProject p;
    p.makeProject();
    p.write("late.c", "; <!-- ~late~\n; <!-- #late#\n");
    vxtest::LockedElsewhere held((p.work() / "ref.qz").string());
    ASSERT_TRUE(held.held());
    VxRan added;
    std::thread vx([&] { added = p.run({"add", "late.c"}); });
    // Its standard error is the run's file while it runs.
    EXPECT_TRUE(vxtest::eventually([&] { return p.dir().read("ran.err").find("waiting") != std::string::npos; }));
    held.letGo();
    vx.join();
    EXPECT_EQ(added.err, "vx: ref.qz: waiting: in use by another program\n");
    EXPECT_EQ(added.status, 0);
    EXPECT_EQ(p.run({"late"}).status, 0);
}

}  // namespace
