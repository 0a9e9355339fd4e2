// vxbuild over a source written in UTF-8: the keyword found in any of its forms, the
// description in CP866 on files and pipes, in its own bytes where the output is UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "builder/vxbuild_support.h"
#include "support/shell.h"
#include "support/tmux.h"

namespace {

// Bytes 1-9 of line 2 are "// <!-- ~", so columns 10-19 are the bytes of копия.
const std::string source =
    "// intro\n"
    "// <!-- ~копия~ ~copy~\n"
    "// Копирует строку “как есть” — без изменений…\n"
    "// mixed ASCII и Русский, 漢字 and €\n"
    "// “esc” \x1B[31m red\n"
    "// <!-- #копия#\n";

class Utf8Source : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("u.c", source);
        ASSERT_EQ(runVxbuild(dir.path(), {"-a", "U.QZ", "-u", "-su.c"}).status, 0);
    }
    // The lines vxbuild shows for копия: its banner, then the description as given.
    std::string described(const std::string& body) const {
        return D + "\\U.QZ\n" + D + "\\U.C\n▄▄▄ копия ▄▄▄\n// \n" + body + "// \n";
    }

    TempDir dir;
    std::string D = dir.dos();
};

// The description lines in their CP866 forms, as UTF-8 for dosText.
const std::string cp866Body =
    "// Копирует строку \"как есть\" - без изменений...\n"
    "// mixed ASCII и Русский, ?? and ?\n"
    "// \"esc\" \x1B[31m red\n";
// The description lines as the source has them.
const std::string ownBody =
    "// Копирует строку “как есть” — без изменений…\n"
    "// mixed ASCII и Русский, 漢字 and €\n"
    "// “esc” \x1B[31m red\n";

TEST_F(Utf8Source, APipeGetsTheDescriptionInCp866) {
    // The word typed in UTF-8, given as CP866 bytes, or taken at a byte column of the line.
    const std::vector<std::vector<std::string>> runs = {
        {"-kкопия", "U.QZ"}, {"-k" + cp866Bytes("копия"), "U.QZ"},
        {"-su.c", "-l2", "-c10", "U.QZ"}, {"-su.c", "-l2", "-c19", "U.QZ"},
    };
    for (const auto& args : runs) {
        RunResult r = runVxbuild(dir.path(), args);
        EXPECT_OUTPUT(r.out, dosText(described(cp866Body)));
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(Utf8Source, VxcharsetUtf8GivesTheSourcesOwnBytesWithLf) {
    const std::string expected = described(ownBody);
    for (const char* value : {"VXCHARSET=UTF-8", "VXCHARSET=utf8"}) {
        RunResult r = runVxbuild(dir.path(), {"-kкопия", "U.QZ"}, {value});
        EXPECT_OUTPUT(r.out, expected);
        EXPECT_EQ(r.status, 0);
        // The -f file takes the same form.
        r = runVxbuild(dir.path(), {"-kкопия", "-fout.txt", "U.QZ"}, {value});
        EXPECT_EQ(r.status, 0);
        EXPECT_OUTPUT(dir.read("out.txt"), expected);
    }
    // Any other value keeps CP866 with CR LF.
    RunResult r = runVxbuild(dir.path(), {"-kкопия", "-fout.txt", "U.QZ"}, {"VXCHARSET=IBM866"});
    EXPECT_EQ(r.status, 0);
    EXPECT_OUTPUT(dir.read("out.txt"), dosText(described(cp866Body)));
}

TEST_F(Utf8Source, TheIndexListsTheKeywordInCp866) {
    RunResult r = runVxbuild(dir.path(), {"-kzz", "U.QZ"});
    EXPECT_OUTPUT(r.out, dosText("Слово \"zz\" в U.QZ не найдено\n\nC\ncopy\nК\nкопия\n"));
    r = runVxbuild(dir.path(), {"-kzz", "U.QZ"}, {"VXCHARSET=UTF-8"});
    EXPECT_OUTPUT(r.out, "Слово \"zz\" в U.QZ не найдено\n\nC\ncopy\nК\nкопия\n");
}

TEST_F(Utf8Source, ATerminalShowsTheOwnTextWithControlsAsGlyphs) {
    if (!vxtest::haveTmux()) GTEST_SKIP() << "no tmux";
    vxtest::Tmux term;
    ASSERT_TRUE(term.start(vxtest::shellQuote(VXBUILD_PATH) + " -kкопия U.QZ; echo END; sleep 600", 100, 20,
                           dir.path().string()));
    ASSERT_TRUE(term.waitFor("END")) << term.screen();
    const std::string screen = term.screen();
    for (const char* line : {"▄▄▄ копия ▄▄▄", "// Копирует строку “как есть” — без изменений…",
                             "// mixed ASCII и Русский, 漢字 and €", "// “esc” ←[31m red"})
        EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
}

}  // namespace
