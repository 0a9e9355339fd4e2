// The README's editor snippets, taken from the README itself and run in the editors: the
// word under the cursor on a line with UTF-8 text before it is the one the programs look up,
// in Emacs the viewer's terminal buffer shows the viewer whole and lets Esc end it, and eglot
// reaches the language server.
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "builder/vxbuild_support.h"
#include "install/process_support.h"
#include "support/readme.h"
#include "support/shell.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using vxtest::readmeBlocks;
using vxtest::shellQuote;

namespace {

bool have(const std::string& program) {
    return runShell("command -v " + program + " >/dev/null 2>&1").status == 0;
}

const char* const strcpyText = "strcpy: copies a string.";
const char* const memcpyText = "memcpy: copies n bytes.";

// Rows first .. first + count - 1 of a screen.
std::string rows(const std::string& screen, int first, int count) {
    std::istringstream in(screen);
    std::string line, kept;
    for (int row = 0; std::getline(in, line) && row < first + count; ++row)
        if (row >= first) kept += line + "\n";
    return kept;
}

// A home with the library ~/ref/c.qz of two descriptions (strcpy's refers to memcpy) and a
// source line whose word "strcpy" starts at byte 15 but at character 12 (each of the three "é"
// is two bytes): a character count would point into "memcpy".
class EditorSnippets : public ::testing::Test {
protected:
    void SetUp() override {
        home.write("ref/lib.c",
                   "/* <!-- ~memcpy~\r\n   memcpy: copies n bytes.\r\n   <!-- #memcpy# */\r\n"
                   "/* <!-- ~strcpy~\r\n   strcpy: copies a string.\r\n   See @memcpy@.\r\n   <!-- #strcpy# */\r\n");
        ASSERT_EQ(runShell("cd " + shellQuote((home.path() / "ref").string()) + " && " +
                           shellQuote(VXBUILD_PATH) + " -a C.QZ -u -slib.c >/dev/null")
                      .status,
                  0);
        home.write("edit.c", "\xC3\xA9\xC3\xA9\xC3\xA9 memcpy strcpy\n");
        fs::create_directories(home.path() / "bin");
        fs::create_symlink(VXBUILD_PATH, home.path() / "bin/vxbuild");
    }

    // The start of an editor's command line: in this home, with its bin first on the PATH.
    std::string inHome() const {
        const std::string dir = shellQuote(home.path().string());
        return "cd " + dir + " && HOME=" + dir + " PATH=" + shellQuote((home.path() / "bin").string()) +
               ":\"$PATH\" ";
    }

