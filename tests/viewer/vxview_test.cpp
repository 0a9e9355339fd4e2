// vxview in a real terminal: tmux types the keys and reads the screen back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/cp866.h"
#include "support/shell.h"
#include "support/tmux.h"
#include "support/version.h"
#include "viewer/viewer_fixture.h"  // tests/viewer

using namespace viewertest;

namespace {

using vxtest::eventually;
using vxtest::shellQuote;

// One terminal running vxview, 80 x 25 unless told otherwise.
class ViewerTerminal : public vxtest::Tmux {
public:
    // The terminal's size, and shell commands run just before the viewer (limits), for start.
    int columns = 80, rows = 25;
    std::string prelude;

    // Runs vxview with the arguments in dir, between two records of the terminal's modes,
    // then prints EXIT:<status> and waits; the viewer's own pid goes to dir/vx.pid.
    // environment: NAME=VALUE words for the viewer; redirections: of its descriptors, for sh.
    // logged: every byte the pane receives goes to dir/pane.log, from before the first one.
    // With job set first, the shell runs the viewer as a job, as an interactive shell does:
    // a stop gives the shell the terminal, which prints STOPPED; continueJob is its fg.
    void start(const TempDir& dir, const std::vector<std::string>& args, const std::string& environment = "",
               const std::string& redirections = "", bool logged = false) {
        std::string command = "exec " + (environment.empty() ? "" : "env " + environment + " ") +
                              shellQuote(VXVIEW_PATH);
        for (const std::string& a : args) command += " " + shellQuote(a);
        if (!redirections.empty()) command += " " + redirections;
        std::remove(dir.file("go").c_str());
        std::remove(dir.file("fg").c_str());
        dir.write("run.sh", std::string(job ? "set -m\n" : "") +
                                (logged ? "while [ ! -e go ]; do sleep 0.02; done\n" : "") +
                                "stty -g > before.stty\n"
                                "echo BEFORE-RUN\n"
                                "sh -c 'echo $$ > vx.pid; " + prelude + command + "'\n"
                                "s=$?\n"
                                // 128 + SIGTSTP: the job stopped
                                "while [ $s = 148 ]; do\n"
                                "  echo STOPPED\n"
                                "  while [ ! -e fg ]; do sleep 0.02; done\n"
                                "  rm fg; fg >/dev/null; s=$?\n"
                                "done\n"
                                "echo EXIT:$s\n"
                                "stty -g > after.stty\n"
                                "sleep 600\n");
        ASSERT_TRUE(Tmux::start("sh run.sh", columns, rows, dir.path().string()));
        if (logged) {
            ASSERT_TRUE(succeeds("pipe-pane -o " + shellQuote("cat > " + shellQuote(dir.file("pane.log")))));
            dir.write("go", "");
        }
    }

    // The status after EXIT: on the screen, waited for; -1 when none came.
    int exitStatus() {
        if (!waitFor("EXIT:")) return -1;
        std::string text = screen();
        return std::atoi(text.c_str() + text.find("EXIT:") + 5);
    }
    void continueJob(const TempDir& dir) { dir.write("fg", ""); }
    bool job = false;

    // Bytes sent as they are, as a terminal of another kind sends its keys ("1b 5b 32 35 7e").
    void bytes(const std::string& hex) { keys("-H " + hex); }
    // The paste buffer, which an OSC 52 copy fills when set-clipboard is on.
    std::string buffer() { return run("show-buffer"); }
    // A mouse report as the terminal sends it in its SGR form, at a screen cell from 0:
    // button 0 pressed (M) or released (m), 32 a drag, 64 and 65 the wheel.
    void mouse(int button, int row, int column, char final = 'M') {
        std::string hex;
        for (char c : "\x1b[<" + std::to_string(button) + ";" + std::to_string(column + 1) + ";" +
                          std::to_string(row + 1) + final) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02x ", static_cast<unsigned char>(c));
            hex += byte;
        }
        bytes(hex);
    }
    void click(int row, int column) {
        mouse(0, row, column);
        mouse(0, row, column, 'm');
    }
    // The first row that holds text, -1 when none.
    int rowOf(const std::string& text) {
        for (int r = 0; r < rows; ++r)
            if (line(r).find(text) != std::string::npos) return r;
        return -1;
    }
};

// Runs vxview in a terminal of its own; when its window comes up, leaves it with Esc.
// Returns the exit status, -1 when none came.
int runInTerminal(const TempDir& dir, const std::vector<std::string>& args) {
    ViewerTerminal term;
    term.start(dir, args);
    bool shown = false;
    eventually([&] {
        shown = term.query("#{alternate_on}") == "1\n";
        return shown || term.screen().find("EXIT:") != std::string::npos;
    });
    if (shown) term.keys("Escape");
    return term.exitStatus();
}

// What vxview says, on standard error, when it needs its window but has no terminal.
const std::string noTerminalLine =
    cp866::fromUtf8("Нет терминала для окна: ввод или вывод не терминал, TERM не задан или dumb");
constexpr int noTerminalStatus = 1;
// The status of a run whose project or library could not be written: the I/O error's.
constexpr int ioStatus = 252;
// Commands before the viewer that make every write past 512 bytes of a file fail (EFBIG), as
// a full disk makes it fail, instead of ending the process.
const std::string fullDisk = "trap \"\" XFSZ; ulimit -f 1; ";

// A source grown by 40 descriptions after its library was made: the next lookup rescans it
// and the library grows past 512 bytes when it is written back.
std::string growSource(const TempDir& dir) {
    std::string grown = dir.read("ref.asm");
    for (int i = 0; i < 40; ++i) {
        const std::string k = "GROWN_KEYWORD_" + std::to_string(i);
        grown += "; <!-- ~" + k + "~\r\n; " + k + "\r\n; <!-- #" + k + "#\r\n";
    }
    dir.write("ref.asm", grown);
    return dir.read("ref.qz");
}

// vxbuild -a LIBRARY -u -sSOURCE in dir, its output dropped; the shell's status.
int buildLibrary(const TempDir& dir, const std::string& library, const std::string& source) {
    const std::string command = "cd " + shellQuote(dir.path().string()) + " && " + shellQuote(VXBUILD_PATH) + " -a " +
                                library + " -u -s" + source + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// A library of four descriptions, built by vxbuild.
void makeE2eLibrary(const TempDir& dir) {
    dir.write("ref.asm", sampleSource() +
                             "; <!-- ~STOSB~\r\n; STOSB: store a byte.\r\n; <!-- #STOSB#\r\n"
                             "; <!-- ~STOSW~\r\n; STOSW: store a word.\r\n; <!-- #STOSW#\r\n");
    ASSERT_EQ(buildLibrary(dir, "REF.QZ", "ref.asm"), 0);
    ASSERT_TRUE(dir.exists("ref.qz"));
}

class VxviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
        makeE2eLibrary(dir);
    }

    // After Esc: the shell's lines are back, the modes are the ones before, no alternate
    // screen is left and the cursor shows.
    void expectLeftWith(int status) {
        ASSERT_TRUE(term.waitFor("EXIT:" + std::to_string(status))) << term.screen();
        ASSERT_TRUE(term.waitFor("BEFORE-RUN"));
        ASSERT_TRUE(eventually([&] { return dir.exists("after.stty"); }));
        EXPECT_EQ(dir.read("before.stty"), dir.read("after.stty"));
        EXPECT_EQ(term.query("#{alternate_on} #{cursor_flag}"), "0 1\n");
        EXPECT_EQ(term.screen().find("Reference Book"), std::string::npos);
    }

    TempDir dir;
    ViewerTerminal term;
};

