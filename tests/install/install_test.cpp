// The install rules put the programs, man pages, completion and examples into a temporary
// root, the programs run from there, and the uninstall removes it all again; the man pages
// lint clean; the completion script offers the files by their extension, and an interactive
// bash runs the line it completes.
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builder/vxbuild_support.h"
#include "install/process_support.h"
#include "support/files.h"
#include "support/shell.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using vxtest::shellQuote;

namespace {

// Both paths are compile-time definitions. The checks compare installed files with those under
// source, while build is the tree that cmake --install copies from, so it has to be configured and
// built before these tests run.
const fs::path source = VX_SOURCE_DIR;
const fs::path build = VX_BINARY_DIR;
// This goes unquoted into the shell command in install(), so it must stay free of spaces and shell
// characters. The install test spells the same path again as "opt/vexor", so the two change
// together.
const char* const prefix = "/opt/vexor";

// Every regular file under root, as paths relative to it.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> found;
    // Only files are collected, so empty directories left behind do not show up in the result. A
    // root that does not exist makes the iterator throw.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), root).string());
    return found;
}

// The install rules' own component, so that the user's install_manifest.txt is not touched.
void install(const fs::path& root) {
    // CMake puts DESTDIR in front of the absolute prefix, so with root /tmp/x the programs land in
    // /tmp/x/opt/vexor/bin.
    Ran r = runShell("DESTDIR=" + shellQuote(root.string()) + " cmake --install " +
                     shellQuote(build.string()) + " --component vexor --prefix " + prefix + " 2>&1");
    // A failed ASSERT returns from this function only, which is why it has to be void. The calling
    // test carries on after it.
    ASSERT_EQ(r.status, 0) << r.out;
}

// The steps build on each other: the tree is installed, compared with the source, used to run the
// programs and make a library, and only then uninstalled, since the uninstall takes away what the
// earlier steps need.
TEST(Install, TheInstalledProgramsRunFromTheRootAndTheUninstallRemovesThem) {
    TempDir root, work;
    install(root.path());
    // There is no leading slash here, because joining an absolute path with / would discard root
    // and point at the real /opt/vexor.
    const fs::path top = root.path() / "opt/vexor";

    // The comparison is exact in both directions: a file newly added to the install rules fails
    // the test until it is listed here, and so does one that is dropped.
    const std::set<std::string> expected = {
        "bin/vxbuild", "bin/vxview", "bin/vxlsp", "bin/vx",
        "share/man/man1/vxbuild.1", "share/man/man1/vxview.1", "share/man/man1/vxlsp.1", "share/man/man1/vx.1",
        "share/bash-completion/completions/vxbuild", "share/bash-completion/completions/vxview",
        "share/bash-completion/completions/vx", "share/zsh/site-functions/_vx",
        "share/vexor/examples/asm.lst", "share/vexor/examples/asm.spc",
        "share/vexor/examples/c.lst", "share/vexor/examples/dos.inc",
        "share/vexor/examples/libs.lst", "share/vexor/examples/stdio.c",
        "share/vexor/examples/string.h", "share/vexor/examples/strings.asm",
        "share/vexor/examples/vxview.ini"};
    EXPECT_EQ(filesUnder(top), expected);
    // The line before has pinned the files under the prefix, so an equal count for the whole root
    // means that no further file was put elsewhere.
    EXPECT_EQ(filesUnder(root.path()).size(), expected.size()) << "nothing outside the prefix";
    for (const char* page : {"vxbuild.1", "vxview.1", "vxlsp.1", "vx.1"})
        EXPECT_EQ(vxtest::readFile(top / "share/man/man1" / page), vxtest::readFile(source / "man" / page));
    EXPECT_EQ(vxtest::readFile(top / "share/bash-completion/completions/vx"), vxtest::readFile(source / "completion/vx.bash"));
    EXPECT_EQ(vxtest::readFile(top / "share/zsh/site-functions/_vx"), vxtest::readFile(source / "completion/_vx"));
    // One script serves both programs. It is installed once under each name because
    // bash-completion loads the file named after the command being completed.
    for (const char* program : {"vxbuild", "vxview"})
        EXPECT_EQ(vxtest::readFile(top / "share/bash-completion/completions" / program),
                  vxtest::readFile(source / "completion/vexor.bash"));

    const std::string vxbuild = shellQuote((top / "bin/vxbuild").string());
    // The programs run in a directory of their own, so that the files they create do not end up in
    // root, which has to be empty of files after the uninstall.
    const std::string at = "cd " + shellQuote(work.path().string()) + " && ";
    // The ? is an unquoted shell pattern. It reaches the program as typed because work is still
    // empty and sh passes on a pattern that matches nothing.
    Ran usage = runShell(at + vxbuild + " -? </dev/null");
    EXPECT_EQ(usage.status, 0);
    EXPECT_OUTPUT(usage.out, dosText(usageText()));

    // setsid starts the viewer in a session without a controlling terminal, so it cannot reach the
    // terminal the tests run in. With -w it waits and hands back the viewer's exit status.
    Ran view = runShell(at + "setsid -w " + shellQuote((top / "bin/vxview").string()) + " -? </dev/null");
    EXPECT_EQ(view.status, 0);
    EXPECT_EQ(view.out, runShell(at + "setsid -w " + shellQuote(VXVIEW_PATH) + " -? </dev/null").out);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The check
    // of vx's output below uses the same form.
    EXPECT_EQ(view.out.rfind("Vexor\r\nvxview ", 0), 0u) << readable(view.out);

    // The installed examples are enough for a library and a lookup.
    Ran job = runShell(at + "cp " + shellQuote((top / "share/vexor/examples").string()) + "/* . && " +
                       vxbuild + " -a C.QZ -u -s\\!c.lst >/dev/null && " + vxbuild + " -kmemcpy C.QZ");
    // The commands are chained with &&, so status 0 covers the copy, the build of the library and
    // the lookup. The build's output is discarded, which leaves only the lookup's in job.out.
    EXPECT_EQ(job.status, 0);
    EXPECT_NE(job.out.find("void *memcpy("), std::string::npos) << readable(job.out);
    // vx, installed, on the library vxbuild made: UTF-8 and LF.
    Ran vx = runShell(at + shellQuote((top / "bin/vx").string()) + " -L c.qz memcpy");
    EXPECT_EQ(vx.status, 0);
    EXPECT_EQ(vx.out.rfind("memcpy (string.h:", 0), 0u) << vx.out;
    EXPECT_EQ(vx.out.find('\r'), std::string::npos);

    // CMake writes a manifest of its own for a component install, named after the component. Its
    // paths leave out DESTDIR, so the uninstall must be given the same root as the install was.
    Ran removed = runShell("make -s -C " + shellQuote(source.string()) + " uninstall BUILD=" +
                           shellQuote(build.string()) + " MANIFEST=" +
                           shellQuote((build / "install_manifest_vexor.txt").string()) +
                           " DESTDIR=" + shellQuote(root.path().string()) + " 2>&1");
    EXPECT_EQ(removed.status, 0) << removed.out;
    EXPECT_TRUE(filesUnder(root.path()).empty());
    // filesUnder sees files only, so the examples' directory needs this check of its own to show
    // that it went too.
    EXPECT_FALSE(fs::exists(top / "share/vexor"));
}

