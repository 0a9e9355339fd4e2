// The toolkit in a real terminal: keys typed into tmux are decoded, the frame shows, the terminal
// comes back after Esc and after SIGTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "support/files.h"
#include "support/shell.h"

namespace fs = std::filesystem;

namespace {

using vxtest::readFile;

using vxtest::shellQuote;

// Runs the keyecho program inside a private tmux server, types keys with send-keys and reads the
// pane back as text. SetUp writes a tmux configuration and a shell script; start launches the
// script and waits for the program's window; expectRestored then judges the end by the files the
// script leaves and by the pane. The terminal works at its own pace, so conditions are polled:
// waitFor tests one every 50 ms and once more when the time is up. A check made without waiting is
// sound only after a wait that covers it.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Looks next to the running test binary and in the sibling tools directory, so the current
// directory does not matter. An empty path means that neither place has the program.
fs::path keyechoPath() {
    fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
    for (fs::path p : {dir / "tools" / "keyecho", dir / ".." / "tools" / "keyecho"})
        if (fs::exists(p)) return p;
    return {};
}

// Gives each test its own server socket and directory, so tests running side by side do not meet.
class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        keyecho_ = keyechoPath();
        ASSERT_FALSE(keyecho_.empty()) << "build the keyecho target first";
        std::random_device rd;
        // /proc/self is a link whose target is the process id; the random number keeps names apart
        // when an id is used again.
        std::string unique = fs::read_symlink("/proc/self").string() + "-" + std::to_string(rd());
        socket_ = "vxt1-" + unique;
        dir_ = fs::temp_directory_path() / ("vxt1-" + unique);
        fs::create_directories(dir_);
        // Extended keys let tmux pass on combinations such as Ctrl-Enter, and without the status
        // line the pane keeps all 25 rows. The temporary stream closes the file at the end of the
        // statement, before tmux reads it.
        std::ofstream(dir_ / "tmux.conf") << "set -s extended-keys on\nset -g status off\n";
        writeScript("");
    }

    // The program runs between two snapshots of the terminal's modes.
    void writeScript(const std::string& arguments) {
        // The arguments follow the program name directly, so they must begin with a blank. The
        // status line must come right after the program, or $? would belong to another command.
        // The final sleep keeps the pane open for capture after the program has ended.
        std::ofstream(dir_ / "run.sh")
            << "stty -g > " << shellQuote((dir_ / "before").string()) << "\n"
            << shellQuote(keyecho_.string()) << arguments << "\n"
            << "echo \"exit=$?\" > " << shellQuote((dir_ / "status").string()) << "\n"
            << "stty -g > " << shellQuote((dir_ / "after").string()) << "\n"
            << "echo shell-prompt-back\n"
            << "exec sleep 60\n";
    }

    // This also runs when SetUp skipped or stopped early; the names are still empty then, and
    // there is nothing to stop or remove.
    void TearDown() override {
        if (!socket_.empty()) tmux("kill-server");
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Returns the standard output of one tmux command and drops its error text, so a failed
    // command usually reads as an empty string. The arguments go to the shell as they are: callers
    // must quote them. The out file is overwritten by the next call.
    std::string tmux(const std::string& args) {
        fs::path out = dir_ / "out";
        std::string cmd = "tmux -L " + socket_ + " -f " + shellQuote((dir_ / "tmux.conf").string()) + " " +
                          args + " > " + shellQuote(out.string()) + " 2>/dev/null";
        lastStatus_ = std::system(cmd.c_str());
        return readFile(out);
    }

    void launch() {
        // Quoted twice because two shells read it: the inner quotes are for the one tmux starts,
        // the outer ones for the one std::system starts.
        tmux("new-session -d -x 80 -y 25 -s t " + shellQuote("sh " + shellQuote((dir_ / "run.sh").string())));
    }

    void start() {
        launch();
        ASSERT_TRUE(waitFor([&] { return screen().find("Press keys") != std::string::npos; }))
            << screen();
    }

    std::string screen() { return tmux("capture-pane -p -t t"); }

    void send(const std::string& keys) { tmux("send-keys -t t " + keys); }

    bool finished() { return fs::exists(dir_ / "status") && fs::exists(dir_ / "after"); }

    void expectRestored(const std::string& exitLine) {
        // A redirection creates its file before the command has written to it, so existing files
        // are not enough. The prompt line is printed after both are complete, which makes them
        // ready to compare.
        ASSERT_TRUE(waitFor([&] { return finished() && screen().find("shell-prompt-back") != std::string::npos; }))
            << screen();
        EXPECT_EQ(readFile(dir_ / "status"), exitLine + "\n");
        EXPECT_EQ(readFile(dir_ / "after"), readFile(dir_ / "before")) << "terminal modes restored";
        EXPECT_EQ(tmux("display -p -t t '#{alternate_on}'"), "0\n") << "back on the main screen";
        EXPECT_EQ(tmux("display -p -t t '#{cursor_flag}'"), "1\n") << "cursor shown";
        EXPECT_EQ(screen().find("Key echo"), std::string::npos);
    }

    fs::path keyecho_, dir_;
    std::string socket_;
    int lastStatus_ = 0;
};