    // Vim in Ex mode with the snippet, the cursor on "strcpy", then the keys. The shell of
    // its ":!" records each command line in commands.txt and sends the output to out.txt.
    std::string runVim(const std::string& snippet, const std::string& keys) {
        home.write("snippet.vim", snippet);
        home.write("shell.sh", "#!/bin/sh\nprintf '%s\\n' \"$2\" >>commands.txt\nsh -c \"$2\" >>out.txt 2>&1\n");
        fs::permissions(home.path() / "shell.sh", fs::perms::owner_all);
        home.write("drive.vim", "set shell=" + (home.path() / "shell.sh").string() +
                                    "\ncall cursor(1, 15)\nexe \"normal " + keys + "\"\nqa!\n");
        Ran r = runShell(inHome() + "vim -N -u NONE -i NONE -n -es --cmd 'set encoding=utf-8' "
                                    "-S snippet.vim -S drive.vim edit.c </dev/null 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        return home.read("commands.txt");
    }

    // What vxbuild prints for the arguments, given one a line.
    std::string lookUp(const std::string& argumentLines) const {
        std::string command = shellQuote(VXBUILD_PATH), argument;
        for (char c : argumentLines) {
            if (c != '\n') {
                argument += c;
                continue;
            }
            command += " " + shellQuote(argument);
            argument.clear();
        }
        return runShell("cd " + shellQuote(home.path().string()) + " && " + command + " </dev/null").out;
    }

    TempDir home;
};

TEST_F(EditorSnippets, VimKAndF1LookUpTheWordUnderTheCursor) {
    if (!have("vim")) GTEST_SKIP() << "vim is not installed";
    const std::string snippet = readmeBlocks("vim", "!vxbuild");
    ASSERT_NE(snippet.find("keywordprg"), std::string::npos);
    const std::string library = " C:" + home.path().string() + "/ref/c.qz";
    struct Row {
        const char* keys;
        std::string command;
    } rows[] = {
        {"K", "vxbuild" + library + " -k 'strcpy'"},
        {"\\<F1>", "vxbuild -s'" + (home.path() / "edit.c").string() + "' -l1 -c15" + library},
    };
    for (const Row& row : rows) {
        fs::remove(home.path() / "commands.txt");
        fs::remove(home.path() / "out.txt");
        EXPECT_EQ(runVim(snippet, row.keys), row.command + "\n") << row.keys;
        const std::string out = home.read("out.txt");
        EXPECT_NE(out.find(strcpyText), std::string::npos) << row.keys << "\n" << readable(out);
        EXPECT_EQ(out.find(memcpyText), std::string::npos) << row.keys;
    }
}

TEST_F(EditorSnippets, VimF1StartsTheViewerOnTheWordUnderTheCursor) {
    if (!have("vim")) GTEST_SKIP() << "vim is not installed";
    // A stand-in viewer keeps its arguments; vxbuild then shows which word they point at.
    home.write("bin/vxview", "#!/bin/sh\nprintf '%s\\n' \"$@\" >vxview-arguments.txt\n");
    fs::permissions(home.path() / "bin/vxview", fs::perms::owner_all);
    runVim(readmeBlocks("vim", "!vxview"), "\\<F1>");
    const std::string arguments = home.read("vxview-arguments.txt");
    EXPECT_EQ(arguments, "-s" + (home.path() / "edit.c").string() + "\n-l1\n-c15\nC:" + home.path().string() +
                             "/ref/c.qz\n");
    const std::string out = lookUp(arguments);
    EXPECT_NE(out.find(strcpyText), std::string::npos) << readable(out);
    EXPECT_EQ(out.find(memcpyText), std::string::npos);
}

TEST_F(EditorSnippets, EmacsDescribeLooksUpTheWordAtPoint) {
    if (!have("emacs")) GTEST_SKIP() << "emacs is not installed";
    home.write("snippets.el", readmeBlocks("elisp", "vxbuild-describe"));
    Ran r = runShell(inHome() +
                     "emacs --batch -Q -l snippets.el edit.c --eval '(progn (search-forward \"strcpy\") "
                     "(goto-char (match-beginning 0)) (vxbuild-describe) "
                     "(with-current-buffer \"*Shell Command Output*\" (princ (buffer-string))))' "
                     "</dev/null 2>/dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(strcpyText), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(memcpyText), std::string::npos) << r.out;
}

TEST_F(EditorSnippets, EmacsViewerStartsOnTheWordAtPointFollowsAReferenceAndEscEndsIt) {
    if (!have("emacs") || !vxtest::haveTmux()) GTEST_SKIP() << "emacs or tmux is not installed";
    home.write("snippets.el", readmeBlocks("elisp", "defun"));
    fs::create_symlink(VXVIEW_PATH, home.path() / "bin/vxview");
    vxtest::Tmux t;
    ASSERT_TRUE(t.start(inHome() + "emacs -nw -Q -l snippets.el edit.c --eval '(progn (search-forward \"strcpy\") "
                                   "(goto-char (match-beginning 0)))'; echo EMACS-ENDED; sleep 600"));
    ASSERT_TRUE(t.waitFor("memcpy strcpy")) << t.screen();

    t.keys("F1");
    ASSERT_TRUE(t.waitFor(strcpyText)) << t.screen();
    EXPECT_EQ(t.screen().find(memcpyText), std::string::npos) << t.screen();

    // Tab marks the reference and Enter follows it: the term window (rows 1 to 22: 80x25 less
    // the menu bar, the mode line, the echo area and the column of the continuation glyph)
    // shows what the viewer shows in a terminal of that size to itself.
    vxtest::Tmux plain;
    ASSERT_TRUE(plain.start(inHome() + "vxview -s" + shellQuote((home.path() / "edit.c").string()) +
                                " -l1 -c15 " + shellQuote("C:" + home.path().string() + "/ref/c.qz"),
                            79, 22));
    ASSERT_TRUE(plain.waitFor(strcpyText)) << plain.screen();
    plain.keys("Tab Enter");
    ASSERT_TRUE(plain.waitFor(memcpyText)) << plain.screen();
    t.keys("Tab Enter");
    EXPECT_TRUE(vxtest::eventually([&] { return rows(t.screen(), 1, 22) == plain.screen(); }))
        << t.screen() << "\nin a terminal of its own:\n" << plain.screen();

    // Esc reaches the viewer, which ends; its buffer goes and the source is back.
    t.keys("Escape");
    EXPECT_TRUE(vxtest::eventually([&] {
        std::string s = t.screen();
        return s.find("Reference Book") == std::string::npos && s.find("memcpy strcpy") != std::string::npos &&
               s.find("edit.c") != std::string::npos;
    })) << t.screen();
    t.keys("C-x C-c");
    EXPECT_TRUE(t.waitFor("EMACS-ENDED")) << t.screen();
}

// The README's eglot block in Emacs, with the packages an interactive Emacs activates at start:
// M-x eglot on the source, the hover that eldoc shows and the jump of M-. from "strcpy".
TEST_F(EditorSnippets, EglotShowsTheDescriptionAndGoesToIt) {
    if (!have("emacs")) GTEST_SKIP() << "emacs is not installed";
    // Where this Emacs finds eglot; outside Emacs's own files it is a package the README names.
    Ran where = runShell(inHome() +
                         "emacs --batch --eval '(progn (package-activate-all) (let ((eglot (locate-library "
                         "\"eglot\")) (lisp (file-name-directory (locate-library \"subr\")))) (princ (cond "
                         "((null eglot) \"\") ((file-in-directory-p eglot lisp) \"built in\") "
                         "(t (file-truename (locate-library \"eglot.el\")))))))' 2>/dev/null");
    if (where.out.empty()) GTEST_SKIP() << "eglot is not installed (Debian package elpa-eglot)";
    const std::string owner =
        where.out == "built in" ? "" : runShell("dpkg -S " + shellQuote(where.out) + " 2>/dev/null | cut -d: -f1").out;
    if (!owner.empty()) {
        const std::string readme = vxtest::readFile(fs::path(VX_SOURCE_DIR) / "README.md");
        const std::size_t section = readme.find("### Emacs (eglot");
        ASSERT_NE(section, std::string::npos);
        const std::string text = readme.substr(section, readme.find("\n### ", section + 1) - section);
        const std::string package = owner.substr(0, owner.size() - 1);
        EXPECT_NE(text.find("apt install " + package), std::string::npos) << "eglot comes from " << package;
    }

    fs::create_symlink(VXLSP_PATH, home.path() / "bin/vxlsp");
    home.write("snippets.el", readmeBlocks("elisp", "eglot-server-programs"));
    home.write("drive.el",
               "(package-activate-all)\n"
               "(find-file \"edit.c\")\n"
               "(call-interactively #'eglot)\n"
               "(search-forward \"strcpy\")\n"
               "(goto-char (match-beginning 0))\n"
               "(let (hover)\n"
               "  (eglot-hover-eldoc-function (lambda (info &rest _) (setq hover info)))\n"
               "  (with-timeout (30) (while (not hover) (accept-process-output nil 0.05)))\n"
               "  (princ (format \"hover: %s\\n\" hover)))\n"
               "(call-interactively #'xref-find-definitions)\n"
               "(princ (format \"definition: %s:%d\\n\" buffer-file-name (line-number-at-pos)))\n");
    Ran r = runShell(inHome() + "timeout 120 emacs --batch -l snippets.el -l drive.el 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("hover: " + (home.path() / "ref/c.qz").string() + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(strcpyText), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(memcpyText), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("definition: " + (home.path() / "ref/lib.c").string() + ":4\n"), std::string::npos)
        << r.out;
}

}  // namespace