TEST_F(VxviewTest, FollowsAReferenceGoesBackAndLeavesWithEsc) {
    term.start(dir, {"-kALPHA", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    EXPECT_TRUE(term.waitFor("; ALPHA: see BETA and the third."));
    term.keys("Tab");
    // The reference under the cursor is in HiColor (yellow on magenta), the others in Color.
    ASSERT_TRUE(term.waitForAttributed("\x1b[93m\x1b[45mBETA")) << term.attributedScreen();
    EXPECT_NE(term.attributedScreen().find("\x1b[93mthe third"), std::string::npos);
    term.keys("Enter");
    ASSERT_TRUE(term.waitFor("▄▄▄ BETA ▄▄▄")) << term.screen();
    EXPECT_NE(term.line(24).find("[BETA"), std::string::npos);
    term.keys("BSpace");
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    // Back where the user left ALPHA: on BETA; the next mark leads to GAMMA.
    term.keys("Tab Enter");
    ASSERT_TRUE(term.waitFor("; GAMMA: the last one.")) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);
}

TEST_F(VxviewTest, TypesAnIndexSearchAndShowsTheHistory) {
    term.start(dir, {"-kNOSUCH", "REF.QZ"});
    // An unknown word shows the index, with the prompt holding the word.
    ASSERT_TRUE(term.waitFor(" STOSW")) << term.screen();
    EXPECT_NE(term.line(24).find("[NOSUCH"), std::string::npos);
    term.literal("stosw");
    ASSERT_TRUE(term.waitFor("[stosw")) << term.screen();
    term.keys("Enter");
    ASSERT_TRUE(term.waitFor("; STOSW: store a word.")) << term.screen();
    term.keys("F10");
    ASSERT_TRUE(term.waitFor("История просмотренных справок")) << term.screen();
    EXPECT_TRUE(term.waitFor(" STOSW"));
    term.keys("Escape");
    expectLeftWith(0);
}

TEST_F(VxviewTest, F7SearchesTheDescriptionsAndTheHistoryKeepsTheList) {
    term.start(dir, {"-kALPHA", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    term.keys("F7");
    ASSERT_TRUE(term.waitFor("[Поиск в описаниях: ")) << term.screen();
    term.literal("store");
    term.keys("Enter");
    // One line a keyword, its first matching line beside it, in the order of the index.
    ASSERT_TRUE(term.waitFor("Найдено по \"store\": 2")) << term.screen();
    const int stosb = term.column(2, " STOSB  ; STOSB: store a byte."), stosw = term.column(3, " STOSW  ; STOSW: store a word.");
    EXPECT_EQ(stosb, 1) << term.screen();
    EXPECT_EQ(stosw, 1) << term.screen();
    EXPECT_NE(term.line(24).find("[store"), std::string::npos);
    // Enter opens the keyword under the cursor, its matches highlighted (bright white on green).
    term.keys("Enter");
    ASSERT_TRUE(term.waitFor("▄▄▄ STOSB ▄▄▄")) << term.screen();
    ASSERT_TRUE(term.waitForAttributed("; STOSB: \x1b[97m\x1b[42mstore\x1b[37m\x1b[40m a byte.")) << term.attributedScreen();
    term.keys("M-F7");
    ASSERT_TRUE(term.waitFor("   5: 10 ")) << term.screen();
    term.keys("Home C-F7");
    ASSERT_TRUE(term.waitFor("   5: 10 ")) << term.screen();
    // Back to the list, the cursor where it was; the second result, and back again to it.
    term.keys("BSpace");
    ASSERT_TRUE(term.waitForAttributed("\x1b[93m\x1b[45mSTOSB")) << term.attributedScreen();
    EXPECT_NE(term.screen().find("Найдено по \"store\": 2"), std::string::npos);
    term.keys("Down Enter");
    ASSERT_TRUE(term.waitFor("▄▄▄ STOSW ▄▄▄")) << term.screen();
    term.keys("BSpace");
    ASSERT_TRUE(term.waitForAttributed("\x1b[93m\x1b[45mSTOSW")) << term.attributedScreen();
    // The next prompt offers the last pattern; Esc leaves it.
    term.keys("F7");
    ASSERT_TRUE(term.waitFor("[Поиск в описаниях: store ")) << term.screen();
    term.keys("Escape");
    ASSERT_TRUE(eventually([&] { return term.line(24).find("Поиск") == std::string::npos; })) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);
}

TEST_F(VxviewTest, EditsTheRawTextAndCopiesABlock) {
    term.start(dir, {"-kALPHA", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    term.keys("F4");
    ASSERT_TRUE(term.waitFor("; <!-- ~ALPHA~")) << term.screen();
    EXPECT_TRUE(term.waitFor("; ALPHA: see @BETA@ and @the third@$GAMMA$."));
    // Line 2: the word ALPHA marked with Shift-Right, copied, pasted at the line's end.
    term.keys("Down Right Right");
    for (int i = 0; i < 5; ++i) term.keys("S-Right");
    ASSERT_TRUE(term.waitForAttributed("\x1b[30m\x1b[47mALPHA")) << term.attributedScreen();
    term.keys("C-c End");
    term.literal(" ");
    term.keys("C-v");
    ASSERT_TRUE(term.waitFor("@the third@$GAMMA$. ALPHA")) << term.screen();
    term.literal("!");
    ASSERT_TRUE(term.waitFor("$GAMMA$. !ALPHA")) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);
}

TEST_F(VxviewTest, MovesAndResizesTheWindowWithCtrlF5) {
    term.start(dir, {"-kALPHA", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    term.keys("C-F5");
    // While moving, the frame shows in the alternate frame colour (black on white).
    ASSERT_TRUE(term.waitForAttributed("\x1b[30m\x1b[47m╔")) << term.attributedScreen();
    // One key at a time (the mode takes only the last of a burst): each waits for the frame.
    for (int i = 1; i <= 10; ++i) {
        term.keys("S-Left");
        ASSERT_TRUE(term.waitAt(0, "╗", 79 - i)) << term.screen();
    }
    term.keys("Right");
    ASSERT_TRUE(term.waitAt(0, "╔", 1)) << term.screen();
    term.keys("S-Up");
    ASSERT_TRUE(term.waitAt(23, "╚", 1)) << term.screen();
    term.keys("Enter");
    // Inner area now columns 2..69, rows 1..22: the frame's corners moved with it.
    EXPECT_TRUE(eventually([&] { return term.attributedScreen().find("\x1b[47m╔") == std::string::npos; }))
        << "still in the moving colours";
    EXPECT_EQ(term.column(0, "╔"), 1);
    EXPECT_EQ(term.column(0, "╗"), 70);
    EXPECT_EQ(term.column(23, "╝"), 70);
    EXPECT_EQ(term.line(24).find("═"), std::string::npos);  // the old bottom frame is gone
    term.keys("Escape");
    expectLeftWith(0);
}

// A resized terminal gets the window fitted to it at once, with no key: the frame's corners,
// the title and the bottom line with position and prompt stand at the new edges.
TEST_F(VxviewTest, AResizedTerminalGetsTheWindowAtItsNewEdges) {
    term.start(dir, {"-kALPHA", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    struct Size { int columns, rows; };
    for (const Size size : {Size{50, 12}, Size{100, 30}, Size{80, 25}}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        term.resize(size.columns, size.rows);
        const int last = size.rows - 1, right = size.columns - 1;
        ASSERT_TRUE(term.waitAt(last, "╝", right)) << term.screen();
        EXPECT_TRUE(term.waitAt(0, "╗", right)) << term.screen();
        EXPECT_EQ(term.column(last, "╚"), 0);
        EXPECT_NE(term.line(0).find(" Reference Book "), std::string::npos) << term.line(0);
        EXPECT_NE(term.line(last).find("  1:  1 "), std::string::npos) << term.line(last);
        EXPECT_EQ(term.column(last, "[ALPHA"), 13) << term.line(last);
        EXPECT_EQ(term.column(last, "]"), right - 1) << term.line(last);
    }
    term.keys("Escape");
    expectLeftWith(0);
}

// The project keeps the rectangles the user gave, not the ones fitted to a terminal that
// shrank before Esc: opened again in the first size, the window fills it again.
TEST_F(VxviewTest, AProjectLeftInAShrunkenTerminalKeepsTheWindowsOwnRectangles) {
    term.columns = 100;
    term.rows = 30;
    term.start(dir, {"P.VXP"});
    ASSERT_TRUE(term.waitAt(29, "╝", 99)) << term.screen();
    term.resize(70, 20);
    ASSERT_TRUE(term.waitAt(19, "╝", 69)) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);
    const std::string project = dir.read("p.vxp");
    EXPECT_EQ(rectWords(projectRecord(project, 4, 4)), "1,28,1,98");  // top, bottom, left, right
    EXPECT_EQ(rectWords(projectRecord(project, 4, 9)), "1,1,28,98");  // top, left, bottom, right

    ViewerTerminal again;
    again.columns = 100;
    again.rows = 30;
    again.start(dir, {"P.VXP"});
    ASSERT_TRUE(again.waitAt(29, "╝", 99)) << again.screen();
    EXPECT_EQ(again.column(0, "╗"), 99);
    again.keys("Escape");
    EXPECT_EQ(again.exitStatus(), 0) << again.screen();
}

// On a full disk the project is not saved: the old one stays byte for byte, with no
// temporary file beside it, both reports are shown and the run ends with the I/O status.
TEST_F(VxviewTest, AProjectThatCannotBeSavedStaysAsItWasAndTheRunEndsWithTheIoStatus) {
    const std::string library = "[Setup project]\r\nProject=P.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\nHistory=1\r\n";
    dir.write("p.ini", library);
    ASSERT_EQ(runInTerminal(dir, {"-@p.ini"}), 0);
    const std::string before = dir.read("p.vxp");
    ASSERT_LT(before.size(), 512u);
    // A long title makes the new project longer than the old one and than the limit.
    dir.write("big.ini", library + "\r\n[Area setting]\r\nTitle=" + std::string(600, 'T') + "\r\n");
    term.prelude = fullDisk;
    term.start(dir, {"-kBETA", "-@big.ini"});
    ASSERT_TRUE(term.waitFor("; BETA: back to ALPHA.")) << term.screen();
    term.keys("Escape");
    expectLeftWith(ioStatus);
    const std::string screen = term.screen();
    EXPECT_NE(screen.find("\nP.VXP\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("При сохранении P.VXP\nОшибка: Ввода/вывода"), std::string::npos) << screen;
    EXPECT_EQ(dir.read("p.vxp"), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".p.vxp"), std::string::npos) << entry.path();
}

// A library that cannot be written back at exit: reported on the restored terminal, and the
// run ends with the I/O status.
TEST_F(VxviewTest, ALibraryThatCannotBeWrittenBackEndsTheRunWithTheIoStatus) {
    growSource(dir);
    term.prelude = fullDisk;
    term.start(dir, {"-kALPHA", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    term.keys("Escape");
    expectLeftWith(ioStatus);
    EXPECT_NE(term.screen().find("Ошибка: Ввода/вывода"), std::string::npos) << term.screen();
    EXPECT_NE(term.screen().find("REF.QZ"), std::string::npos) << term.screen();
}

// Alt-F5 shows the shell's screen the viewer was started from until a key brings it back.
TEST_F(VxviewTest, AltF5ShowsTheShellScreenUntilAKey) {
    term.start(dir, {"-kALPHA", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    EXPECT_EQ(term.screen().find("BEFORE-RUN"), std::string::npos);
    term.keys("M-F5");
    ASSERT_TRUE(term.waitFor("BEFORE-RUN")) << term.screen();
    EXPECT_EQ(term.screen().find("Reference Book"), std::string::npos);
    EXPECT_EQ(term.query("#{alternate_on}"), "0\n");
    term.keys("Space");
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    EXPECT_EQ(term.screen().find("BEFORE-RUN"), std::string::npos);
    EXPECT_EQ(term.query("#{alternate_on}"), "1\n");
    EXPECT_NE(term.line(24).find("[ALPHA"), std::string::npos);  // the key was not typed text
    term.keys("Escape");
    expectLeftWith(0);
}

// Ctrl-C puts the marked block on the terminal's clipboard too (tmux keeps it as a buffer).
TEST_F(VxviewTest, CtrlCPutsTheBlockOnTheTerminalsClipboard) {
    term.start(dir, {"-kALPHA", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    term.setClipboard();
    term.keys("F4");
    ASSERT_TRUE(term.waitFor("; ALPHA: see @BETA@")) << term.screen();
    term.keys("Down Right Right");
    for (int i = 0; i < 5; ++i) term.keys("S-Right");
    ASSERT_TRUE(term.waitForAttributed("\x1b[30m\x1b[47mALPHA")) << term.attributedScreen();
    term.keys("C-c");
    EXPECT_TRUE(eventually([&] { return term.buffer() == "ALPHA"; })) << term.buffer();
    term.keys("Escape");
    expectLeftWith(0);
}

// The Linux console's Shift-F1 (ESC [ 25 ~) and rxvt's (ESC [ 23 ~) show the index.
TEST_F(VxviewTest, ShiftF1OfTheLinuxConsoleAndOfRxvtShowsTheIndex) {
    for (const char* terminal : {"linux", "rxvt-unicode"}) {
        SCOPED_TRACE(terminal);
        ViewerTerminal own;
        own.start(dir, {"-kALPHA", "REF.QZ"}, std::string("TERM=") + terminal);
        ASSERT_TRUE(own.waitFor("▄▄▄ ALPHA ▄▄▄")) << own.screen();
        own.bytes(std::string(terminal) == "linux" ? "1b 5b 32 35 7e" : "1b 5b 32 33 7e");
        ASSERT_TRUE(own.waitFor(" STOSW")) << own.screen();
        own.keys("Escape");
        ASSERT_TRUE(own.waitFor("EXIT:0")) << own.screen();
    }
}

TEST_F(VxviewTest, StartsOnTheWordAtALineAndColumnOfASource) {
    // Line 2, column 17 of ref.asm is inside @BETA@.
    term.start(dir, {"-sref.asm", "-l2", "-c17", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("▄▄▄ BETA ▄▄▄")) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);
}

TEST_F(VxviewTest, ALineAndColumnWithoutSourceSayWhatIsMissing) {
    term.start(dir, {"-l2", "-c17", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("Введите:")) << term.screen();
    EXPECT_NE(term.line(1).find("║Введите: "), std::string::npos) << term.screen();
    EXPECT_NE(term.line(2).find("║имя источника "), std::string::npos) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);
}

TEST_F(VxviewTest, ThePromptAReportAndTheHistoryAreInEnglishWhereTheLocaleAsks) {
    term.start(dir, {"-l2", "-c17", "-k" + std::string(65, 'W'), "REF.QZ"}, "LANG=en_US.UTF-8");
    ASSERT_TRUE(term.waitFor("Error: Out of range")) << term.screen();
    EXPECT_TRUE(term.waitFor("║Enter: ")) << term.screen();
    EXPECT_TRUE(term.waitFor("║source name ")) << term.screen();
    EXPECT_EQ(term.screen().find("Введите"), std::string::npos) << term.screen();
    term.keys("F10");
    EXPECT_TRUE(term.waitFor("║History of the help viewed")) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);
}

TEST_F(VxviewTest, AWordOf64CharactersIsLookedUpAndOneOf65IsReportedAndIgnored) {
    term.start(dir, {"-k" + std::string(65, 'W'), "REF.QZ"});
    ASSERT_TRUE(term.waitFor("Ошибка: Вне границ")) << term.screen();
    EXPECT_NE(term.line(3).find(std::string(65, 'W')), std::string::npos) << term.screen();
    EXPECT_TRUE(term.waitFor(" STOSW"));  // no word: the index follows the report
    term.keys("Escape");
    expectLeftWith(0);

    ViewerTerminal again;
    std::remove(dir.file("after.stty").c_str());
    again.start(dir, {"-k" + std::string(64, 'w'), "REF.QZ"});
    ASSERT_TRUE(again.waitFor("[wwwwwwww")) << again.screen();  // not a keyword: the index at it
    EXPECT_EQ(again.screen().find("Вне границ"), std::string::npos);
    again.keys("Escape");
    ASSERT_TRUE(again.waitFor("EXIT:0")) << again.screen();
}

TEST_F(VxviewTest, AMissingSourceIsReportedWithItsFullPath) {
    term.start(dir, {"-snothere.asm", "-l2", "-c17", "REF.QZ"});
    ASSERT_TRUE(term.waitFor("Образец не найден")) << term.screen();
    EXPECT_TRUE(term.waitFor("NOTHERE.ASM"));
    term.keys("Escape");
    expectLeftWith(250);
}

// The mouse: a click on a reference follows it, one in the index shows that entry, one in the
// text moves the cursor there, one outside the window does nothing; the wheel scrolls three
// lines a step; the lower right corner and the title line drag the window's size and place.
TEST_F(VxviewTest, TheMouseFollowsReferencesScrollsAndDragsTheWindow) {
    std::string many;
    for (int i = 10; i < 70; ++i)
        many += "; <!-- ~KEY" + std::to_string(i) + "~\r\n; key " + std::to_string(i) + "\r\n; <!-- #KEY" +
                std::to_string(i) + "#\r\n";
    dir.write("many.asm", many);
    ASSERT_EQ(buildLibrary(dir, "MANY.QZ", "many.asm"), 0);
    term.start(dir, {"-kALPHA", "REF.QZ", "MANY.QZ"});
    ASSERT_TRUE(term.waitFor("; ALPHA: see BETA and the third.")) << term.screen();
    // Reports asked for in the SGR form, drags included (once the key loop runs, which may be
    // after the first screen is seen).
    EXPECT_TRUE(vxtest::eventually([&] { return term.query("#{mouse_sgr_flag} #{mouse_button_flag}") == "1 1\n"; }))
        << term.query("#{mouse_sgr_flag} #{mouse_button_flag}");
    const int row = term.rowOf("; ALPHA: see");
    term.click(row, term.column(row, "BETA") + 1);
    ASSERT_TRUE(term.waitFor("▄▄▄ BETA ▄▄▄")) << term.screen();
    // In the text, away from any mark: the cursor goes there and nothing is looked up.
    const int back = term.rowOf("; BETA: back");
    term.click(back, 4);
    ASSERT_TRUE(term.waitFor(" " + std::to_string(back) + ":  4 ")) << term.screen();
    EXPECT_TRUE(term.waitFor("▄▄▄ BETA ▄▄▄"));
    // A line of the index, hit beyond its text.
    term.keys("S-F1");
    ASSERT_TRUE(term.waitFor(" KEY10")) << term.screen();
    term.click(term.rowOf(" KEY12"), 30);
    ASSERT_TRUE(term.waitFor("; key 12")) << term.screen();
    term.keys("S-F1");
    ASSERT_TRUE(term.waitFor(" KEY10")) << term.screen();
    const int top = term.rowOf(" ALPHA");
    // One step of the wheel: three lines.
    term.mouse(65, 10, 10);
    ASSERT_TRUE(eventually([&] { return term.rowOf(" ALPHA") == top - 3; })) << term.screen();
    term.mouse(64, 10, 10);
    ASSERT_TRUE(eventually([&] { return term.rowOf(" ALPHA") == top; })) << term.screen();
    // The corner from (24, 79) to (15, 60), then the title from column 10 to 5 rows down and
    // 10 columns right.
    term.mouse(0, 24, 79);
    term.mouse(32, 20, 70);
    term.mouse(32, 15, 60);
    term.mouse(0, 15, 60, 'm');
    ASSERT_TRUE(term.waitAt(15, "╝", 60)) << term.screen();
    EXPECT_EQ(term.column(0, "╗"), 60);
    term.mouse(0, 0, 10);
    term.mouse(32, 5, 20);
    term.mouse(0, 5, 20, 'm');
    ASSERT_TRUE(term.waitAt(5, "╔", 10)) << term.screen();
    EXPECT_EQ(term.column(20, "╝"), 70);
    // Outside the window now: nothing.
    term.click(2, 2);
    term.click(22, 75);
    term.keys("F10");  // a key after the clicks: they were taken and did nothing
    ASSERT_TRUE(term.waitFor("История просмотренных справок")) << term.screen();
    EXPECT_EQ(term.column(5, "╔"), 10);
    term.keys("Escape");
    expectLeftWith(0);
    EXPECT_EQ(term.query("#{mouse_sgr_flag} #{mouse_button_flag}"), "0 0\n");
}

// The setup key Mouse=0 leaves the mouse to the terminal, and the project keeps it so.
TEST_F(VxviewTest, TheSetupKeyMouseOffLeavesTheMouseToTheTerminal) {
    dir.write("p.ini", "[Setup project]\r\nProject=P.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\n"
                       "[Area setting]\r\nMouse=0\r\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-kALPHA", "-@p.ini"},
                                                 std::vector<std::string>{"-kALPHA", "P.VXP"}}) {
        ViewerTerminal own;
        own.start(dir, args);
        ASSERT_TRUE(own.waitFor("; ALPHA: see BETA and the third.")) << own.screen();
        EXPECT_EQ(own.query("#{mouse_sgr_flag} #{mouse_button_flag} #{mouse_any_flag}"), "0 0 0\n") << args[1];
        const int row = own.rowOf("; ALPHA: see");
        own.click(row, own.column(row, "BETA") + 1);
        own.keys("F10");
        ASSERT_TRUE(own.waitFor("История просмотренных справок")) << own.screen();
        EXPECT_EQ(own.screen().find(" BETA"), std::string::npos) << own.screen();  // BETA was never shown
        own.keys("Escape");
        ASSERT_TRUE(own.waitFor("EXIT:0")) << own.screen();
    }
}

// F2 opens the shown description's source at its declaration line in $VISUAL (before $EDITOR),
// with the terminal given back in the modes of the shell; the changed description is shown at
// once, and one the editor left as it was comes back as it was.
TEST_F(VxviewTest, F2EditsTheSourceAtTheDeclarationAndShowsTheEditedDescription) {
    dir.write("editor.sh", "printf '%s\\n' \"$@\" > " + shellQuote(dir.file("args.txt")) + "\n"
                           "stty -g > " + shellQuote(dir.file("editor.stty")) + "\n"
                           "[ -e " + shellQuote(dir.file("keep")) + " ] && exit 0\n"
                           "sed -i 's/STOSW: store a word./STOSW: keeps a word, edited./' \"$2\"\n");
    std::filesystem::permissions(dir.file("editor.sh"), std::filesystem::perms::owner_all);
    term.start(dir, {"-kSTOSW", "REF.QZ"}, "VISUAL=" + dir.file("editor.sh") + " EDITOR=false");
    ASSERT_TRUE(term.waitFor("; STOSW: store a word.")) << term.screen();
    term.keys("F2");
    ASSERT_TRUE(term.waitFor("; STOSW: keeps a word, edited.")) << term.screen();
    EXPECT_EQ(dir.read("args.txt"), "+13\n" + dir.file("ref.asm") + "\n");
    EXPECT_EQ(dir.read("editor.stty"), dir.read("before.stty"));
    EXPECT_TRUE(term.waitFor("▄▄▄ STOSW ▄▄▄"));
    EXPECT_EQ(term.query("#{alternate_on}"), "1\n");
    dir.write("keep", "");
    std::remove(dir.file("args.txt").c_str());
    term.keys("F2");
    ASSERT_TRUE(eventually([&] { return dir.exists("args.txt"); }));
    ASSERT_TRUE(term.waitFor("; STOSW: keeps a word, edited.")) << term.screen();
    EXPECT_TRUE(term.waitFor("▄▄▄ STOSW ▄▄▄"));
    term.keys("Escape");
    expectLeftWith(0);
}

// The SGR parameters of every escape sequence in a pane's attributed text that sets a colour
// (30-38, 40-48, 90-97, 100-107), as "31 ..." in order; empty when none does.
std::string colourParameters(const std::string& attributed) {
    std::string found;
    for (std::size_t at = attributed.find("\x1b["); at != std::string::npos; at = attributed.find("\x1b[", at + 1)) {
        const std::size_t end = attributed.find('m', at);
        if (end == std::string::npos) break;
        std::string params = attributed.substr(at + 2, end - at - 2);
        for (std::size_t p = 0; p <= params.size();) {
            const std::size_t next = std::min(params.find(';', p), params.size());
            const int n = std::atoi(params.substr(p, next - p).c_str());
            if ((n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 97) || (n >= 100 && n <= 107))
                found += std::to_string(n) + " ";
            p = next + 1;
        }
    }
    return found;
}

// NO_COLOR: no colour at all, what colour tells told by reverse video and underline: the mark
// under the cursor and a marked block reverse, the other marks underlined.
TEST_F(VxviewTest, NoColorSendsNoColourAndStillShowsTheHighlights) {
    term.start(dir, {"-kALPHA", "REF.QZ"}, "NO_COLOR=1");
    ASSERT_TRUE(term.waitFor("; ALPHA: see BETA and the third.")) << term.screen();
    term.keys("Tab");
    ASSERT_TRUE(term.waitForAttributed("\x1b[7mBETA")) << term.attributedScreen();
    EXPECT_NE(term.attributedScreen().find("\x1b[4mthe third"), std::string::npos) << term.attributedScreen();
    EXPECT_EQ(colourParameters(term.attributedScreen()), "") << term.attributedScreen();
    term.keys("Home S-Right S-Right");
    ASSERT_TRUE(term.waitForAttributed("\x1b[7m; ")) << term.attributedScreen();
    EXPECT_EQ(colourParameters(term.attributedScreen()), "") << term.attributedScreen();
    term.keys("Escape");
    expectLeftWith(0);

    ViewerTerminal coloured;  // empty, NO_COLOR asks for nothing
    coloured.start(dir, {"-kALPHA", "REF.QZ"}, "NO_COLOR=");
    ASSERT_TRUE(coloured.waitFor("; ALPHA: see BETA and the third.")) << coloured.screen();
    EXPECT_TRUE(coloured.waitForAttributed("\x1b[93mthe third")) << coloured.attributedScreen();
    coloured.keys("Escape");
    ASSERT_TRUE(coloured.waitFor("EXIT:0")) << coloured.screen();
}

// Where the texts are English, the library and source lines and the reports name the files
// as the host spells them; under the system's own texts (C.UTF-8) in DOS form.
TEST_F(VxviewTest, TheFilesAreNamedByTheirHostPathsWhereTheTextsAreEnglish) {
    term.columns = 160;
    term.start(dir, {"-kALPHA", "REF.QZ"}, "LANG=en_US.UTF-8");
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    EXPECT_TRUE(term.waitFor("║" + dir.file("ref.qz") + " ")) << term.screen();
    EXPECT_TRUE(term.waitFor("║" + dir.file("ref.asm") + " ")) << term.screen();
    EXPECT_EQ(term.screen().find(dir.dos("REF.QZ")), std::string::npos) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);

    ViewerTerminal missing;
    missing.columns = 160;
    missing.start(dir, {"-snothere.asm", "-l2", "-c17", "REF.QZ"}, "LANG=en_US.UTF-8");
    ASSERT_TRUE(missing.waitFor("Error: Pattern not found")) << missing.screen();
    EXPECT_TRUE(missing.waitFor("║" + dir.file("nothere.asm") + " ")) << missing.screen();
    missing.keys("Escape");
    ASSERT_TRUE(missing.waitFor("EXIT:250")) << missing.screen();

    ViewerTerminal dos;
    dos.columns = 160;
    dos.start(dir, {"-kALPHA", "REF.QZ"});
    ASSERT_TRUE(dos.waitFor("▄▄▄ ALPHA ▄▄▄")) << dos.screen();
    EXPECT_TRUE(dos.waitFor("║" + dir.dos("ref.qz") + " ")) << dos.screen();
    EXPECT_TRUE(dos.waitFor("║" + dir.dos("ref.asm") + " ")) << dos.screen();
    dos.keys("Escape");
    ASSERT_TRUE(dos.waitFor("EXIT:0")) << dos.screen();
}

TEST_F(VxviewTest, ProjectFromASetupFileKeepsItsHistoryAndExportsAgain) {
    dir.write("demo.ini", "[Setup project]\r\nProject=DEMO.VXP\r\n\r\n"
                          "[RefLibrary]\r\nRefBook=REF.QZ\r\nHistory=1\r\nKeyHead=1\r\nLastKey=ALPHA\r\n\r\n"
                          "[Area setting]\r\nFrameType=1\r\nTitle=Demo title\r\n");
    term.start(dir, {"-@demo.ini"});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    EXPECT_NE(term.line(0).find("┌"), std::string::npos);
    EXPECT_NE(term.line(0).find(" Demo title "), std::string::npos);
    term.keys("Tab Enter");
    ASSERT_TRUE(term.waitFor("▄▄▄ BETA ▄▄▄")) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);
    ASSERT_TRUE(dir.exists("demo.vxp"));

    ViewerTerminal again;
    std::remove(dir.file("after.stty").c_str());
    again.start(dir, {"DEMO.VXP"});
    ASSERT_TRUE(again.waitFor("▄▄▄ BETA ▄▄▄")) << again.screen();
    again.keys("F10");
    ASSERT_TRUE(again.waitFor("История просмотренных справок")) << again.screen();
    EXPECT_TRUE(again.waitFor(" ALPHA"));
    EXPECT_TRUE(again.waitFor(" BETA"));
    again.keys("Escape");
    ASSERT_TRUE(again.waitFor("EXIT:0")) << again.screen();

    // The export needs no window at all.
    ViewerTerminal out;
    out.start(dir, {"-#out.ini", "DEMO.VXP"});
    ASSERT_TRUE(out.waitFor("EXIT:0")) << out.screen();
    EXPECT_EQ(out.screen().find("Demo title"), std::string::npos);
    std::string ini = dir.read("out.ini");
    EXPECT_NE(ini.find("[Setup project]\r\nProject=DEMO.VXP\r\n\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\n"),
              std::string::npos)
        << ini;
    EXPECT_NE(ini.find("FrameType=1\r\nTitle=Demo title\r\n"), std::string::npos) << ini;
}

TEST_F(VxviewTest, AFailedExportIsShownAndEndsWithItsCode) {
    dir.write("p.ini", "[Setup project]\r\nProject=P.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\n");
    term.start(dir, {"-@p.ini"});
    ASSERT_TRUE(term.waitFor(" GAMMA")) << term.screen();  // the index: no home word
    term.keys("Escape");
    ASSERT_TRUE(term.waitFor("EXIT:0"));
    ViewerTerminal out;
    out.start(dir, {"-#no/such/dir/out.ini", "P.VXP"});
    ASSERT_TRUE(out.waitFor("Неверный параметр")) << out.screen();
    out.keys("Escape");
    ASSERT_TRUE(out.waitFor("EXIT:248")) << out.screen();
}

TEST_F(VxviewTest, SigtermEndsTheRunAsEscDoesAndTheProjectIsWritten) {
    dir.write("t.ini", "[Setup project]\r\nProject=T.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\nHistory=1\r\n");
    term.start(dir, {"-@t.ini", "-kGAMMA"});
    ASSERT_TRUE(term.waitFor("; GAMMA: the last one.")) << term.screen();
    int pid = std::atoi(dir.read("vx.pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    expectLeftWith(0);
    std::string project = dir.read("t.vxp");
    EXPECT_NE(project.find(std::string("GAMMA\0", 6)), std::string::npos);
}

TEST_F(VxviewTest, AbsoluteNamesOpenALibraryAndAProject) {
    term.start(dir, {"-kALPHA", dir.file("ref.qz")});
    ASSERT_TRUE(term.waitFor("▄▄▄ ALPHA ▄▄▄")) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);

    dir.write("p.ini", "[Setup project]\r\nProject=P.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\n");
    ASSERT_EQ(runInTerminal(dir, {"-@p.ini"}), 0);
    ViewerTerminal project;
    project.start(dir, {dir.file("p.vxp"), "-kBETA"});  // the scan ends at the project
    ASSERT_TRUE(project.waitFor(" GAMMA")) << project.screen();
    EXPECT_EQ(project.screen().find("▄▄▄ BETA ▄▄▄"), std::string::npos);
    project.keys("Escape");
    ASSERT_EQ(project.exitStatus(), 0) << project.screen();

    // A project still to be made: "C:" before the absolute path.
    ASSERT_EQ(runInTerminal(dir, {"C:" + dir.file("new.vxp")}), 0);
    EXPECT_TRUE(dir.exists("new.vxp"));
}

// A library, its source, a setup file and a project whose full names are 150 and 1,000
// characters long: the library opens, the project is made, and its history comes back.
TEST_F(VxviewTest, LongFullNamesOpenALibraryAndAProjectWithItsHistory) {
    for (const std::size_t length : {150u, 1000u}) {
        SCOPED_TRACE(length);
        // Directories of 60 letters until "C:" + the host path + "\\REF.QZ" is length long.
        std::string deep = "long" + std::to_string(length);
        while (2 + dir.path().string().size() + 1 + deep.size() + 7 < length)
            deep += "/" + std::string(std::min<std::size_t>(60, length - (2 + dir.path().string().size() + 1 + deep.size() + 7) - 1), 'q');
        ASSERT_EQ(2 + dir.path().string().size() + 1 + deep.size() + 7, length);
        std::filesystem::create_directories(dir.path() / deep);
        dir.write(deep + "/ref.asm", dir.read("ref.asm"));
        const std::string command = "cd " + shellQuote(dir.path().string()) + " && " + shellQuote(VXBUILD_PATH) +
                                    " -a " + shellQuote(deep + "/REF.QZ") + " -u " + shellQuote("-s" + deep + "/ref.asm") +
                                    " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        dir.write(deep + "/p.ini", "[Setup project]\r\nProject=" + dir.file(deep + "/P.VXP") +
                                       "\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\nHistory=1\r\nKeyHead=1\r\n");

        ViewerTerminal library;
        library.start(dir, {"-kALPHA", deep + "/REF.QZ"});
        ASSERT_TRUE(library.waitFor("▄▄▄ ALPHA ▄▄▄")) << library.screen();
        library.keys("Escape");
        ASSERT_EQ(library.exitStatus(), 0) << library.screen();

        ViewerTerminal made;
        made.start(dir, {"-@" + deep + "/p.ini", "-kALPHA"});
        ASSERT_TRUE(made.waitFor("▄▄▄ ALPHA ▄▄▄")) << made.screen();
        made.keys("Tab Enter");
        ASSERT_TRUE(made.waitFor("▄▄▄ BETA ▄▄▄")) << made.screen();
        made.keys("Escape");
        ASSERT_EQ(made.exitStatus(), 0) << made.screen();
        ASSERT_TRUE(dir.exists(deep + "/p.vxp"));

        ViewerTerminal again;
        again.start(dir, {deep + "/P.VXP"});
        ASSERT_TRUE(again.waitFor("▄▄▄ BETA ▄▄▄")) << again.screen();
        again.keys("F10");
        ASSERT_TRUE(again.waitFor("История просмотренных справок")) << again.screen();
        EXPECT_TRUE(again.waitFor(" ALPHA"));
        EXPECT_TRUE(again.waitFor(" BETA"));
        again.keys("Escape");
        ASSERT_EQ(again.exitStatus(), 0) << again.screen();
    }
}

TEST_F(VxviewTest, HelpAndVersionOpenNoWindow) {
    term.start(dir, {"--help"});
    ASSERT_EQ(term.exitStatus(), 0) << term.screen();
    EXPECT_NE(term.screen().find("VXVIEW CLIB.VXP     Работа с проектом"), std::string::npos);
    ViewerTerminal version;
    version.start(dir, {"--version", "REF.QZ"});
    ASSERT_EQ(version.exitStatus(), 0) << version.screen();
    EXPECT_NE(version.screen().find("BEFORE-RUN\n" + vxtest::expectedVersionLine("vxview") + "\nEXIT:0"), std::string::npos)
        << version.screen();
}

// With TERM=dumb, or a standard stream that is not the terminal, the viewer says so in one
// line, exits with 1, never touches the terminal's modes or screen, and leaves the project.
TEST_F(VxviewTest, NoWindowWithoutAFitTerminalAndTheProjectStaysAsItIs) {
    dir.write("p.ini", "[Setup project]\r\nProject=P.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\n");
    ASSERT_EQ(runInTerminal(dir, {"-@p.ini"}), 0);
    const std::string project = dir.read("p.vxp");
    const std::string said = "BEFORE-RUN\n" + cp866::toUtf8(noTerminalLine) + "\nEXIT:1";

    term.start(dir, {"-kALPHA", "P.VXP"}, "TERM=dumb", "", true);
    ASSERT_EQ(term.exitStatus(), noTerminalStatus) << term.screen();
    EXPECT_NE(term.screen().find(said), std::string::npos) << term.screen();
    ASSERT_TRUE(eventually([&] { return dir.exists("after.stty"); }));
    EXPECT_EQ(dir.read("before.stty"), dir.read("after.stty"));
    eventually([&] { return dir.read("pane.log").find("EXIT:1") != std::string::npos; });
    const std::string log = dir.read("pane.log");
    ASSERT_NE(log.find("BEFORE-RUN"), std::string::npos) << "the pane's output was not logged";
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << "a sequence reached the terminal";
    EXPECT_EQ(dir.read("p.vxp"), project);

    for (const char* redirection : {"</dev/null", ">out.txt"}) {
        ViewerTerminal other;
        other.start(dir, {"-kALPHA", "P.VXP"}, "", redirection);
        ASSERT_EQ(other.exitStatus(), noTerminalStatus) << redirection << "\n" << other.screen();
        EXPECT_NE(other.screen().find(said), std::string::npos) << other.screen();
        EXPECT_EQ(other.query("#{alternate_on}"), "0\n");
        EXPECT_EQ(dir.read("p.vxp"), project) << redirection;
    }
}

// A source written in UTF-8: shown in its CP866 forms, its keyword listed in the index, found
// by letters typed in the terminal and by a byte column of its line.
TEST_F(VxviewTest, AUtf8SourceIsShownAndItsKeywordFoundByTypedLettersAndByteColumn) {
    dir.write("u.c", "// <!-- ~копия~\n// Копирует “как есть” — без изменений…\n// <!-- #копия#\n");
    ASSERT_EQ(buildLibrary(dir, "U.QZ", "u.c"), 0);
    term.start(dir, {"-kzz", "U.QZ"});
    ASSERT_TRUE(term.waitFor(" копия")) << term.screen();
    term.literal("коп");
    ASSERT_TRUE(term.waitFor("[коп")) << term.screen();
    term.keys("Enter");
    ASSERT_TRUE(term.waitFor("// Копирует \"как есть\" - без изменений...")) << term.screen();
    EXPECT_TRUE(term.waitFor("▄▄▄ копия ▄▄▄"));
    term.keys("Escape");
    expectLeftWith(0);

    ViewerTerminal again;
    std::remove(dir.file("after.stty").c_str());
    again.start(dir, {"-su.c", "-l1", "-c12", "U.QZ"});  // byte 12: the second byte of к
    ASSERT_TRUE(again.waitFor("// Копирует \"как есть\" - без изменений...")) << again.screen();
    again.keys("Escape");
    ASSERT_TRUE(again.waitFor("EXIT:0")) << again.screen();
}

// Where the locale is a language's UTF-8 one, a UTF-8 source's line shows its own characters
// (a wide one as the substitute, a combining mark gone as in its CP866 form) in the view and
// in the raw view, a copied block goes to the terminal's clipboard as the source has it, and
// CP866 text (the banner) shows as ever. Under C.UTF-8 the line shows its CP866 form.
TEST_F(VxviewTest, AUtf8SourceShowsItsOwnCharactersWhereTheLocaleIsALanguagesUtf8One) {
    dir.write("u.c", "// <!-- ~init~\n// Initialise — «café» déjà prêt: é ß ł € ✓ 漢 e\u0301.\n// <!-- #init#\n");
    ASSERT_EQ(buildLibrary(dir, "U.QZ", "u.c"), 0);
    term.start(dir, {"-kinit", "U.QZ"}, "LANG=en_US.UTF-8");
    ASSERT_TRUE(term.waitFor("// Initialise — «café» déjà prêt: é ß ł € ✓ ? e.")) << term.screen();
    EXPECT_TRUE(term.waitFor("▄▄▄ init ▄▄▄")) << term.screen();
    term.setClipboard();
    term.keys("F4");
    ASSERT_TRUE(term.waitFor("// <!-- ~init~")) << term.screen();
    ASSERT_TRUE(term.waitFor("// Initialise — «café» déjà prêt")) << term.screen();
    // Line 2 from «: six characters marked, copied.
    term.keys("Down Home");
    for (int i = 0; i < 16; ++i) term.keys("Right");
    for (int i = 0; i < 6; ++i) term.keys("S-Right");
    ASSERT_TRUE(term.waitForAttributed("\x1b[30m\x1b[47m«café»")) << term.attributedScreen();
    term.keys("C-c");
    EXPECT_TRUE(eventually([&] { return term.buffer() == "«café»"; })) << term.buffer();
    // Pasted, the block shows the characters it was copied with.
    term.keys("End");
    term.literal(" ");
    term.keys("C-v");
    ASSERT_TRUE(term.waitFor("✓ ? e. «café»")) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);

    ViewerTerminal plain;
    plain.start(dir, {"-kinit", "U.QZ"});
    ASSERT_TRUE(plain.waitFor("// Initialise - \"caf?\" d?j? pr?t: ? ? ? ? ? ? e.")) << plain.screen();
    plain.keys("Escape");
    ASSERT_TRUE(plain.waitFor("EXIT:0")) << plain.screen();
}

// A CP866 source whose keyword and a line of its text are valid UTF-8 by chance: the viewer
// takes the word at its line and column, and shows the text, as CP866.
TEST_F(VxviewTest, ACp866SourceWhoseWordsAreValidUtf8IsReadAsCp866) {
    dir.write("tree.asm", cp866::fromUtf8("; <!-- ~Ёлка~\r\n; чай чем\r\n; текст\r\n; <!-- #Ёлка#\r\n"));
    ASSERT_EQ(buildLibrary(dir, "T.QZ", "tree.asm"), 0);
    term.start(dir, {"-stree.asm", "-l1", "-c10", "T.QZ"});  // column 10: the л of Ёлка
    ASSERT_TRUE(term.waitFor("▄▄▄ Ёлка ▄▄▄")) << term.screen();
    EXPECT_TRUE(term.waitFor("; чай чем")) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);
}

TEST_F(VxviewTest, NothingToDoPrintsTheUsageAndExits248) {
    TempDir empty;
    term.start(empty, {});
    ASSERT_TRUE(term.waitFor("EXIT:248")) << term.screen();
    EXPECT_NE(term.screen().find("Vexor"), std::string::npos);
    EXPECT_NE(term.screen().find("VXVIEW CLIB.VXP     Работа с проектом"), std::string::npos);
}

// Runs vxview without a terminal (in a session of its own, standard input from /dev/null):
// what it does before it needs its window is done, the window is not shown. Returns the exit
// status; standard output and error go to out.txt.
int runHeadless(const TempDir& dir, const std::string& args, const std::string& environment = "") {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && " + environment + "setsid -w " +
                          shellQuote(VXVIEW_PATH) + " " + args + " </dev/null >out.txt 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class VxviewRunTest : public ::testing::Test {
protected:
    void SetUp() override { makeE2eLibrary(dir); }
    TempDir dir;
};

// The libraries are written back after the window is gone: a failure there is still
// reported, on the restored terminal, by a sink that outlives them, and the I/O status is the
// run's rather than the missing terminal's.
TEST_F(VxviewRunTest, ALibraryThatCannotBeWrittenBackAtExitIsReported) {
    const std::string before = growSource(dir);
    ASSERT_LT(before.size(), 512u);
    // The lookup rescans before the window would be shown.
    EXPECT_EQ(runHeadless(dir, "-kALPHA REF.QZ", fullDisk), ioStatus);
    const std::string out = dir.read("out.txt");
    EXPECT_NE(out.find(cp866::fromUtf8("Ошибка: Ввода/вывода")), std::string::npos) << out;
    EXPECT_NE(out.find("REF.QZ"), std::string::npos) << out;
}

TEST_F(VxviewRunTest, ExportHasABufferOfItsOwnBesideTheSourceName) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    dir.write("p.ini", "[Setup project]\r\nProject=P.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\n");
    ASSERT_EQ(runInTerminal(dir, {"-@p.ini"}), 0);
    std::string source = dir.read("ref.asm");
    ASSERT_EQ(runHeadless(dir, "-#x.ini -sref.asm P.VXP"), 0);
    EXPECT_EQ(dir.read("ref.asm"), source);
    EXPECT_NE(dir.read("x.ini").find("RefBook=REF.QZ\r\n"), std::string::npos);
}

TEST_F(VxviewRunTest, ASetupFileWithoutProjectNameGivesItsOwnNameWithVxp) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::create_directories(dir.path() / "sub");
    dir.write("sub/lib.ini", "[RefLibrary]\r\nRefBook=" + dir.file("ref.qz") + "\r\n");
    ASSERT_EQ(runInTerminal(dir, {"-@sub/lib.ini"}), 0);
    EXPECT_TRUE(dir.exists("sub/lib.vxp"));
    EXPECT_FALSE(dir.exists("lib.vxp"));
}

TEST_F(VxviewRunTest, ASetupFileFoundOnlyAlongPathMakesNoProjectThere) {
    std::filesystem::create_directories(dir.path() / "bin");
    dir.write("bin/lib.ini", "; a setup file of another directory\r\n");
    ASSERT_EQ(runHeadless(dir, "-@lib.ini", "PATH=" + dir.file("bin") + ":$PATH "), 250);
    EXPECT_FALSE(dir.exists("bin/lib.vxp"));
    EXPECT_FALSE(dir.exists("lib.vxp"));
}

TEST_F(VxviewRunTest, AProjectInASubdirectoryIsOpenedThere) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::create_directories(dir.path() / "sub");
    // A new, empty project named on the command line: an empty window, then written.
    ASSERT_EQ(runInTerminal(dir, {"sub/NEW.VXP"}), 0);
    std::string bytes = dir.read("sub/new.vxp");
    EXPECT_EQ(bytes.substr(0, 4), "VX" + le16(0xFF70));
    EXPECT_GT(bytes.size(), 8u);
    EXPECT_FALSE(dir.exists("new.vxp"));
    // The only project of a directory is found without arguments.
    std::filesystem::rename(dir.path() / "sub" / "new.vxp", dir.path() / "only.vxp");
    ASSERT_EQ(runHeadless(dir, ""), 248);  // it holds no library: the usage text
    EXPECT_NE(dir.read("out.txt").find("Vexor"), std::string::npos);
}

// Names have no length limit: each is taken whole, and the run goes on to its window.
TEST_F(VxviewRunTest, NamesLongerThan79CharactersAreTakenWhole) {
    const std::string longName(90, 'n');
    dir.write(longName + ".qz", dir.read("ref.qz"));
    dir.write(longName + ".asm", dir.read("ref.asm"));
    EXPECT_EQ(runHeadless(dir, longName + ".qz"), noTerminalStatus);
    EXPECT_EQ(runHeadless(dir, longName + ".VXP"), noTerminalStatus);
    EXPECT_EQ(runHeadless(dir, "-s" + longName + ".asm -l1 -c1 REF.QZ"), noTerminalStatus);
    EXPECT_FALSE(dir.exists(longName + ".vxp"));  // not opened without its window
}

TEST_F(VxviewRunTest, ALongNamedProjectFoundAloneIsOpenedAndOneOfTwoIsNotLookedAt) {
    const std::string longName(90, 'n');
    dir.write(longName + ".vxp", "");
    EXPECT_EQ(runHeadless(dir, ""), 251);  // opened, and an empty file is no project
    dir.write("short.vxp", "");
    EXPECT_EQ(runHeadless(dir, ""), 248);  // not exactly one project: the usage text
    EXPECT_NE(dir.read("out.txt").find("Vexor\r\nvxview "), std::string::npos);
}

TEST_F(VxviewRunTest, UsageOnRequestExitsZeroAndOtherwise248) {
    EXPECT_EQ(runHeadless(dir, "-?"), 0);
    EXPECT_NE(dir.read("out.txt").find("Vexor\r\nvxview "), std::string::npos);
    EXPECT_EQ(runHeadless(dir, "-h REF.QZ"), 0);
    EXPECT_EQ(runHeadless(dir, "-kALPHA"), 248);  // no library and no project
    EXPECT_EQ(runHeadless(dir, "-k"), 248);       // a value is missing: stop with the error
    EXPECT_EQ(runHeadless(dir, "REF.QZ"), noTerminalStatus);  // all read: the window is next
}

TEST_F(VxviewRunTest, TheUsageTextIsWrittenByteForByte) {
    ASSERT_EQ(runHeadless(dir, "/H"), 0);
    const char* const lines[] = {
        "Vexor",
        "vxview [-команда] [VXLib|-!List] | [[-#|-@SetUp] file.VXP]"_866,
        "где команда:"_866,
        "-sSrcFile имя источника                -k[\"]Word[\"] поиск справки на Word"_866,
        "-lnn номер строки в SrcFile            -cnn номер колонки в SrcFile"_866,
        "-b слово из Clipboard Windows"_866,
        "",
        " VXLib - имя файла справочника         -!List файл список справочников"_866,
        "-@SetUp файл инициализации в проект    -#SetUp проект в файл инициализации"_866,
        " file.VXP файл проект (настройки)"_866,
        "",
        " Полную информацию о 'Vexor' читайте в файлах *.TXT"_866,
        "дистрибутива."_866,
        "",
        "Примеры:"_866,
        "VXVIEW -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Помощь по слову под курсором"_866,
        "VXVIEW -@CLIB.INI   Создание/обновление проекта справочника"_866,
        "VXVIEW CLIB.VXP     Работа с проектом"_866,
        "VXVIEW -#CLIB.INI CLIB.VXP  Вывести проект в файл инициализации"_866,
    };
    std::string expected;
    for (const char* line : lines) expected += std::string(line) + "\r\n";
    EXPECT_EQ(dir.read("out.txt"), expected);
}

TEST_F(VxviewRunTest, TheUsageTextAndTheNoTerminalLineAreEnglishWhereTheLocaleAsks) {
    const char* const lines[] = {
        "Vexor",
        "vxview [-command] [VXLib|-!List] | [[-#|-@SetUp] file.VXP]",
        "where command:",
        "-sSrcFile source name                  -k[\"]Word[\"] look up help on Word",
        "-lnn line number in SrcFile            -cnn column number in SrcFile",
        "-b word from the Windows Clipboard",
        "",
        " VXLib - library file name             -!List list file of libraries",
        "-@SetUp setup file into the project    -#SetUp project into a setup file",
        " file.VXP project file (settings)",
        "",
        " For full information on 'Vexor' read the *.TXT files",
        "of the distribution.",
        "",
        "Examples:",
        "VXVIEW -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Help on the word under the cursor",
        "VXVIEW -@CLIB.INI   Create/update the project of a library",
        "VXVIEW CLIB.VXP     Work with the project",
        "VXVIEW -#CLIB.INI CLIB.VXP  Write the project to a setup file",
    };
    std::string expected;
    for (const char* line : lines) expected += std::string(line) + "\r\n";
    for (const char* environment : {"LANG=en_US.UTF-8 ", "LANGUAGE=fr LC_ALL=C "}) {
        ASSERT_EQ(runHeadless(dir, "-?", environment), 0) << environment;
        EXPECT_EQ(dir.read("out.txt"), expected) << environment;
    }
    // Unset or C: the system's own text, as the test above has it.
    ASSERT_EQ(runHeadless(dir, "-?", "unset LANG; "), 0);
    const std::string own = dir.read("out.txt");
    EXPECT_NE(own.find("VXVIEW CLIB.VXP     Работа с проектом\r\n"_866), std::string::npos);
    ASSERT_EQ(runHeadless(dir, "-?", "LC_ALL=C.UTF-8 "), 0);
    EXPECT_EQ(dir.read("out.txt"), own);

    EXPECT_EQ(runHeadless(dir, "REF.QZ", "LANG=en_US.UTF-8 "), noTerminalStatus);
    EXPECT_EQ(dir.read("out.txt"),
              "No terminal for the window: input or output is not a terminal, TERM is unset or dumb\r\n");
}

TEST_F(VxviewRunTest, OptionLettersAndTheirValues) {
    struct Row {
        const char* args;
        int status;
    } rows[] = {
        // noTerminalStatus: everything was read, and the window is next.
        {"/kALPHA REF.QZ", noTerminalStatus},  // either sign, either case
        {"-b REF.QZ", 248},     // -b takes the library name as its value: nothing to show
        {"-bx REF.QZ", noTerminalStatus},
        {"-x REF.QZ", 250},     // an unknown letter alone is the name X
        {"-yREF.QZ", 250},      // ... and with text, the name YREF.QZ
        {"REF.QZ -x", 248},     // alone and last, its value is missing
        {"REF.QZ -", 248},      // an empty option
        {"REF.QZ -l", 248},
    };
    for (const Row& row : rows) EXPECT_EQ(runHeadless(dir, row.args), row.status) << row.args;
}

TEST_F(VxviewRunTest, VxcharsetUtf8MakesItsOutputUtf8WithLf) {
    TempDir empty;
    ASSERT_EQ(runHeadless(empty, "", "VXCHARSET=UTF-8 "), 248);
    std::string out = empty.read("out.txt");
    EXPECT_NE(out.find("VXVIEW CLIB.VXP     Работа с проектом\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos);
    ASSERT_EQ(runHeadless(empty, ""), 248);
    out = empty.read("out.txt");
    EXPECT_NE(out.find(cp866::fromUtf8("VXVIEW CLIB.VXP     Работа с проектом") + "\r\n"), std::string::npos);
}

TEST_F(VxviewRunTest, TheLastSetupFileIsTheOneImported) {
    dir.write("a.ini", "[Setup project]\r\nProject=A.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\n");
    dir.write("empty.ini", "; no section\r\n");
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    // The second file holds nothing: its own name gives the project, and nothing is imported.
    ASSERT_EQ(runInTerminal(dir, {"-@a.ini", "-@empty.ini"}), 0);
    EXPECT_FALSE(dir.exists("a.vxp"));
    ASSERT_TRUE(dir.exists("empty.vxp"));
    EXPECT_EQ(dir.read("empty.vxp").find("REF.QZ"), std::string::npos);
}

// An argument that begins with "/" and names an existing file or directory, spelled as the
// host spells it, is a name; every other "/" argument is an option, and so is every "-" one.
TEST_F(VxviewRunTest, ASlashArgumentThatNamesAnExistingPathIsAName) {
    dir.write("libs.lst", dir.file("ref.qz") + "\r\n");
    auto at = [&](const std::string& leaf) { return shellQuote(dir.file(leaf)); };
    const std::string usage = "Vexor\r\nvxview ";
    struct Row {
        std::string args;
        int status;  // noTerminalStatus: all was read and the window was next
    } rows[] = {
        {"-kALPHA " + at("ref.qz"), noTerminalStatus},      // a library
        {"-kALPHA " + at("REF.QZ"), 250},  // not the host's spelling: "/T..." is an option
        {"-kALPHA " + at("none.qz"), 250},                  // ... as is a name that is not there
        {shellQuote(dir.path().string()), 250},               // a directory is a name, no library
        {"-!" + at("libs.lst") + " -kALPHA", noTerminalStatus},  // values of options, as always
        {"-! " + at("libs.lst") + " -kALPHA", noTerminalStatus},
        {"/s" + at("ref.asm") + " -l2 -c17 REF.QZ", noTerminalStatus},
        {"-s " + at("ref.asm") + " -l2 -c17 " + at("ref.qz"), noTerminalStatus},
        {"/kALPHA REF.QZ", noTerminalStatus},
        {"/k " + at("ref.qz") + " REF.QZ", noTerminalStatus},  // the word taken as it is
        {"/h", 0},
        {"/? REF.QZ", 0},
        {"REF.QZ /", 248},                                  // the empty option, root or not
    };
    for (const Row& row : rows) {
        EXPECT_EQ(runHeadless(dir, row.args), row.status) << row.args;
        const std::string out = dir.read("out.txt");
        if (row.status == 0)
            EXPECT_EQ(out.rfind(usage, 0), 0u) << row.args << "\n" << out;
        else
            EXPECT_EQ(out, noTerminalLine + "\r\n") << row.args;
    }
}

TEST_F(VxviewRunTest, HelpIsTheUsageTextAndVersionOneLine) {
    ASSERT_EQ(runHeadless(dir, "-?"), 0);
    const std::string usage = dir.read("out.txt");
    ASSERT_EQ(runHeadless(dir, "--help"), 0);
    EXPECT_EQ(dir.read("out.txt"), usage);
    ASSERT_EQ(runHeadless(dir, "REF.QZ --help -kALPHA"), 0);
    EXPECT_EQ(dir.read("out.txt"), usage);

    const std::string line = vxtest::expectedVersionLine("vxview");
    for (const char* args : {"--version", "REF.QZ --version -kALPHA"}) {
        ASSERT_EQ(runHeadless(dir, args), 0) << args;
        EXPECT_EQ(dir.read("out.txt"), line + "\r\n") << args;
    }
    // Other words after "--" are what they always were: an unknown letter "-" and a name.
    EXPECT_EQ(runHeadless(dir, "--helpme REF.QZ"), 250);
}

// Without a terminal, a run that would show its window shows nothing, says so, and leaves
// the project as it was; what needs no window is done as before.
TEST_F(VxviewRunTest, WithoutATerminalTheProjectStaysAsItIs) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    dir.write("p.ini", "[Setup project]\r\nProject=P.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\nHistory=1\r\n");
    dir.write("n.ini", "[Setup project]\r\nProject=N.VXP\r\n[RefLibrary]\r\nRefBook=REF.QZ\r\n");
    ASSERT_EQ(runInTerminal(dir, {"-@p.ini", "-kBETA"}), 0);
    const std::string project = dir.read("p.vxp");
    struct Row {
        const char* args;
        int status;
    } rows[] = {
        {"-kALPHA P.VXP", noTerminalStatus},
        {"", noTerminalStatus},          // the only project of the directory
        {"-@p.ini -kGAMMA", noTerminalStatus},
        {"NEW.VXP", noTerminalStatus},   // not made
        {"-@n.ini", noTerminalStatus},   // not made either
        {"-snothere.asm P.VXP", 250},    // a stop keeps its code; its report was for the window
    };
    for (const Row& row : rows) {
        EXPECT_EQ(runHeadless(dir, row.args), row.status) << row.args;
        EXPECT_EQ(dir.read("out.txt"), noTerminalLine + "\r\n") << row.args;
        EXPECT_EQ(dir.read("p.vxp"), project) << row.args;
    }
    EXPECT_FALSE(dir.exists("new.vxp"));
    EXPECT_FALSE(dir.exists("n.vxp"));
    // The export needs no window.
    ASSERT_EQ(runHeadless(dir, "-#out.ini P.VXP"), 0);
    EXPECT_NE(dir.read("out.ini").find("RefBook=REF.QZ\r\n"), std::string::npos);
}

// Side by side with vxbuild: the viewer changed the library only in memory (its source was
// edited, so the lookup rescanned it); a builder run updates the library meanwhile.
class VxviewBesideTest : public VxviewTest {
protected:
    void SetUp() override {
        VxviewTest::SetUp();
        if (IsSkipped()) return;
        dir.write("ref.asm", dir.read("ref.asm") + "; <!-- ~DELTA~\r\n; DELTA: added later.\r\n; <!-- #DELTA#\r\n");
        term.start(dir, {"-kALPHA", "REF.QZ"});
        ASSERT_TRUE(term.waitFor("; ALPHA: see BETA and the third.")) << term.screen();
    }
    std::string changedLine() {
        return "C:" + std::string(1, '\\') + dosTail() + " изменён другой программой; изменения не записаны";
    }
    // The library's DOS name after "C:\".
    std::string dosTail() {
        std::string d;
        for (char c : dir.path().string().substr(1) + "/REF.QZ") d += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return d;
    }
};

TEST_F(VxviewBesideTest, AnUpdateMadeWhileTheViewerIsOpenStaysAfterItExits) {
    dir.write("new.asm", "; <!-- ~NEWKW~\r\n; NEWKW: from the builder.\r\n; <!-- #NEWKW#\r\n");
    const std::string build = "cd " + shellQuote(dir.path().string()) + " && " + shellQuote(VXBUILD_PATH);
    ASSERT_EQ(std::system((build + " -u -snew.asm REF.QZ >/dev/null 2>&1").c_str()), 0);
    term.keys("Escape");
    expectLeftWith(0);
    EXPECT_TRUE(term.waitFor(changedLine())) << term.screen();
    const std::string found = vxtest::commandOutput(build + " -kNEWKW REF.QZ");
    EXPECT_NE(found.find("; NEWKW: from the builder."), std::string::npos) << found;
}

TEST_F(VxviewBesideTest, ALibraryReplacedUnderTheViewerIsLeftUntouched) {
    dir.write("notes", "the user's own notes\n");
    std::filesystem::rename(dir.path() / "notes", dir.path() / "ref.qz");
    term.keys("Escape");
    expectLeftWith(0);
    EXPECT_TRUE(term.waitFor(changedLine())) << term.screen();
    EXPECT_EQ(dir.read("ref.qz"), "the user's own notes\n");
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class VxviewSignalTest : public VxviewTest {
protected:
    // vxview on ALPHA, by default as a job of a shell with job control. Back once its key loop
    // has taken a key: the first screen, drawn before the whole load, alone tells nothing.
    void startViewer(bool job = true, bool logged = false) {
        term.job = job;
        term.start(dir, {"-kALPHA", "REF.QZ"}, "", "", logged);
        ASSERT_TRUE(term.waitFor("; ALPHA: see BETA and the third.")) << term.screen();
        term.keys("Tab");
        ASSERT_TRUE(term.waitForAttributed("\x1b[93m\x1b[45mBETA")) << term.attributedScreen();
        pid = std::atoi(dir.read("vx.pid").c_str());
        ASSERT_GT(pid, 0);
    }
    std::string paneTty() {
        std::string tty = term.query("#{pane_tty}");
        if (!tty.empty() && tty.back() == '\n') tty.pop_back();
        return tty;
    }
    // The modes of the pane's terminal now, as stty -g gives them.
    std::string paneModes() { return vxtest::commandOutput("stty -g < " + shellQuote(paneTty())); }
    // How many times the pane was taken over so far, by its log.
    std::size_t takeOvers() { return occurrences(dir.read("pane.log"), "\x1b[?1049h"); }
    // Back after the stop, repainted, and the keys work as before (the cursor is on BETA).
    void expectTheWindowBack() {
        ASSERT_TRUE(term.waitFor("; ALPHA: see BETA and the third.")) << term.screen();
        EXPECT_EQ(term.query("#{alternate_on}"), "1\n");
        EXPECT_NE(paneModes(), dir.read("before.stty"));  // its own modes again
        term.keys("Enter");
        ASSERT_TRUE(term.waitFor("▄▄▄ BETA ▄▄▄")) << term.screen();
        term.keys("Escape");
        expectLeftWith(0);
    }
    int pid = 0;
};

TEST_F(VxviewSignalTest, AStopGivesTheTerminalBackAndAContinueTakesItAgainAndRepaints) {
    ASSERT_NO_FATAL_FAILURE(startViewer());
    ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(term.waitFor("STOPPED")) << term.screen();
    EXPECT_EQ(term.query("#{alternate_on} #{cursor_flag}"), "0 1\n");
    EXPECT_EQ(paneModes(), dir.read("before.stty"));
    EXPECT_EQ(term.screen().find("see BETA and the third"), std::string::npos) << term.screen();
    term.continueJob(dir);
    expectTheWindowBack();
}

// Where no shell could continue it (no job control, as in this pane's plain script) the
// system drops a stop: the terminal given back is taken again at once.
TEST_F(VxviewSignalTest, AStopThatTheSystemDropsLeavesTheWindowAsItWas) {
    ASSERT_NO_FATAL_FAILURE(startViewer(false, true));
    ASSERT_EQ(takeOvers(), 1u);
    ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(eventually([&] { return takeOvers() == 2; })) << term.screen();
    expectTheWindowBack();
}

// A stop while the viewer waits to write: the tmux server stopped takes nothing, and a write
// of more than any buffer holds is ahead of the viewer's.
struct StopInAWrite {
    const char* moment;
    bool stoppedBefore;  // the viewer is stopped first, and its take-over after fg waits
};

// Whether a thread waits for the terminal: in a write, or in a change of its modes (which
// waits for the writes before it). The system call's number comes first: "1 0x3 ...".
bool waitsForTheTerminal(const std::string& task) {
    const std::string call = vxtest::readFile(task + "/syscall");
    const std::string number = call.substr(0, call.find(' '));
    return number == std::to_string(SYS_write) || number == std::to_string(SYS_ioctl);
}

// The tmux server stopped, and a write to its pane's terminal that waits for it.
class SlowTerminal {
public:
    SlowTerminal(int server, const std::string& tty) : server_(server) {
        ::kill(server_, SIGSTOP);
        writer_ = std::thread([this, tty] {
            writerId_ = ::gettid();
            const int fd = ::open(tty.c_str(), O_WRONLY | O_NOCTTY);
            if (fd < 0) return;
            const std::string carriageReturns(1 << 20, '\r');  // they show nothing
            [[maybe_unused]] ssize_t n = ::write(fd, carriageReturns.data(), carriageReturns.size());
            ::close(fd);
        });
    }
    ~SlowTerminal() {
        ::kill(server_, SIGCONT);
        writer_.join();
    }
    // True once the write waits.
    bool full() {
        return eventually([&] { return writerId_ > 0 && waitsForTheTerminal("/proc/self/task/" + std::to_string(writerId_)); });
    }

private:
    int server_;
    std::atomic<int> writerId_{0};
    std::thread writer_;
};

void PrintTo(const StopInAWrite& stop, std::ostream* out) { *out << stop.moment; }

class VxviewStopInAWriteTest : public VxviewSignalTest, public ::testing::WithParamInterface<StopInAWrite> {};

TEST_P(VxviewStopInAWriteTest, GivesTheTerminalBackAfterTheWriteAndNothingMoreOfTheViewerReachesTheShell) {
    ASSERT_NO_FATAL_FAILURE(startViewer(true, true));
    const std::string viewerTask = "/proc/" + std::to_string(pid);
    if (vxtest::readFile(viewerTask + "/syscall").empty()) GTEST_SKIP() << "the system does not show what a process waits in";
    if (GetParam().stoppedBefore) {
        ASSERT_EQ(::kill(pid, SIGTSTP), 0);
        ASSERT_TRUE(term.waitFor("STOPPED")) << term.screen();
    }
    const std::size_t stops = occurrences(term.screen(), "STOPPED") + 1;
    const std::string tty = paneTty();
    const int server = std::atoi(term.query("#{pid}").c_str());
    ASSERT_GT(server, 0);
    {
        SlowTerminal slow(server, tty);
        ASSERT_TRUE(slow.full());
        if (GetParam().stoppedBefore)
            term.continueJob(dir);
        else
            ASSERT_EQ(::kill(pid, SIGWINCH), 0);  // told of a new size, the viewer repaints all
        ASSERT_TRUE(eventually([&] { return waitsForTheTerminal(viewerTask); }));
        ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    }
    ASSERT_TRUE(eventually([&] { return occurrences(term.screen(), "STOPPED") == stops; })) << term.screen();
    EXPECT_EQ(term.query("#{alternate_on} #{cursor_flag}"), "0 1\n");
    EXPECT_EQ(paneModes(), dir.read("before.stty"));
    term.continueJob(dir);
    // From the restore before the last STOPPED to the take-over after fg only the shell wrote.
    std::string log;
    std::size_t stopped = std::string::npos, again = std::string::npos;
    ASSERT_TRUE(eventually([&] {
        log = dir.read("pane.log");
        stopped = log.rfind("STOPPED");
        again = stopped == std::string::npos ? stopped : log.find("\x1b[?1049h", stopped);
        return again != std::string::npos;
    })) << term.screen();
    const std::size_t restored = log.rfind("\x1b[?1049l", stopped);
    ASSERT_NE(restored, std::string::npos);
    const std::string between = log.substr(restored + 8, again - restored - 8);
    EXPECT_EQ(between.find('\x1b'), std::string::npos) << between;
    expectTheWindowBack();
}

INSTANTIATE_TEST_SUITE_P(Moments, VxviewStopInAWriteTest,
                         ::testing::Values(StopInAWrite{"AScreenUpdate", false}, StopInAWrite{"TheTakeOverAfterFg", true}),
                         [](const auto& info) { return std::string(info.param.moment); });

TEST_F(VxviewSignalTest, SigquitEndsTheRunAsSigtermDoes) {
    ASSERT_NO_FATAL_FAILURE(startViewer());
    ASSERT_EQ(::kill(pid, SIGQUIT), 0);
    expectLeftWith(0);
}

TEST_F(VxviewSignalTest, AnyOtherFatalSignalPutsTheTerminalBackBeforeItEnds) {
    ASSERT_NO_FATAL_FAILURE(startViewer());
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);
    expectLeftWith(128 + SIGUSR1);
}

}  // namespace

// vxview on the index and on a word: the first screen, drawn from the entries it shows
// before the rest of the index is read (that choice is held against the whole load in the
// engine's tests), is the start of the index the whole load gives, texts equal but for case
// included, and the whole index is there for the first key.
TEST_F(VxviewTest, TheFirstScreenComesFromItsOwnEntriesAndIsTheWholeIndexsStart) {
    std::string first = "; <!-- ~alpha~\r\n; a\r\n; <!-- #alpha#\r\n";
    for (int i = 1; i <= 30; ++i) {
        const std::string w = "w" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        first += "; <!-- ~" + w + "~\r\n; " + w + " text.\r\n; <!-- #" + w + "#\r\n";
    }
    first += "; <!-- ~Alpha~\r\n; a\r\n; <!-- #Alpha#\r\n";
    dir.write("a.asm", "; <!-- ~ALPHA~\r\n; a\r\n; <!-- #ALPHA#\r\n");
    dir.write("b.asm", first);
    const std::string cd = "cd " + shellQuote(dir.path().string()) + " && " + shellQuote(VXBUILD_PATH);
    ASSERT_EQ(std::system((cd + " -a LIBX.QZ -u -sa.asm -sb.asm >/dev/null 2>&1").c_str()), 0);
    // The index as the whole load gives it: vxbuild's, after its "not found" line.
    ASSERT_NE(std::system((cd + " LIBX.QZ -knosuch > index.txt 2>&1").c_str()), -1);
    std::vector<std::string> index;
    {
        const std::string text = dir.read("index.txt");
        std::size_t at = text.find("\r\n\r\n");
        ASSERT_NE(at, std::string::npos) << text;
        for (at += 4; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            index.push_back(cp866::toUtf8(text.substr(at, end - at)));
            at = end == std::string::npos ? text.size() : end + 2;
        }
    }
    ASSERT_GT(index.size(), 30u);
    EXPECT_EQ(index[0], "A");
    const auto innerRows = [&] {
        std::vector<std::string> rows;
        for (int r = 1; r <= 23; ++r) {
            std::string row = term.line(r);
            const std::string frame = "║";
            if (row.rfind(frame, 0) == 0) row.erase(0, frame.size());
            if (row.size() >= frame.size() && row.compare(row.size() - frame.size(), frame.size(), frame) == 0)
                row.erase(row.size() - frame.size());
            row.erase(row.find_last_not_of(' ') + 1);
            row.erase(0, row.find_first_not_of(' ') == std::string::npos ? row.size() : row.find_first_not_of(' '));
            rows.push_back(row);
        }
        return rows;
    };
    const std::vector<std::string> head(index.begin(), index.begin() + 23);
    term.start(dir, {"LIBX.QZ"});
    ASSERT_TRUE(term.waitFor(" " + head.back())) << term.screen();
    EXPECT_EQ(innerRows(), head) << term.screen();
    // Beyond the first screen: the whole index is there.
    term.keys("C-PageDown");
    ASSERT_TRUE(term.waitFor(" " + index.back())) << term.screen();
    term.keys("C-PageUp");
    ASSERT_TRUE(term.waitFor(" " + head.back())) << term.screen();
    EXPECT_EQ(innerRows(), head) << term.screen();
    term.keys("Escape");
    expectLeftWith(0);

    // A word asked for is shown from its entry alone; the index behind it is whole.
    ViewerTerminal word;
    word.start(dir, {"-kw07", "LIBX.QZ"});
    ASSERT_TRUE(word.waitFor("▄▄▄ w07 ▄▄▄")) << word.screen();
    EXPECT_TRUE(word.waitFor("; w07 text."));
    word.keys("S-F1");
    ASSERT_TRUE(word.waitFor(" " + head.back())) << word.screen();
    word.keys("C-PageDown");
    ASSERT_TRUE(word.waitFor(" " + index.back())) << word.screen();
    word.keys("Escape");
    EXPECT_EQ(word.exitStatus(), 0);
}
