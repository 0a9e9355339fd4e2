// vx on a terminal of its own (tmux) and in a pipe: colour, the pager and the progress line
// only where a person reads them.
#include <gtest/gtest.h>

#include <string>

#include "support/shell.h"
#include "support/tmux.h"
#include "vx/vx_support.h"

namespace {

using vxtest::shellQuote;
using vxtest::Tmux;
using vxtest::VxProject;
using vxtest::VxRan;

// Runs a command line in a tmux pane of its own in the project, with the test's environment;
// the pane stays after it ends, and "[done STATUS]" marks the end.
class Pane {
public:
    Pane(const VxProject& project, const std::string& command, const std::vector<std::string>& env = {})
        : tmux_({"set -g remain-on-exit on", "set -g default-terminal screen"}) {
        std::string line = "env -i PATH=" + shellQuote(vxtest::vxDirectory() + ":/usr/bin:/bin") +
                           " HOME=" + shellQuote(project.home().string()) + " LANG=C.UTF-8 TERM=screen";
        for (const std::string& e : env) line += " " + shellQuote(e);
        line += " sh -c " + shellQuote(command + "; echo \"[done $?]\"");
        started_ = tmux_.start(line, 100, 30, project.work().string());
    }
    bool started() const { return started_; }
    bool waitDone() {
        return vxtest::eventually([&] { return screen().find("[done ") != std::string::npos; });
    }
    // Everything the pane shows and has scrolled away (the pane may start smaller than its
    // size and scroll the first lines off), plain and with the escapes of its attributes.
    std::string screen() { return tmux_.run("capture-pane -p -S - -t vx"); }
    std::string attributed() { return tmux_.run("capture-pane -p -e -S - -t vx"); }
    Tmux& tmux() { return tmux_; }

private:
    Tmux tmux_;
    bool started_ = false;
};

const char* const escape = "\033[";

TEST(Terminal, ColourOnlyOnATerminalAndNeverWithNoColor) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    VxProject p;
    p.makeProject();
    {
        Pane pane(p, "vx --no-pager ring_init");
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.waitDone());
        const std::string attributed = pane.attributed();
        const std::size_t heading = attributed.find("ring_init");
        ASSERT_NE(heading, std::string::npos) << attributed;
        EXPECT_NE(attributed.rfind(escape, heading), std::string::npos) << "the heading is coloured:\n" << attributed;
        EXPECT_NE(attributed.find(std::string(escape), attributed.find("see ")), std::string::npos)
            << "the references are coloured:\n" << attributed;
    }
    for (const std::string& plain : {std::string("NO_COLOR=1 vx --no-pager ring_init"),
                                     std::string("vx --no-pager --color=never ring_init"),
                                     std::string("vx ring_init | cat")}) {
        Pane pane(p, plain);
        ASSERT_TRUE(pane.waitDone());
        const std::string attributed = pane.attributed();
        ASSERT_NE(attributed.find("ring_init (ring.c:1)"), std::string::npos) << plain << "\n" << attributed;
        EXPECT_EQ(attributed.find(escape), std::string::npos) << plain << "\n" << attributed;
    }
    // Asked for, colour reaches a pipe too.
    VxRan always = p.run({"--color=always", "ring_put"});
    EXPECT_EQ(always.out, "\033[1;33mring_put\033[m (ring.c:7)\n/* \n   int ring_put(struct ring *r, int c);\n   \n");
    VxRan references = p.run({"--color=always", "ring_init"});
    EXPECT_NE(references.out.find("see \033[36m@ring_put@\033[m and \033[36m@the free@$ring_free$\033[m."),
              std::string::npos)
        << references.out;
}

// vx grep colours the keyword and the matches on a terminal only.
TEST(Terminal, GrepColoursMatchesOnlyOnATerminal) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    VxProject p;
    p.makeProject();
    {
        Pane pane(p, "vx --no-pager grep 'RING UP'");
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.waitDone());
        const std::string attributed = pane.attributed();
        const std::size_t keyword = attributed.find("ring_free"), match = attributed.find("ring up");
        ASSERT_NE(match, std::string::npos) << attributed;
        EXPECT_NE(attributed.rfind(escape, keyword), std::string::npos) << "the keyword is coloured:\n" << attributed;
        EXPECT_LT(attributed.find(escape, attributed.find("Sets a ")), match) << "the match is coloured:\n" << attributed;
        EXPECT_NE(attributed.find("[done 0]"), std::string::npos) << attributed;
    }
    for (const std::string& plain : {std::string("NO_COLOR=1 vx --no-pager grep 'ring up'"),
                                     std::string("vx --no-pager --color=never grep 'ring up'"),
                                     std::string("vx grep 'ring up' | cat")}) {
        Pane pane(p, plain);
        ASSERT_TRUE(pane.waitDone());
        const std::string attributed = pane.attributed();
        ASSERT_NE(attributed.find("ring_free  ring.c:4:    Sets a ring up;"), std::string::npos) << plain << "\n" << attributed;
        EXPECT_EQ(attributed.find(escape), std::string::npos) << plain << "\n" << attributed;
    }
}

