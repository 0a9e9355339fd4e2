// -b in a real terminal: tmux answers the clipboard query from its paste buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "builder/fixture_support.h"

namespace {

class Clipboard : public ::testing::Test, public SourceFixture {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
        socket = "vxbclip" + std::to_string(std::random_device{}());
        ASSERT_EQ(tmux("new-session -d -x 100 -y 20 sleep 60"), 0);
        ASSERT_EQ(tmux("set -g set-clipboard on"), 0);
    }
    void TearDown() override {
        if (!socket.empty()) tmux("kill-server");
    }
    int tmux(const std::string& command) {
        return std::system(("tmux -L " + socket + " " + command + " >/dev/null 2>&1").c_str());
    }
    // Runs vxbuild in a tmux window with the arguments (already shell-quoted) and waits for it.
    std::string runInTerminal(const std::string& args) {
        std::filesystem::path rc = dir.path() / "rc";
        std::string script = "cd '" + dir.path().string() + "' && '" + VXBUILD_PATH + "' " + args +
                             "; echo $? > rc";
        tmux("new-window -d \"" + script + "\"");
        for (int i = 0; i < 100 && !std::filesystem::exists(rc); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return dir.read("rc");
    }
    std::string socket;
};

TEST_F(Clipboard, WordFromTheClipboardIsLookedUp) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    ASSERT_EQ(tmux("set-buffer alpha"), 0);
    EXPECT_EQ(runInTerminal("-b x -fout.txt LIB.QZ"), "0\n");
    EXPECT_OUTPUT(dir.read("out.txt"), dosText(alphaDescription()));
}

// A clipboard text of 65 characters or more gives "Вне границ" as the word, which is then
// not found.
TEST_F(Clipboard, LongClipboardTextIsNotFound) {
    makeLibrary("LIB.QZ", {"b.c"});
    ASSERT_EQ(tmux("set-buffer " + std::string(100, 'q')), 0);
    EXPECT_EQ(runInTerminal("-fout.txt -b x LIB.QZ"), "0\n");
    EXPECT_OUTPUT(dir.read("out.txt"),
                  dosText("Слово \"Вне границ\" в LIB.QZ не найдено\n\nD\ndelta\n"));
}

}  // namespace
