// vxbuild speaks English where the locale names another language than Russian, and its own
// texts, byte for byte, under C, POSIX and Russian locales.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/fixture_support.h"

namespace {

using Env = std::vector<std::string>;

// Written in UTF-8 with bare line feeds; dosText turns it into the program's output form before
// comparing. The match is on the whole text, so a changed word or space in the English usage must
// be changed here too.
const std::string englishUsage =
    "\nVXBUILD 1.04  Vexor reference library builder. (c) The Vexor team\n"
    "Creating and maintaining Vexor libraries\n"
    "vxbuild [-@Spec] [-command VXLib|-!List]\n"
    "where\n"
    " VXLib library file name\n"
    "-@Spec specification file             -!List list file of libraries\n"
    "command:\n"
    "-a create/update the specification    -r update all links\n"
    "-i information on the library         -o listing of the sources\n"
    "-u update/add the links of SrcFile    -d delete the links of SrcFile\n"
    "-p merge the libraries of the list    -fFileName write the help to FileName\n"
    "-sSrcFile source name                 -s!ListSrc list file of sources\n"
    "-k[\"]Word[\"] look up help on Word     -b word from the Windows Clipboard\n"
    "-lnn line number in SrcFile           -cnn column number in SrcFile\n"
    "\n For full information on 'Vexor' read the *.TXT files\n"
    " of the distribution.\n"
    "Examples:\n"
    "VXBUILD -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Help on the word under the cursor\n"
    "VXBUILD -u -s!asm.lst ASMREF.QZ  Update the links of the files listed in asm.lst\n"
    "VXBUILD -@CSPEC.QZ -a CLIB.QZ    Create/change the specification of CLIB.QZ\n";

// Environments that ask for another language than the system's.
const Env englishLocales[] = {
    {"LANG=en_US.UTF-8"},
    {"LANGUAGE=de:en", "LANG=C.UTF-8"},
    {"LC_MESSAGES=fr_FR.UTF-8"},
    {"LC_ALL=en_GB.UTF-8", "LANG=ru_RU.UTF-8"},
};
// Environments of the system's own texts; the tests run with LANG=C.UTF-8 and nothing else set.
const Env systemLocales[] = {
    {"-u", "LANG"},
    {"LC_ALL=C.UTF-8"},
    {"LANG=POSIX"},
    {"LANG=C"},
    {"LANG=ru_RU.UTF-8"},
    {"LANGUAGE=ru", "LANG=en_US.UTF-8"},
    {"LANG=", "LC_MESSAGES=C.UTF-8", "LANGUAGE="},
};

// Labels a failure with its table row, since the loops give the assertions no other sign of which
// environment was in use.
std::string shown(const Env& env) {
    std::string out;
    for (const std::string& e : env) out += e + " ";
    return out;
}

// A CP866 letter of the Russian alphabet: 0x80-0xAF, 0xE0-0xF7.
bool hasRussianLetter(const std::string& bytes) {
    for (char c : bytes) {
        // Where plain char is signed, bytes from 0x80 up are negative and neither range below
        // could match; the function would then report no Russian in any text.
        const auto b = static_cast<unsigned char>(c);
        // The gap from 0xB0 to 0xDF holds the box and block characters. The ▄ (0xDC) around a
        // looked-up word is among them, so English output may contain it without counting as
        // Russian.
        if ((b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF7)) return true;
    }
    return false;
}

// German and French rows expect English as well: the choice is between two languages, not one per
// locale. The last row also needs LC_ALL to win over a Russian LANG.
TEST(Language, TheUsageTextIsEnglishWhereTheLocaleNamesAnotherLanguage) {
    TempDir dir;
    for (const Env& env : englishLocales) {
        RunResult r = runVxbuild(dir.path(), {"-?"}, env);
        EXPECT_OUTPUT(r.out, dosText(englishUsage)) << shown(env);
        EXPECT_EQ(r.status, 0) << shown(env);
    }
}

TEST(Language, TheSystemsOwnTextsStayByteForByte) {
    SourceFixture f;
    f.makeLibrary("LIB.QZ", {"a.asm"});
    const std::vector<std::string> args = {"-i", "-kzeta", "-snothere.asm", "LIB.QZ"};
    // The reference is the program's own output with no environment added, so this half of the
    // test compares runs with each other and not with a fixed text. The rows share one library,
    // which works only while this command leaves what it reports unchanged.
    const std::string expected = runVxbuild(f.dir.path(), args).out;
    // Without this check the rows could all agree on English and still pass.
    ASSERT_TRUE(hasRussianLetter(expected)) << readable(expected);
    for (const Env& env : systemLocales) {
        EXPECT_OUTPUT(runVxbuild(f.dir.path(), {"-?"}, env).out, dosText(usageText())) << shown(env);
        EXPECT_OUTPUT(runVxbuild(f.dir.path(), args, env).out, expected) << shown(env);
    }
}

TEST(Language, AReportANotFoundLineAndTheInformationInEnglish) {
    SourceFixture f;
    RunResult r = runVxbuild(f.dir.path(), {"-a", "LIB.QZ", "-u", "-sa.asm", "-snothere.asm", "-kzeta"},
                             {"LANG=en_US.UTF-8"});
    // The output ends with the report on the missing source: there is no "Processing" line for
    // a.asm and no answer to -kzeta.
    EXPECT_OUTPUT(r.out, dosText(expand("Creating {D}\\LIB.QZ\n"
                                        "Default specification\n"
                                        "\n"
                                        "{D}\\LIB.QZ:\n"
                                        "Version         1.04\n"
                                        "Keywords:          0\n"
                                        "Sources:           0\n"
                                        "Description mark:    <!--\n"
                                        "Keyword start mark:  ~\n"
                                        "Keyword end mark:    #\n"
                                        "Comment:             No comment\n"
                                        "NOTHERE.ASM\n"
                                        "\n"
                                        "********************\n"
                                        "NOTHERE.ASM\n"
                                        "Error: Pattern not found\n",
                                        f.D)));
    EXPECT_EQ(r.status, 250);
    // LIB.QZ is the library the first run created. "Added  3" shows that run stored none of
    // a.asm's links. LANGUAGE alone brings English here, over the C.UTF-8 of LANG, and the update
    // is printed before the lookup although -kzeta comes first.
    r = runVxbuild(f.dir.path(), {"-kzeta", "-u", "-sa.asm", "LIB.QZ"}, {"LANGUAGE=en"});
    EXPECT_OUTPUT(r.out, dosText(expand("{D}\\LIB.QZ\n"
                                        "Processing the links of \"A.ASM\"\n"
                                        "Added  3\n"
                                        "Word \"zeta\" not found in the library\n\n",
                                        f.D) +
                                 SourceFixture::index({"alpha", "beta", "Gamma"})));
    // A word that is not found is no failure: the index is printed and the status stays 0.
    EXPECT_EQ(r.status, 0);
}

// Each run leaves its directory to the next, in an English and a system directory alike.
TEST(Language, NoRussianTextIsLeftInEnglishOutput) {
    // The order matters: the first row makes the LIB.QZ that later rows read, and M.QZ must exist
    // before the -p row merges it.
    const std::vector<std::vector<std::string>> runs = {
        {"-a", "LIB.QZ", "-u", "-sa.asm"},
        {"-@spec.txt", "-a", "S.QZ"},
        {"-i", "-o", "LIB.QZ"},
        {"-r", "-kalpha", "LIB.QZ"},
        {"-kzeta", "LIB.QZ"},
        {"-l2", "-kalpha", "LIB.QZ"},
        {"-a", "M.QZ", "-u", "-sb.c", "-sbad.asm", "-kopen"},
        {"-p", "LIB.QZ", "M.QZ"},
        {"-d", "-sa.asm", "LIB.QZ"},
        {"MISSING.QZ"},
        {"-snothere.asm", "LIB.QZ"},
        {"-k"},
    };
    // The rows change their libraries, so each language has its own directory; sharing one would
    // let the first run of a row alter what the second prints.
    SourceFixture english, system;
    for (SourceFixture* f : {&english, &system}) {
        f->dir.write("spec.txt", "KeyWordON=\r\n");
        // The keyword open gets no closing mark, and the other keyword is 70 characters long, so
        // the scan meets irregular declarations as well as the fixture's regular ones.
        f->dir.write("bad.asm", "; <!-- ~open~\r\n; no end\r\n; <!-- ~" + std::string(70, 'x') + "~\r\n");
    }
    for (const auto& args : runs) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        const std::string out = runVxbuild(english.dir.path(), args, {"LANG=en_US.UTF-8"}).out;
        const std::string own = runVxbuild(system.dir.path(), args).out;
        EXPECT_FALSE(hasRussianLetter(out)) << line << "\n" << readable(out);
        // Guards the check above: a row that printed nothing, or nothing translatable, would pass
        // as English without testing anything. Statuses are not compared, as several rows are
        // meant to fail.
        EXPECT_TRUE(hasRussianLetter(own)) << line << "\n" << readable(own);
    }
}