// A pager that keeps what it was given, and LESS, in files of the project.
void writeStubPager(const VxProject& p) {
    p.write("pager.sh", "printf '%s\\n' \"LESS=$LESS\" >paged.env\ncat >paged.txt\necho '[paged]'\n");
}

TEST(Terminal, ThePagerOnATerminalOnlyAsGitHasIt) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    VxProject p;
    p.makeProject();
    writeStubPager(p);
    const std::string pager = "PAGER=sh " + (p.work() / "pager.sh").string();
    {
        Pane pane(p, "vx index", {pager});
        ASSERT_TRUE(pane.waitDone());
        EXPECT_NE(pane.screen().find("[paged]"), std::string::npos) << pane.screen();
        EXPECT_EQ(p.read("paged.txt"), "ring_free\nring_init\nring_put\nкопия\n");
        EXPECT_EQ(p.read("paged.env"), "LESS=FRX\n");
    }
    std::filesystem::remove(p.work() / "paged.txt");
    for (const std::string& unpaged : {std::string("vx index | cat"), std::string("vx --no-pager index"),
                                       std::string("vx zzz"), std::string("vx edit --help >/dev/null")}) {
        Pane pane(p, unpaged, {pager, "EDITOR=true"});
        ASSERT_TRUE(pane.waitDone());
        EXPECT_EQ(pane.screen().find("[paged]"), std::string::npos) << unpaged;
        EXPECT_FALSE(std::filesystem::exists(p.work() / "paged.txt")) << unpaged;
    }
    {
        Pane pane(p, "vx index", {pager, "LESS=-S"});
        ASSERT_TRUE(pane.waitDone());
        EXPECT_EQ(p.read("paged.env"), "LESS=-S\n") << "the user's LESS is kept";
    }
    // In a pipe the pager is never started.
    VxRan piped = p.run({"index"}, {pager});
    EXPECT_EQ(piped.out, "ring_free\nring_init\nring_put\nкопия\n");
}

TEST(Terminal, ProgressOnATerminalAbsentInAPipe) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    VxProject p;
    p.makeProject();
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        p.write("many/s" + n + ".c", "; <!-- ~k" + n + "a~ ~k" + n + "b~\n; <!-- #k" + n + "a# #k" + n + "b#\n");
    }
    {
        // No wait for the half second: the line is seen from the first source on.
        Pane pane(p, "vx add many/*.c", {"VX_PROGRESS_DELAY_MS=0"});
        ASSERT_TRUE(pane.waitDone());
        EXPECT_NE(pane.screen().find("adding: 3 of 3 sources, 10 keywords, done"), std::string::npos)
            << pane.screen();
    }
    {
        // A short run on a terminal says nothing.
        Pane pane(p, "vx refresh");
        ASSERT_TRUE(pane.waitDone());
        EXPECT_EQ(pane.screen().find("sources"), std::string::npos) << pane.screen();
    }
    VxRan piped = p.run({"refresh"}, {"VX_PROGRESS_DELAY_MS=0"});
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 0);
}

// vx view starts vxview on the run's libraries, on the word given, and Esc ends it.
TEST(Terminal, ViewRunsTheViewerOnTheSameLibraries) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    VxProject p;
    p.makeProject();
    Pane pane(p, "vx view ring_put");
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(vxtest::eventually([&] { return pane.screen().find("int ring_put(struct ring *r, int c);") != std::string::npos; }))
        << pane.screen();
    pane.tmux().keys("Escape");
    EXPECT_TRUE(pane.waitDone()) << pane.screen();
    EXPECT_NE(pane.screen().find("[done 0]"), std::string::npos) << pane.screen();
}

}  // namespace