// Every page, through both linters: not a line of output.
TEST(ManPages, LintClean) {
    for (const char* page : {"vxbuild.1", "vxview.1", "vxlsp.1", "vx.1"}) {
        const std::string file = shellQuote((source / "man" / page).string());
        for (const std::string& lint : {"mandoc -T lint " + file, "groff -ww -man -z " + file}) {
            // groff's -z suppresses the formatted page and -ww turns on all warnings, so whatever
            // is printed is a diagnostic. The output is checked as well as the status because
            // groff can warn and still exit with 0.
            Ran r = runShell(lint + " 2>&1");
            EXPECT_EQ(r.status, 0) << lint << "\n" << r.out;
            EXPECT_EQ(r.out, "") << lint;
        }
    }
}

// Each option of the programs has its entry.
TEST(ManPages, NameEveryOption) {
    // The options are spelled as in the roff source, where a hyphen is written \-, because the
    // search runs on the raw page and not on the formatted text.
    struct Page {
        const char* file;
        std::vector<std::string> options;
    } pages[] = {
        {"vxbuild.1", {"\\-?", "\\-h", "\\-\\-help", "\\-\\-version", "\\-a", "\\-@", "\\-u", "\\-d",
                       "\\-s", "\\-s!", "\\-r", "\\-o", "\\-i", "\\-p", "\\-k", "\\-b", "\\-l",
                       "\\-c", "\\-f", "\\-!"}},
        {"vxview.1", {"\\-?", "\\-h", "\\-\\-help", "\\-\\-version", "\\-k", "\\-b", "\\-s", "\\-l",
                      "\\-c", "\\-!", "\\-@", "\\-#"}},
        {"vxlsp.1", {"\\-\\-check", "\\-\\-help", "\\-\\-version", "\\-\\-stdio", "\\-!"}},
        {"vx.1", {"\\-L", "\\-\\-library", "\\-\\-list", "\\-\\-json", "\\-\\-color", "\\-\\-no\\-pager",
                  "\\-h", "\\-\\-help", "\\-\\-version", "show", "at", "index", "new", "init", "add", "remove",
                  "refresh", "merge", "info", "sources", "check", "edit", "view", "html", "grep", "\\-w",
                  "\\-E", "\\-l", "help"}},
    };
    for (const Page& page : pages) {
        const std::string text = vxtest::readFile(source / "man" / page.file);
        // An entry is a tagged paragraph whose tag line names the option.
        std::vector<std::string> tags;
        for (std::size_t at = text.find(".TP\n"); at != std::string::npos; at = text.find(".TP\n", at + 1)) {
            // The 4 skips ".TP" and its newline, so begin is the start of the tag line. If the
            // page ends without a newline, end is npos and substr takes the rest of the text.
            std::size_t begin = at + 4, end = text.find('\n', begin);
            tags.push_back(text.substr(begin, end - begin));
        }
        for (const std::string& option : page.options) {
            bool named = std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
                for (std::size_t at = tag.find(option); at != std::string::npos; at = tag.find(option, at + 1)) {
                    char next = at + option.size() < tag.size() ? tag[at + option.size()] : ' ';
                    // A letter or ! after the match means a longer option. So \-h is not satisfied
                    // by \-\-help, where an e follows, nor \-s by \-s!. The search then goes on
                    // through the tag, as a later occurrence may stand alone. The end of the tag
                    // counts as a space.
                    if (!std::isalpha(static_cast<unsigned char>(next)) && next != '!') return true;
                }
                return false;
            });
            EXPECT_TRUE(named) << page.file << ": no entry for " << option;
        }
    }
}

