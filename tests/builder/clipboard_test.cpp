// -b in a real terminal: tmux answers the clipboard query from its paste buffer.
#include <gtest/gtest.h>

#include <string>

#include "builder/fixture_support.h"
#include "support/shell.h"
#include "support/tmux.h"

namespace {

class Clipboard : public ::testing::Test, public SourceFixture {
protected:
    void SetUp() override {
        if (!vxtest::haveTmux()) GTEST_SKIP() << "no tmux";
        ASSERT_TRUE(term.start("sleep 600", 100, 20));
        ASSERT_TRUE(term.setClipboard());
    }
    // Runs vxbuild in a tmux window with the arguments (already shell-quoted) and waits for it.
    std::string runInTerminal(const std::string& args) {
        term.window("cd " + vxtest::shellQuote(dir.path().string()) + " && " + vxtest::shellQuote(VXBUILD_PATH) +
                    " " + args + "; echo $? > rc.part && mv rc.part rc");
        vxtest::eventually([&] { return dir.exists("rc"); });
        return dir.read("rc");
    }
    vxtest::Tmux term;
};

TEST_F(Clipboard, WordFromTheClipboardIsLookedUp) {
    makeLibrary("LIB.QZ", {"a.asm", "b.c"});
    ASSERT_TRUE(term.setBuffer("alpha"));
    EXPECT_EQ(runInTerminal("-b x -fout.txt LIB.QZ"), "0\n");
    EXPECT_OUTPUT(dir.read("out.txt"), dosText(alphaDescription()));
}

// A clipboard text of 65 characters or more gives "Вне границ" as the word, which is then
// not found.
TEST_F(Clipboard, LongClipboardTextIsNotFound) {
    makeLibrary("LIB.QZ", {"b.c"});
    ASSERT_TRUE(term.setBuffer(std::string(100, 'q')));
    EXPECT_EQ(runInTerminal("-fout.txt -b x LIB.QZ"), "0\n");
    EXPECT_OUTPUT(dir.read("out.txt"),
                  dosText("Слово \"Вне границ\" в LIB.QZ не найдено\n\nD\ndelta\n"));
}

}  // namespace
