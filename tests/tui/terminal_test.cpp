// The toolkit in a real terminal: keys typed into tmux are decoded, the frame shows, the terminal
// comes back after Esc and after SIGTERM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/files.h"
#include "support/shell.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

using vxtest::eventually;
using vxtest::shellQuote;

// Runs the key echo from a shell script inside tmux. The script leaves its findings as files in
// dir, and the tests read those beside the screen.
class Terminal : public ::testing::Test {
protected:
    // A skip here also keeps the test's body from running. A test that needs arguments writes the
    // script again before launch.
    void SetUp() override {
        if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
        writeScript("");
    }

    // The program runs between two snapshots of the terminal's modes.
    void writeScript(const std::string& arguments) {
        // The status line must follow the program directly, or $? would be that of another
        // command. The arguments are joined on as they are, so they begin with a blank. The
        // closing sleep keeps the pane alive for the queries made after the program's end.
        dir.write("run.sh", "stty -g > " + shellQuote(dir.file("before")) + "\n" +
                                shellQuote(vxtest::testTool("keyecho")) + arguments + "\n" +
                                "echo \"exit=$?\" > " + shellQuote(dir.file("status")) + "\n" +
                                "stty -g > " + shellQuote(dir.file("after")) + "\n" +
                                "echo shell-prompt-back\n"
                                "exec sleep 600\n");
    }

    // A failed ASSERT returns from this function alone; start() wraps the call to stop there too.
    void launch() { ASSERT_TRUE(term.start("sh " + shellQuote(dir.file("run.sh")))); }

    // Waits for the program's first text, so that keys are sent to a window already drawn.
    void start() {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(term.waitFor("Press keys")) << term.screen();
    }

    // The shell creates a file before the command fills it, so "after" may still be empty; callers
    // also wait for the prompt text, printed once stty is done.
    bool finished() { return dir.exists("status") && dir.exists("after"); }

    // Takes the status line without its line feed. The program must already have been told to end.
    void expectRestored(const std::string& exitLine) {
        ASSERT_TRUE(eventually([&] {
            return finished() && term.screen().find("shell-prompt-back") != std::string::npos;
        })) << term.screen();
        EXPECT_EQ(dir.read("status"), exitLine + "\n");
        EXPECT_EQ(dir.read("after"), dir.read("before")) << "terminal modes restored";
        EXPECT_EQ(term.query("#{alternate_on}"), "0\n") << "back on the main screen";
        EXPECT_EQ(term.query("#{cursor_flag}"), "1\n") << "cursor shown";
        EXPECT_EQ(term.screen().find("Key echo"), std::string::npos);
    }

    vxtest::TempDir dir;
    // Declared after dir and so destroyed first: the server goes while the script's directory
    // still exists. Without the status line the pane has all 25 rows.
    vxtest::Tmux term{{"set -s extended-keys on", "set -g status off"}};
};

TEST_F(Terminal, KeysDecodeAndTheTerminalComesBackAfterEsc) {
    start();
    const std::string shown = term.screen();
    // The window starts at column 2, hence the two blanks before the corner.
    EXPECT_NE(shown.find("  ╔"), std::string::npos) << shown;
    EXPECT_NE(shown.find("═ Key echo ═"), std::string::npos) << shown;
    EXPECT_NE(shown.find("║Press keys; Esc leaves."), std::string::npos) << shown;
    EXPECT_NE(shown.find("╚══"), std::string::npos) << shown;
    EXPECT_EQ(term.query("#{alternate_on}"), "1\n");

    // The code is the scan code, then the character: ж is 0xA6 in CP866. S-Left has the code of a
    // plain Left, and the shift state alone tells them apart.
    struct Case { const char* keys; const char* line; };
    const Case cases[] = {
        {"Up", "key 4800 shift 00 Up"},
        {"S-Left", "key 4B00 shift 02 Left"},
        {"S-Down", "key 5000 shift 02 Down"},
        {"C-Right", "key 7400 shift 04 Ctrl-Right"},
        {"C-PgUp", "key 8400 shift 04 Ctrl-PgUp"},
        {"C-Home", "key 7700 shift 04 Ctrl-Home"},
        {"F1", "key 3B00 shift 00 F1"},
        {"S-F1", "key 5400 shift 02 Shift-F1"},
        {"M-F1", "key 6800 shift 08 Alt-F1"},
        {"C-F5", "key 6200 shift 04 Ctrl-F5"},
        {"M-F5", "key 6C00 shift 08 Alt-F5"},
        {"F10", "key 4400 shift 00 F10"},
        {"C-Enter", "key 1C0A shift 04 Ctrl-Enter"},
        {"Enter", "key 1C0D shift 00 Enter"},
        {"S-BSpace", "key 0E08 shift 02 Backspace"},
        {"BTab", "key 0F00 shift 02 Shift-Tab"},
        {"C-w", "key 1117 shift 04 Ctrl-W"},
        {"-l ж", "key 27A6 shift 00 'ж'"},
        {"DC", "key 5300 shift 00 Del"},
    };
    // Earlier lines may still be on the screen, so each expected line must differ from the others,
    // or the wait would pass at once.
    for (const Case& c : cases) {
        term.keys(c.keys);
        EXPECT_TRUE(term.waitFor(c.line)) << c.keys << " should show " << c.line << "\n" << term.screen();
    }
    term.keys("Escape");
    expectRestored("exit=0");
}

