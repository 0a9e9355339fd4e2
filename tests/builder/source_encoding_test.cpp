// vxbuild reads a source as UTF-8 text or as CP866 by the whole file: a CP866 word that
// happens to be valid UTF-8 (Ёлка, чай, щипцов) stays CP866 in a file that is not UTF-8.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "builder/vxbuild_support.h"
#include "platform/text/cp866.h"

namespace {

// The lines vxbuild prints for word of library lib from source file: its banner, then body.
std::string described(const TempDir& dir, const std::string& lib, const std::string& file, const std::string& word,
                      const std::string& body) {
    return dosText(dir.dos(lib) + "\n" + dir.dos(file) + "\n▄▄▄ " + word + " ▄▄▄\n") + body;
}

// printf '; <!-- ~Ёлка~\r\n; текст\r\n; <!-- #Ёлка#\r\n' | iconv -f UTF-8 -t CP866 > tree.asm
TEST(SourceEncoding, ACp866KeywordThatIsValidUtf8IsIndexedAndFoundInCp866) {
    TempDir dir;
    dir.write("tree.asm", cp866Bytes("; <!-- ~Ёлка~\r\n; текст\r\n; <!-- #Ёлка#\r\n"));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "T.QZ", "-u", "-stree.asm"}).status, 0);
    EXPECT_NE(dir.read("t.qz").find(cp866Bytes("Ёлка")), std::string::npos);

    RunResult r = runVxbuild(dir.path(), {"-kzz", "T.QZ"});
    EXPECT_OUTPUT(r.out, dosText("Слово \"zz\" в T.QZ не найдено\n\nЁ\nЁлка\n"));
    const std::string expected = described(dir, "T.QZ", "TREE.ASM", "Ёлка", dosText("; \n; текст\n; \n"));
    // Typed in UTF-8, given as CP866 bytes, or taken at line 1, column 10 (its л) of the source.
    const std::vector<std::vector<std::string>> runs = {
        {"-kЁлка", "T.QZ"}, {"-k" + cp866Bytes("Ёлка"), "T.QZ"}, {"-stree.asm", "-l1", "-c10", "T.QZ"}};
    for (const auto& args : runs) {
        r = runVxbuild(dir.path(), args);
        EXPECT_OUTPUT(r.out, expected);
        EXPECT_EQ(r.status, 0);
    }
}

// A reference of tea things as a DOS editor writes it; the lines of чай are valid UTF-8 in
// CP866 but one, the declarations of all five Russian words are.
const std::vector<std::string> teaText = [] {
    std::vector<std::string> lines = {"; Чайный справочник: слова и описания.", "; <!-- ~tea~", "; tea: see @чай@.",
                                      "; <!-- #tea#", "; <!-- ~чай~", "; чай чем щипцов", "; Заваривают крепкий чай.",
                                      "; <!-- #чай#"};
    for (const char* word : {"чем", "чек", "щипцов", "Ёлка"})
        for (const std::string& l : {"; <!-- ~" + std::string(word) + "~", "; " + std::string(word),
                                     "; <!-- #" + std::string(word) + "#"})
            lines.push_back(l);
    // The code the descriptions go with.
    for (int i = 0; i < 40; ++i)
        lines.push_back("        mov     ax, [bx+" + std::to_string(2 * i) + "]   ; слово " + std::to_string(i));
    return lines;
}();

std::string joined(const std::vector<std::string>& lines, const char* end) {
    std::string text;
    for (const std::string& l : lines) text += l + end;
    return text;
}

// The same text in CP866, in UTF-8, and in CP866 behind a UTF-8 part longer than the scan's
// first reading: every Russian word is found and described in CP866 from all three.
TEST(SourceEncoding, Cp866Utf8AndMixedSourcesGiveTheSameWords) {
    TempDir dir;
    std::string utf8Part = "; <!-- ~копия~\n; Копирует “как есть”.\n; <!-- #копия#\n";
    while (utf8Part.size() < 100 * 1024) utf8Part += "; Русский текст в UTF-8, строка за строкой.\n";
    const struct {
        const char* file;
        std::string bytes;
    } sources[] = {
        {"tea866.asm", cp866Bytes(joined(teaText, "\r\n"))},
        {"tea8.asm", joined(teaText, "\n")},
        {"mixed.asm", utf8Part + cp866Bytes(joined(teaText, "\r\n"))},
    };
    const struct {
        const char* word;
        std::string body;
    } words[] = {
        {"чай", "; \n; чай чем щипцов\n; Заваривают крепкий чай.\n; \n"},
        {"чем", "; \n; чем\n; \n"},
        {"чек", "; \n; чек\n; \n"},
        {"щипцов", "; \n; щипцов\n; \n"},
        {"Ёлка", "; \n; Ёлка\n; \n"},
        {"tea", "; \n; tea: see @чай@.\n; \n"},
    };
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        const std::string lib = "L" + std::to_string(i) + ".QZ";
        dir.write(sources[i].file, sources[i].bytes);
        ASSERT_EQ(runVxbuild(dir.path(), {"-a", lib, "-u", "-s" + std::string(sources[i].file)}).status, 0);
        for (const auto& w : words) {
            RunResult r = runVxbuild(dir.path(), {"-k" + std::string(w.word), lib});
            EXPECT_OUTPUT(r.out, described(dir, lib, sources[i].file, w.word, dosText(w.body))) << sources[i].file;
            EXPECT_EQ(r.status, 0) << sources[i].file;
        }
    }
    // In the mixed file the UTF-8 part is CP866 too: its keyword is the CP866 reading of its
    // bytes (╨║╨╛╨┐╨╕╤П), its lines come byte for byte.
    RunResult r = runVxbuild(dir.path(), {"-k" + cp866::toUtf8Text("копия"), "L2.QZ"});
    EXPECT_OUTPUT(r.out, described(dir, "L2.QZ", "mixed.asm", cp866::toUtf8Text("копия"),
                                   dosText("; \n") + "; Копирует “как есть”.\r\n" + dosText("; \n")));
    EXPECT_EQ(r.status, 0);
    r = runVxbuild(dir.path(), {"-kкопия", "L2.QZ"});
    EXPECT_EQ(r.out.find("▄▄▄"_866), std::string::npos) << readable(r.out);
}

}  // namespace
