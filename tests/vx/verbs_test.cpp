// Every verb of vx as a process on a small project: exact standard output, standard error and
// status, one row a case, each on a fresh copy of the project.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/version.h"
#include "vx/vx_support.h"

namespace {

using vxtest::VxProject;
using vxtest::VxRan;

// Drives vx through tables of rows handed to runVerbCases, which lays down the two sources of
// makeProject, applies a row's before hook, runs its arguments and lets its after hook look at
// what the run left. The constants hold the descriptions expected for those sources: the marked
// lines with the marking cut off up to the end of the line, so the blanks in front of it remain.
// Across the rows status 0 is success, 1 a lookup without a result or a check with findings, and 2
// a wrong call or a failed file operation. Tests that need no library, or a far larger one, make a
// VxProject themselves and call run or shell.
const std::string ringInit =
    "/* \n"
    "   void ring_init(struct ring *r);\n"
    "\n"
    "   Sets a ring up; see @ring_put@ and @the free@$ring_free$.\n"
    "   \n";
// The closing mark's line keeps its three leading blanks, while the comment's end after the mark
// is cut away with it; hence the line of blanks at the end.
const std::string ringPut =
    "/* \n"
    "   int ring_put(struct ring *r, int c);\n"
    "   \n";
// Here each line starts with the "; " of the source's own comment style, which stays in the
// description; the text has to come back in the same UTF-8 bytes.
const std::string copy = "; \n; Копирует «строку» — целиком.\n; \n";

// Gives the listing alone; an error message or a failing status shows up in a caller's comparison
// just as a wrong or empty list.
std::string index(const VxProject& p) { return p.run({"index"}).out; }

TEST(Verbs, LookupsFoundAndNotFound) {
    // The order is that of the arguments, not of the alphabet or the file, with one empty line
    // between two descriptions. ring_free brings the text held in ringInit, since both words open
    // and close on the same lines.
    const std::string both = "ring_put (ring.c:7)\n" + ringPut + "\nring_free (ring.c:1)\n" + ringInit;
    vxtest::runVerbCases({
        {"a word alone", {"ring_init"}, ("ring_init (ring.c:1)\n" + ringInit), "", 0},
        {"show, two words in order", {"show", "ring_put", "ring_free"}, both, "", 0},
        {"a UTF-8 source's own bytes", {"копия"}, ("копия (sub/cyr.c:1)\n" + copy), "", 0},
        {"paths from the subdirectory", {"копия"}, ("копия (cyr.c:1)\n" + copy), "", 0, "sub"},
        {"case matters", {"RING_PUT"}, "", "vx: RING_PUT: no such keyword\nvx: nearest: ring_put\n", 1},
        {"nearest by prefix, shortest first", {"ring"}, "",
         "vx: ring: no such keyword\nvx: nearest: ring_put, ring_free, ring_init\n", 1},
        {"nearest by edits", {"rnig_put"}, "", "vx: rnig_put: no such keyword\nvx: nearest: ring_put\n", 1},
        {"nothing near", {"zzz"}, "", "vx: zzz: no such keyword\n", 1},
        {"one found, one not", {"ring_put", "zzz"}, ("ring_put (ring.c:7)\n" + ringPut),
         "vx: zzz: no such keyword\n", 1},
        {"-- ends the options", {"show", "--", "-x"}, "", "vx: -x: no such keyword\n", 1},
        {"show without a word", {"show"}, "", "vx: show: no word given\n", 2},
        {"at FILE:LINE:COL", {"at", "ring.c:8:10"}, ("ring_put (ring.c:7)\n" + ringPut), "", 0},
        {"at FILE LINE COL", {"at", "ring.c", "8", "10"}, ("ring_put (ring.c:7)\n" + ringPut), "", 0},
        {"at a blank", {"at", "ring.c:3:1"}, "", "vx: ring.c:3:1: no word there\n", 1},
        {"at a line past the end", {"at", "ring.c:99:1"}, "", "vx: ring.c: no line 99\n", 2},
        {"at a missing file", {"at", "gone.c:1:1"}, "", "vx: gone.c: no such file\n", 2},
        {"at without a place", {"at", "ring.c"}, "",
         "vx: at: FILE:LINE:COLUMN or FILE LINE COLUMN expected\n", 2},
        {"a changed source is rescanned first",
         {"ring_put"},
         "ring_put (ring.c:2)\n/* \n   new text\n   \n",
         "",
         0,
         "",
         {},
         [](const VxProject& p) { p.write("ring.c", "\n/* <!-- ~ring_put~\n   new text\n   <!-- #ring_put# */\n"); }},
    });
}

// These verbs report on the libraries. The four keywords come from two sources because ring_init
// and ring_free share one description, so the counts in the info row differ on purpose.
TEST(Verbs, IndexInfoSourcesCheck) {
    // The -0 row passes a length of 9, eight letters and the NUL, because a string built from the
    // literal alone would stop before the NUL. In the row run from sub, ring.c lies outside the
    // current directory and is given by its full path, while sub/cyr.c shortens to cyr.c.
    vxtest::runVerbCases({
        {"index", {"index"}, "ring_free\nring_init\nring_put\nкопия\n", "", 0},
        {"index by prefix, case folded", {"index", "RING_I"}, "ring_init\n", "", 0},
        {"index -0", {"index", "-0", "ring_p"}, std::string("ring_put\0", 9), "", 0},
        {"index --long",
         {"index", "--long"},
         "ring_free\tref.qz\tring.c:1\nring_init\tref.qz\tring.c:1\nring_put\tref.qz\tring.c:7\n"
         "копия\tref.qz\tsub/cyr.c:1\n",
         "",
         0},
        {"index of nothing", {"index", "zzz"}, "", "", 1},
        {"info",
         {"info"},
         "library:  ref.qz\ncomment:  No comment\nmarking:  <!-- ~word~ #word#\nkeywords: 4\nsources:  2\n",
         "",
         0},
        {"sources", {"sources"}, "ring.c\nsub/cyr.c\n", "", 0},
        {"sources --long, from below", {"sources", "--long"}, "{W}/ref.qz\t{W}/ring.c\n{W}/ref.qz\tcyr.c\n", "", 0, "sub"},
        {"check, clean", {"check"}, "", "", 0},
        {"check, findings",
         {"check"},
         "bad.c:2:8: warning: Reference to the unknown word nowhere\n"
         "bad.c:4:10: error: Missing mark #open#\n",
         "",
         1,
         "",
         {},
         [](const VxProject& p) {
             p.write("bad.c", "/* <!-- ~bad~\n   see @nowhere@\n<!-- #bad# ~open~\n/* <!-- ~open~\n");
             // Writing the file does not list it in a library; add makes it a source of ref.qz, so
             // that check has it to report on.
             p.run({"add", "bad.c"});
         }},
    });
}

// These verbs change libraries, mostly without printing anything, so the after hooks run vx again
// and read the effect from index, info or sources. The refusals expect status 2 and a message that
// names the file or the verb.
TEST(Verbs, BuilderOperations) {
    vxtest::runVerbCases({
        {"new", {"new", "more.qz"}, "", "", 0, "", {}, {}, [](const VxProject& p) {
             // With -L the answer comes from more.qz alone: its zero keywords show that the words
             // of ref.qz, which .vexor names, are not mixed in.
             EXPECT_EQ(p.run({"-L", "more.qz", "info"}).out,
                       "library:  more.qz\ncomment:  No comment\nmarking:  <!-- ~word~ #word#\nkeywords: 0\nsources:  0\n");
         }},
        {"new over a library", {"new", "ref.qz"}, "", "vx: ref.qz: already exists\n", 2},
        {"init twice", {"init"}, "", "vx: .vexor: already exists\n", 2},
        {"add another source",
         {"add", "more.c"},
         "",
         "",
         0,
         "",
         {},
         [](const VxProject& p) { p.write("more.c", "; <!-- ~more~\n; more\n; <!-- #more#\n"); },
         [](const VxProject& p) { EXPECT_EQ(index(p), "more\nring_free\nring_init\nring_put\nкопия\n"); }},
        {"add a list from standard input",
         {"add", "-@-"},
         "",
         "",
         0,
         "",
         {},
         [](const VxProject& p) { p.write("more.c", "; <!-- ~more~\n; more\n; <!-- #more#\n"); },
         [](const VxProject& p) { EXPECT_EQ(p.run({"more"}).status, 0); },
         "more.c\n"},
        {"add a missing source", {"add", "gone.c"}, "", "vx: gone.c: no such file\n", 2},
        {"add a directory", {"add", "sub"}, "", "vx: sub: not a regular file\n", 2},
        {"remove", {"remove", "ring.c"}, "", "", 0, "", {}, {}, [](const VxProject& p) {
             // All three words of ring.c must go together with their source, leaving the one word
             // of the other file.
             EXPECT_EQ(index(p), "копия\n");
             EXPECT_EQ(p.run({"sources"}).out, "sub/cyr.c\n");
         }},
        {"remove what no library lists", {"remove", "other.c"}, "", "vx: other.c: not a source of any library\n", 2},
        {"refresh",
         {"refresh"},
         "",
         "",
         0,
         "",
         {},
         [](const VxProject& p) { p.write("ring.c", "; <!-- ~fresh~\n; <!-- #fresh#\n"); },
         [](const VxProject& p) { EXPECT_EQ(index(p), "fresh\nкопия\n"); }},
        {"merge needs two", {"merge"}, "",
         "vx: merge: two libraries at least: the first takes the sources of the others\n", 2},
        {"merge",
         {"-L", "all.qz", "-L", "ref.qz", "merge"},
         "",
         "",
         0,
         "",
         {},
         [](const VxProject& p) { p.run({"new", "all.qz"}); },
         [](const VxProject& p) { EXPECT_EQ(p.run({"-L", "all.qz", "index"}).out, "ring_free\nring_init\nring_put\nкопия\n"); }},
    });
}

// Wrong usage gives 2, in contrast to the 1 of an unknown keyword. When the fault lies in a verb's
// own options, a second line points to that verb's help.
TEST(Verbs, UsageHelpAndLanguage) {
    // Two rows share this text, so help at and at --help cannot drift apart unnoticed.
    const std::string atHelp =
        "usage: vx at FILE:LINE:COLUMN\n"
        "       vx at FILE LINE COLUMN\n\n"
        "The description of the word at the place; the column counts bytes of the line of\n"
        "the file, as editors give it.\n\n"
        "Common options:\n"
        "  -L, --library LIBRARY  a library (may be given again)\n"
        "      --list FILE        the libraries named in a file, one a line\n"
        "      --json             the result as one JSON document\n"
        "      --color[=WHEN]     colour: auto (on a terminal), always, never\n"
        "      --no-pager         no $PAGER for the output\n"
        "  -h, --help             this help\n";
    // A word without a verb counts as show, which is why the row with a bare -L at its end is sent
    // to the help of show. The locale rows pass LANG through env, which shell places after its own
    // LANG=C.UTF-8, so the row's value wins.
    vxtest::runVerbCases({
        {"help VERB", {"help", "at"}, atHelp, "", 0},
        {"VERB --help", {"at", "--help"}, atHelp, "", 0},
        {"help of no verb", {"help", "shwo"}, "", "vx: shwo: no such verb\nvx: nearest: show\n", 2},
        {"--version", {"--version"}, (vxtest::expectedVersionLine("vx") + "\n"), "", 0},
        {"an unknown option", {"--bogus"}, "", "vx: --bogus: unknown option\n", 2},
        {"an unknown option of a verb", {"index", "--bogus"}, "",
         "vx: --bogus: unknown option\nvx help index: the help of the verb\n", 2},
        {"a wrong colour", {"--color=sometimes", "ring_put"}, "", "vx: --color=sometimes: auto, always or never expected\n", 2},
        {"-L without its library", {"ring_put", "-L"}, "", "vx: -L: needs a value\nvx help show: the help of the verb\n", 2},
        {"Russian under a Russian locale", {"zzz"}, "", "vx: zzz: такого ключевого слова нет\n", 1, "", {"LANG=ru_RU.UTF-8"}},
        {"English with no locale at all", {"zzz"}, "", "vx: zzz: no such keyword\n", 1, "", {"LANG="}},
        {"English under C", {"zzz"}, "", "vx: zzz: no such keyword\n", 1, "", {"LANG=C"}},
    });
    // makeProject is left out: the usage text has to come without any library or .vexor in the
    // directory.
    VxProject project;
    VxRan bare = project.run({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out, "");
    // rfind with position 0 can match at the start alone, so this tests for a prefix; the rest of
    // the text is compared with the output of help below.
    EXPECT_EQ(bare.err.rfind("usage: vx [OPTIONS] VERB [ARGUMENTS]\n", 0), 0u) << bare.err;
    VxRan help = project.run({"help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, bare.err);
    // The line break and two blanks tie a name to the start of a list line, and the blank after it
    // keeps a longer name with the same beginning from passing for it.
    for (const char* verb : {"add", "at", "check", "edit", "grep", "help", "index", "info", "init", "merge", "new", "refresh",
                             "remove", "show", "sources", "view"})
        EXPECT_NE(help.out.find(std::string("\n  ") + verb + " "), std::string::npos) << verb;
}

// A reader that stops early ends the output without a word; a full disk is said, status 2.
TEST(Verbs, AClosedPipeIsQuietAFullDiskIsAnError) {
    // Without makeProject the library holds the generated words alone; otherwise ring_free would
    // sort before word0 and be the first line that head prints.
    VxProject p;
    std::string many;
    // The listing comes to 188890 bytes, more than the 64 KiB a Linux pipe holds by default, so vx
    // is still writing when head leaves. A short list would fit into the pipe and test nothing.
    for (int i = 0; i < 20000; ++i) many += "; <!-- ~word" + std::to_string(i) + "~\n; <!-- #word" + std::to_string(i) + "#\n";
    p.write("many.c", many);
    // The steps below depend on both commands, so a failure ends the test here.
    ASSERT_EQ(p.run({"init"}).status, 0);
    ASSERT_EQ(p.run({"add", "many.c"}).status, 0);
    // The messages of vx go through err.txt and are printed after the pipeline, so a complaint
    // would appear behind word0 in closed.out. The status is that of cat, not of vx, and is
    // therefore not compared.
    VxRan closed = p.shell("vx index 2>err.txt | head -1; cat err.txt");
    EXPECT_EQ(closed.out, "word0\n");
    EXPECT_EQ(closed.err, "");
    // On Linux each write to /dev/full fails with "no space left", which stands in for a full
    // disk.
    VxRan disk = p.shell("vx index >/dev/full");
    EXPECT_EQ(disk.err, "vx: standard output: No space left on device\n");
    EXPECT_EQ(disk.status, 2);
}

}  // namespace