TEST_F(Terminal, KeysDecodeAndTheTerminalComesBackAfterEsc) {
    start();
    const std::string shown = screen();
    EXPECT_NE(shown.find("  ╔"), std::string::npos) << shown;
    EXPECT_NE(shown.find("═ Key echo ═"), std::string::npos) << shown;
    EXPECT_NE(shown.find("║Press keys; Esc leaves."), std::string::npos) << shown;
    EXPECT_NE(shown.find("╚══"), std::string::npos) << shown;
    EXPECT_EQ(tmux("display -p -t t '#{alternate_on}'"), "1\n");

    // The second shift byte column is 02 for Shift, 04 for Ctrl and 08 for Alt. The -l option
    // sends ж as text rather than as a key name, and its low byte A6 is the CP866 code.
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
    for (const Case& c : cases) {
        // Waiting for each line before the next key ties a failure to one key.
        send(c.keys);
        EXPECT_TRUE(waitFor([&] { return screen().find(c.line) != std::string::npos; }, 3000))
            << c.keys << " should show " << c.line << "\n" << screen();
    }
    send("Escape");
    expectRestored("exit=0");
}

// A program that never waits for a key leaves the user's screen alone: its output stays there.
TEST_F(Terminal, NoTakeOverBeforeTheFirstKeyWait) {
    writeScript(" --no-keys");
    // Uses launch and not start, because the text that start waits for never appears in this mode.
    launch();
    ASSERT_TRUE(waitFor([&] { return finished(); })) << screen();
    ASSERT_TRUE(waitFor([&] { return screen().find("shell-prompt-back") != std::string::npos; }));
    const std::string shown = screen();
    EXPECT_NE(shown.find("usage: keyecho [--no-keys]"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("╔"), std::string::npos) << shown;
    EXPECT_EQ(readFile(dir_ / "status"), "exit=0\n");
    EXPECT_EQ(readFile(dir_ / "after"), readFile(dir_ / "before"));
}

// A terminal that changes its size is repainted at once, cut at its edge while smaller.
TEST_F(Terminal, ResizeRepaintsWithoutAKey) {
    start();
    // The window is 80 - 4 = 76 columns wide from column 2, so its right edge is at column 77. At
    // 50 columns the left corner shows and the right one is cut off.
    tmux("resize-window -t t -x 50 -y 12");
    EXPECT_TRUE(waitFor([&] {
        std::string s = screen();
        return s.find("╔") != std::string::npos && s.find("╗") == std::string::npos;
    })) << screen();
    tmux("resize-window -t t -x 80 -y 25");
    EXPECT_TRUE(waitFor([&] { return screen().find("═╗") != std::string::npos; })) << screen();
    EXPECT_NE(screen().find("╚══"), std::string::npos);
    send("Escape");
    expectRestored("exit=0");
}

// A query answered by the terminal comes back while the keys typed meanwhile stay queued.
TEST_F(Terminal, QueryAnswerArrivesBesideTheKeys) {
    start();
    // The option lets tmux handle clipboard sequences, and the buffer gives it something to answer
    // with.
    tmux("set -g set-clipboard on");
    tmux("set-buffer hello");
    // Up follows F9 at once, so it may arrive while the program is still waiting for the answer;
    // it must not be lost or mixed into the reply.
    send("F9 Up");
    EXPECT_TRUE(waitFor([&] { return screen().find("query answered .]52;") != std::string::npos; }))
        << screen();
    // This is "hello" in base64. The program shows control bytes as dots, so the dot after it is
    // the start of the terminator.
    EXPECT_NE(screen().find("aGVsbG8=."), std::string::npos) << screen();
    EXPECT_TRUE(waitFor([&] { return screen().find("key 4800 shift 00 Up") != std::string::npos; }))
        << screen();
    send("Escape");
    expectRestored("exit=0");
}

TEST_F(Terminal, FailedCheckRestoresTheTerminal) {
    start();
    send("F12");
    expectRestored("exit=3");
    // The message must be readable on the main screen, so it has to come out after the alternate
    // screen is left.
    EXPECT_NE(screen().find("Check failed: F12 pressed"), std::string::npos) << screen();
}

class TerminalSignal : public Terminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(TerminalSignal, EndsTheKeyLoopAndRestoresTheTerminal) {
    start();
    // An echoed key proves that the program is in its key loop before the signal is sent.
    send("F5");
    ASSERT_TRUE(waitFor([&] { return screen().find("key 3F00") != std::string::npos; })) << screen();
    const std::string shellPid = tmux("display -p -t t '#{pane_pid}'");
    ASSERT_FALSE(shellPid.empty());
    std::string pid;
    const std::string sh = shellPid.substr(0, shellPid.find('\n'));
    // The program is found as the first child of the pane's process. The poll repeats until a
    // number can be read, as the list may still be empty.
    ASSERT_TRUE(waitFor([&] {
        std::istringstream children(readFile("/proc/" + sh + "/task/" + sh + "/children"));
        return static_cast<bool>(children >> pid);
    }));
    ASSERT_EQ(std::system(("kill -" + std::string(GetParam()) + " " + pid).c_str()), 0);
    // Status 1 shows that the program left its loop and returned from main; death by the signal
    // itself would give 128 plus its number, 143 for TERM.
    expectRestored("exit=1");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal, ::testing::Values("TERM", "HUP", "INT"));

}  // namespace