// Reports made while sources are scanned, on threads or not, are translated like the others.
TEST(Language, AKeywordOfAWrongLengthIsReportedInEnglish) {
    SourceFixture f;
    f.dir.write("odd.asm", "; odd\r\n; <!-- ~~ ~ok~\r\n");
    for (const auto& sources : {std::vector<std::string>{"-sodd.asm"}, {"-sodd.asm", "-sa.asm"}}) {
        std::vector<std::string> args{"-a", "NEW.QZ", "-u"};
        args.insert(args.end(), sources.begin(), sources.end());
        // Both rounds create NEW.QZ, stored as new.qz, so the second must not find the library of
        // the first. In the first round there is nothing to remove, which is no error.
        std::filesystem::remove(f.dir.path() / "new.qz");
        RunResult r = runVxbuild(f.dir.path(), args, {"LANGUAGE=en"});
        EXPECT_NE(r.out.find(dosText(f.D + "\\ODD.ASM\nLine 2; '~ ~ok~' has length 0\n")), std::string::npos) << r.out;
        // The first letter is left out so that the word is caught with a capital or a small
        // initial.
        EXPECT_EQ(r.out.find("\xE2\xE0\xAE\xAA\xA0"), std::string::npos);  // "трока" in CP866
    }
}

}  // namespace