// The script loaded into bash, run as readline would run it, in a directory with a file of
// each kind: the replies, one a line.
std::string complete(const fs::path& dir, const std::vector<std::string>& words) {
    std::string array;
    // Quoting keeps each word exactly as typed, including an opening quote that is not closed yet:
    // readline also leaves such quotes in COMP_WORDS.
    for (const std::string& w : words) array += " " + shellQuote(w);
    // The last word is the one under the cursor, and _vexor gets the command, that word and the
    // one before it, as complete -F passes them. Hence words needs the program and at least one
    // more entry. With no replies printf still prints one empty line, so "\n" stands for nothing
    // offered.
    std::string script = "source " + shellQuote((source / "completion/vexor.bash").string()) +
                         "; COMP_WORDS=(" + array + "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                         "; _vexor \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\""
                         "; printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
    // The script is quoted a second time to reach bash as one argument. A bash started with -c has
    // history expansion off, so a ! in the words is left alone.
    return runShell("cd " + shellQuote(dir.string()) + " && bash --norc --noprofile -c " + shellQuote(script)).out;
}

TEST(Completion, IsRegisteredForBothPrograms) {
    std::string script = "source " + shellQuote((source / "completion/vexor.bash").string()) +
                         " && complete -p vxbuild vxview";
    // complete -p fails for a command without a registration, and for the others it prints the
    // line that would recreate it.
    Ran r = runShell("bash --norc --noprofile -c " + shellQuote(script));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "complete -F _vexor vxbuild\ncomplete -F _vexor vxview\n");
}

