// The clipboard service: OSC 52 answers, the in-memory clipboard, the query over a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/terminal/clipboard.h"
#include "platform/text/cp866.h"
#include "support/shell.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

struct ReplyCase {
    const char* reply;
    bool ok;
    std::string text;
};

TEST(ClipboardReply, TakesTheTextOutOfAnAnswer) {
    const ReplyCase cases[] = {
        {"\x1b]52;c;aGVsbG8=\x07", true, "hello"},
        {"\x1b]52;c;aGVsbG8=\x1b\\", true, "hello"},             // ended by ESC backslash
        {"\x1b]52;;aGVsbG8\x07", true, "hello"},                  // empty Pc, no padding
        {"xy\x1b]52;p;YQ==\x07", true, "a"},                      // bytes before the answer
        {"\x1b]52;c;\x07", true, ""},                             // an empty clipboard
        {"\x1b]52;c;0J/RgNC40LLQtdGC\x07", true, "Привет"_866},   // UTF-8 becomes CP866
        {"\x1b]52;c;4oKsIHg=\x07", true, "? x"},                  // the euro sign has no form
        {"\x1b]52;c;bGluZTEKbGluZTI=\x07", true, "line1\nline2"},
        {"\x1b]52;c;aGVsbG8=", false, ""},                        // no terminator
        {"\x1b]52;c;aGV*bG8=\x07", false, ""},                    // not base64
        {"\x1b]11;rgb:0000/0000/0000\x07", false, ""},           // another answer
        {"\x1b]52;c\x07", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        std::string text = "unchanged";
        EXPECT_EQ(parseClipboardReply(c.reply, text), c.ok) << cp866::toUtf8(c.reply);
        if (c.ok) {
            EXPECT_EQ(text, c.text) << cp866::toUtf8(c.reply);
        }
    }
}

// Text offered to the terminal goes as UTF-8 in base64, and reads back as it was.
TEST(ClipboardSet, TheSequenceCarriesTheTextAsUtf8) {
    struct Case {
        std::string text;
        const char* sequence;
    };
    const Case cases[] = {
        {"", "\x1b]52;c;\x07"},
        {"a", "\x1b]52;c;YQ==\x07"},
        {"ab", "\x1b]52;c;YWI=\x07"},
        {"abc", "\x1b]52;c;YWJj\x07"},
        {"Привет"_866, "\x1b]52;c;0J/RgNC40LLQtdGC\x07"},
        {"line1\nline2\tx", "\x1b]52;c;bGluZTEKbGluZTIJeA==\x07"},  // LF and TAB stay
        {"\x1b[2J", "\x1b]52;c;4oaQWzJK\x07"},                       // ESC as its glyph
    };
    for (const Case& c : cases) {
        const std::string sequence = clipboardSetSequence(c.text);
        EXPECT_EQ(sequence, c.sequence) << cp866::toUtf8(c.text);
        std::string back;
        ASSERT_TRUE(parseClipboardReply(sequence, back));
        if (c.text.find('\x1b') == std::string::npos) {
            EXPECT_EQ(back, c.text);
        }
    }
}

class MemoryClipboard : public ::testing::Test {
protected:
    ~MemoryClipboard() override { useTerminalClipboard(); }
};

TEST_F(MemoryClipboard, StepsOverTheHeldText) {
    setMemoryClipboard(nullptr);
    EXPECT_FALSE(clipboardPresent());
    EXPECT_EQ(clipboardSize(clipboardOemText), 0u);

    setMemoryClipboard("some text");
    ASSERT_TRUE(clipboardPresent());
    clipboardOpen();
    EXPECT_EQ(clipboardSize(clipboardOemText), 9u);
    EXPECT_EQ(clipboardSize(1), 0u);  // only OEM text is served
    char buffer[8] = "-------";
    EXPECT_EQ(clipboardCopy(clipboardOemText, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 7), "some---");
    clipboardClose();
    EXPECT_EQ(clipboardSize(clipboardOemText), 0u);

    setMemoryClipboard(std::string_view("a\0b", 3));  // held as it is
    ASSERT_TRUE(clipboardPresent());
    EXPECT_EQ(clipboardSize(clipboardOemText), 3u);
    clipboardClose();
}

TEST_F(MemoryClipboard, HoldsWhatIsOffered) {
    setMemoryClipboard(nullptr);
    clipboardOffer("copied\nlines");
    ASSERT_TRUE(clipboardPresent());
    char buffer[16] = {};
    EXPECT_EQ(clipboardCopy(clipboardOemText, buffer, sizeof buffer), 12u);
    EXPECT_EQ(std::string(buffer), "copied\nlines");
    clipboardClose();
}

TEST(TerminalDevice, NoTerminalMeansNoAnswer) {
    std::string reply;
    EXPECT_FALSE(queryTerminalDevice("/nonexistent/tty", reply, 300));
    EXPECT_FALSE(queryTerminalDevice("/dev/null", reply, 300));  // not a terminal
}

// A pseudo-terminal plays the user's terminal: it answers the query from its side.
class PseudoTerminal : public ::testing::Test {
protected:
    PseudoTerminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
        slaveName = ::ptsname(master);
        slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);  // keeps its modes for the test
    }
    ~PseudoTerminal() override {
        ::close(slave);
        ::close(master);
    }
    // What the program wrote, read on the terminal's side within timeoutMs.
    std::string written(int timeoutMs) {
        std::string got;
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, timeoutMs) > 0) {
            char buf[256];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
            if (got.find('\x07') != std::string::npos) break;
        }
        return got;
    }
    int master = -1, slave = -1;
    std::string slaveName;
};

TEST_F(PseudoTerminal, TheQueryIsAnsweredAndTheModesComeBack) {
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    std::string reply, query;
    bool ok = false;
    std::thread asker([&] { ok = queryTerminalDevice(slaveName.c_str(), reply, 2000); });
    query = written(2000);
    const char answer[] = "\x1b]52;c;d29yZA==\x07";
    ASSERT_EQ(::write(master, answer, sizeof answer - 1), static_cast<ssize_t>(sizeof answer - 1));
    asker.join();
    EXPECT_EQ(query, "\x1b]52;c;?\x07");
    ASSERT_TRUE(ok);
    std::string text;
    ASSERT_TRUE(parseClipboardReply(reply, text));
    EXPECT_EQ(text, "word");
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(PseudoTerminal, ASilentTerminalGivesUpAfterTheTimeout) {
    std::string reply;
    EXPECT_FALSE(queryTerminalDevice(slaveName.c_str(), reply, 300));
    EXPECT_EQ(written(100), "\x1b]52;c;?\x07");
}

// The terminal's clipboard as a user has it: tmux answers from its paste buffer. The clip
// report tool runs inside a tmux window and writes what the service gave.
TEST(TerminalClipboard, TmuxAnswersTheQueryFromItsBuffer) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "no tmux";
    vxtest::TempDir dir;
    vxtest::Tmux term;
    ASSERT_TRUE(term.start("sleep 600", 80, 24));
    ASSERT_TRUE(term.setClipboard());
    ASSERT_TRUE(term.setBuffer("mov \xd1\x81\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xbe \xe2\x82\xac"));
    ASSERT_TRUE(term.window(vxtest::shellQuote(vxtest::testTool("clipreport")) + " " +
                            vxtest::shellQuote(dir.file("out"))));
    std::string got;
    EXPECT_TRUE(vxtest::eventually([&] { return !(got = dir.read("out")).empty(); }));
    EXPECT_EQ(got, "present:mov " + std::string("слово"_866) + " ?");
}

}  // namespace