// A program that never waits for a key leaves the user's screen alone: its output stays there.
TEST_F(Terminal, NoTakeOverBeforeTheFirstKeyWait) {
    writeScript(" --no-keys");
    // Not start(): in this mode "Press keys" is not printed.
    launch();
    ASSERT_TRUE(eventually([&] { return finished(); })) << term.screen();
    ASSERT_TRUE(term.waitFor("shell-prompt-back"));
    const std::string shown = term.screen();
    EXPECT_NE(shown.find("usage: keyecho [--no-keys]"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("╔"), std::string::npos) << shown;
    EXPECT_EQ(dir.read("status"), "exit=0\n");
    EXPECT_EQ(dir.read("after"), dir.read("before"));
}

// A terminal that changes its size is repainted at once, cut at its edge while smaller.
TEST_F(Terminal, ResizeRepaintsWithoutAKey) {
    start();
    term.resize(50, 12);
    // The window is 76 columns wide from column 2, so at 50 columns its left corner shows and its
    // right one is cut off. Both are sought in one copy of the screen.
    EXPECT_TRUE(eventually([&] {
        std::string s = term.screen();
        return s.find("╔") != std::string::npos && s.find("╗") == std::string::npos;
    })) << term.screen();
    term.resize(80, 25);
    EXPECT_TRUE(term.waitFor("═╗")) << term.screen();
    EXPECT_NE(term.screen().find("╚══"), std::string::npos);
    term.keys("Escape");
    expectRestored("exit=0");
}

// A query answered by the terminal comes back while the keys typed meanwhile stay queued.
TEST_F(Terminal, QueryAnswerArrivesBesideTheKeys) {
    start();
    // The clipboard must be set up before F9, which asks for it at once.
    ASSERT_TRUE(term.setClipboard());
    ASSERT_TRUE(term.setBuffer("hello"));
    term.keys("F9 Up");
    // The program prints control bytes as dots, so the reply's leading escape character shows as
    // '.'.
    EXPECT_TRUE(term.waitFor("query answered .]52;")) << term.screen();
    // "hello" in base64, then the dot of the reply's terminator.
    EXPECT_NE(term.screen().find("aGVsbG8=."), std::string::npos) << term.screen();
    EXPECT_TRUE(term.waitFor("key 4800 shift 00 Up")) << term.screen();
    term.keys("Escape");
    expectRestored("exit=0");
}

TEST_F(Terminal, FailedCheckRestoresTheTerminal) {
    start();
    term.keys("F12");
    expectRestored("exit=3");
    // Looked for after the restore, so the message must stand on the main screen.
    EXPECT_NE(term.screen().find("Check failed: F12 pressed"), std::string::npos) << term.screen();
}

// The parameter is the signal's name as kill takes it, without SIG.
class TerminalSignal : public Terminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(TerminalSignal, EndsTheKeyLoopAndRestoresTheTerminal) {
    start();
    term.keys("F5");
    ASSERT_TRUE(term.waitFor("key 3F00")) << term.screen();
    // The pane's process is the shell running the script; the program is sought as its child.
    const std::string shellPid = term.query("#{pane_pid}");
    ASSERT_FALSE(shellPid.empty());
    std::string pid;
    const std::string sh = shellPid.substr(0, shellPid.find('\n'));
    // Linux lists the children's ids in this file. An empty list fails the read, and the poll
    // tries again.
    ASSERT_TRUE(eventually([&] {
        std::istringstream children(vxtest::readFile("/proc/" + sh + "/task/" + sh + "/children"));
        return static_cast<bool>(children >> pid);
    }));
    ASSERT_EQ(std::system(("kill -" + std::string(GetParam()) + " " + pid).c_str()), 0);
    // Status 1 is the program's own return after its loop; a shell would report 143 for a program
    // killed by TERM.
    expectRestored("exit=1");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal, ::testing::Values("TERM", "HUP", "INT"));

}  // namespace