TEST(Completion, OffersTheFilesOfEachKindByExtension) {
    TempDir dir;
    // Upper and lower case are mixed to show that the case of an extension does not matter, and
    // "my lib.qz" shows how a space is escaped.
    for (const char* name : {"c.qz", "ASM.QZ", "libs.lst", "ALL.QZL", "demo.vxp", "Setup.INI", "asm.spc",
                             "stdio.c", "my lib.qz"})
        dir.write(name, "");
    fs::create_directories(dir.path() / "ref");
    struct Row {
        std::vector<std::string> words;
        const char* replies;
    } rows[] = {
        {{"vxbuild", ""}, "ASM.QZ\nc.qz\nmy\\ lib.qz\nref/\n"},
        {{"vxbuild", "-a", ""}, "ASM.QZ\nc.qz\nmy\\ lib.qz\nref/\n"},
        {{"vxbuild", "-kprintf", "c"}, "c.qz\n"},
        {{"vxbuild", "-s", ""}, "ALL.QZL\nASM.QZ\nSetup.INI\nasm.spc\nc.qz\ndemo.vxp\nlibs.lst\nmy\\ lib.qz\nref/\nstdio.c\n"},
        {{"vxbuild", "-sst"}, "-sstdio.c\n"},
        {{"vxbuild", "-s!"}, "-s\\!ALL.QZL\n-s\\!libs.lst\n-s\\!ref/\n"},
        {{"vxbuild", "-!"}, "-\\!ALL.QZL\n-\\!libs.lst\n-\\!ref/\n"},
        {{"vxbuild", "'-!l"}, "-!libs.lst\n"},
        {{"vxbuild", "'-s!"}, "-s!ALL.QZL\n-s!libs.lst\n-s!ref/\n"},
        {{"vxbuild", "\"my"}, "my lib.qz\n"},
        {{"vxbuild", "-@"}, "-@asm.spc\n-@ref/\n"},
        {{"vxbuild", "-f", "st"}, "stdio.c\n"},
        {{"vxbuild", "-p"}, "-p\n"},
        {{"vxbuild", "--"}, "--help\n--version\n"},
        {{"vxview", ""}, "ASM.QZ\nc.qz\ndemo.vxp\nmy\\ lib.qz\nref/\n"},
        {{"vxview", "-kprintf", "d"}, "demo.vxp\n"},
        {{"vxview", "-@"}, "-@Setup.INI\n-@ref/\n"},
        {{"vxview", "-#", "S"}, "Setup.INI\n"},
        {{"vxview", "-!A"}, "-\\!ALL.QZL\n"},
        {{"vxview", "-k", ""}, "\n"},
    };
    for (const Row& row : rows) {
        // The brackets make empty words visible in a failure message, as in [vxbuild][-a][].
        std::string line;
        for (const std::string& w : row.words) line += "[" + w + "]";
        EXPECT_EQ(complete(dir.path(), row.words), row.replies) << line;
    }
}

// An interactive bash (history expansion on) with the script: Tab completes the word as typed,
// quoted as the README recommends or not, and Enter hands the program the name itself. A
// stand-in vxbuild prints its arguments.
TEST(Completion, InsideAnOpenQuoteTheLineRunsAsCompleted) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    for (const char* name : {"c.lst", "it's.lst", "a$b.qz", "c.qz"}) dir.write(name, "");
    // A bash function takes precedence over a program of the same name, while the completion is
    // registered by name and still applies. The brackets show where each argument begins and ends.
    // HISTFILE keeps the session out of the user's own history.
    dir.write("rc", "source " + shellQuote((source / "completion/vexor.bash").string()) +
                        "\nvxbuild() { printf '<%s>' \"$@\"; echo; }\nHISTFILE=" + shellQuote(dir.file("history")) +
                        "\nPS1='vx> '\n");
    vxtest::Tmux t;
    // The rc file is named without a path, so bash has to start in dir.
    ASSERT_TRUE(t.start("bash --noprofile --rcfile rc -i", 80, 25, dir.path().string()));
    ASSERT_TRUE(t.waitFor("vx>")) << t.screen();
    // The names hold characters that the shell would act on. For "a the completed name is a$b.qz,
    // and if $b were expanded in the double quotes the function would print <a.qz> instead.
    struct Row {
        const char* typed;
        const char* ran;
    } rows[] = {
        {"'-s!c", "<-s!c.lst>"}, {"'-s!i", "<-s!it's.lst>"}, {"-s!c", "<-s!c.lst>"},
        {"'a", "<a$b.qz>"},      {"\"a", "<a$b.qz>"},
    };
    for (const Row& row : rows) {
        // The screen is cleared first because some rows expect the same text, such as the first
        // and the third, and a leftover from an earlier row would satisfy the wait.
        t.keys("C-l");
        t.literal(std::string("vxbuild ") + row.typed);
        t.keys("Tab Enter");
        EXPECT_TRUE(t.waitFor(row.ran)) << row.typed << "\n" << t.screen();
    }
}

// vx's own completion, loaded into bash in a project with a library: verbs, options, libraries
// for -L, and the keywords vx index gives for a word to look up.
TEST(Completion, VxOffersVerbsOptionsLibrariesAndKeywords) {
    TempDir dir;
    // The first line opens three entries and the second closes them, which gives the library the
    // keywords ring_init, ring_put and Ring.
    dir.write("ring.c", "; <!-- ~ring_init~ ~ring_put~ ~Ring~\n; <!-- #ring_init# #ring_put# #Ring#\n");
    // An empty file is enough here, as the row for -L checks only that the name is offered.
    dir.write("other.qz", "");
    Ran made = runShell("cd " + shellQuote(dir.path().string()) + " && " + shellQuote(VX_PATH) + " init ref.qz && " +
                        shellQuote(VX_PATH) + " add ring.c");
    ASSERT_EQ(made.status, 0);
    // This hides the function of the same name above. The keywords come from running vx index, so
    // the directory of the built vx goes first on the PATH, and _vx is called without arguments,
    // taking its input from the COMP_ variables.
    auto complete = [&](const std::vector<std::string>& words) {
        std::string array;
        for (const std::string& w : words) array += " " + shellQuote(w);
        const std::string script = "PATH=" + shellQuote(fs::path(VX_PATH).parent_path().string()) + ":$PATH; source " +
                                   shellQuote((source / "completion/vx.bash").string()) + "; COMP_WORDS=(" + array +
                                   "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                                   "; _vx 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
        return runShell("cd " + shellQuote(dir.path().string()) + " && bash --norc --noprofile -c " + shellQuote(script)).out;
    };
    // The keyword rows depend on case: R offers Ring but not ring_init. The replies are in byte
    // order, which puts --word-regexp before -E and -E before -h.
    struct Row {
        std::vector<std::string> words;
        const char* replies;
    } rows[] = {
        {{"vx", "in"}, "index\ninfo\ninit\n"},
        {{"vx", "ring_p"}, "ring_put\n"},
        {{"vx", "show", "ring_"}, "ring_init\nring_put\n"},
        {{"vx", "edit", "R"}, "Ring\n"},
        {{"vx", "-L", "o"}, "other.qz\n"},
        {{"vx", "--no"}, "--no-pager\n"},
        {{"vx", "index", "--l"}, "--library\n--list\n--long\n"},
        {{"vx", "help", "s"}, "show\nsources\n"},
        {{"vx", "--color=n"}, "--color=never\n"},
        {{"vx", "-L", "ref.qz", "ring_i"}, "ring_init\n"},
        {{"vx", "h"}, "help\nhtml\n"},
        {{"vx", "html", "--so"}, "--source-url\n"},
        {{"vx", "html", "r"}, "ref.qz\n"},
        {{"vx", "g"}, "grep\n"},
        {{"vx", "grep", "--k"}, "--keywords\n"},
        {{"vx", "grep", "-"}, "--color\n--color=always\n--color=auto\n--color=never\n--extended-regexp\n--help\n--json\n"
                              "--keywords\n--library\n--list\n--no-pager\n--word-regexp\n-E\n-L\n-h\n-l\n-w\n"},
        // A pattern is no keyword to complete.
        {{"vx", "grep", "ri"}, "\n"},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const std::string& w : row.words) line += "[" + w + "]";
        EXPECT_EQ(complete(row.words), row.replies) << line;
    }
}

// The zsh completion in an interactive zsh: Tab completes a verb, and a keyword of the
// project's library.
TEST(Completion, VxInZsh) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (runShell("command -v zsh").status != 0) GTEST_SKIP() << "zsh is not installed (make deps)";
    TempDir dir;
    dir.write("ring.c", "; <!-- ~ring_init~\n; <!-- #ring_init#\n");
    ASSERT_EQ(runShell("cd " + shellQuote(dir.path().string()) + " && " + shellQuote(VX_PATH) + " init && " +
                       shellQuote(VX_PATH) + " add ring.c")
                  .status,
              0);
    // fpath is set before compinit, which scans it for completion functions, so the _vx from the
    // source tree is found first. With -u compinit does not stop to ask about directories, and
    // with -D it writes no dump file.
    dir.write(".zshrc", "fpath=(" + shellQuote((source / "completion").string()) +
                            " $fpath)\nautoload -Uz compinit\ncompinit -u -D\nPS1='vx> '\nvx() { print -r -- \"<$*>\" }\n");
    vxtest::Tmux t;
    // env -i drops the user's settings, so everything zsh needs is passed again: ZDOTDIR leads it
    // to the .zshrc above, and the PATH holds the built vx as well as the system directories where
    // zsh itself is looked up.
    ASSERT_TRUE(t.start("env -i TERM=screen HOME=" + shellQuote(dir.path().string()) + " ZDOTDIR=" +
                            shellQuote(dir.path().string()) + " PATH=" +
                            shellQuote(fs::path(VX_PATH).parent_path().string() + ":/usr/bin:/bin") + " zsh -i",
                        80, 25, dir.path().string()));
    ASSERT_TRUE(t.waitFor("vx>")) << t.screen();
    // The stand-in function prints the line Enter ran; the completion itself calls vx index.
    t.literal("vx sho");
    // The completed verb is followed by a space, so the text typed next starts a new word: "vx
    // sho" becomes "vx show ", then "vx show ring_i".
    t.keys("Tab");
    t.literal("ring_i");
    t.keys("Tab Enter");
    // $* joins the arguments with a space, so this text appears only if both completions went into
    // the line that was run.
    EXPECT_TRUE(t.waitFor("<show ring_init>")) << t.screen();
}

}  // namespace
