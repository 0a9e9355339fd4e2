// A directory with two marked sources and libraries built from them, for the vxbuild tests.
#include "builder/fixture_support.h"

#include <gtest/gtest.h>

#include "platform/text/cp866.h"

// alpha and beta share the second line, so both links get its offset, 9: the first line is 7
// characters and CR LF. @Gamma@ stands before the declaration of Gamma, so a search for that line
// must include the tildes.
const std::string SourceFixture::asmText =
    "; a.asm\r\n"
    "; <!-- ~alpha~ ~beta~\r\n"
    "; alpha and beta text\r\n"
    "; see @Gamma@\r\n"
    "; <!-- #alpha# #beta#\r\n"
    "; <!-- ~Gamma~\r\n"
    "; gamma text\r\n"
    "; <!-- #Gamma#\r\n";

const std::string SourceFixture::cText =
    "/* <!-- ~delta~\r\n"
    "   delta text\r\n"
    "   <!-- #delta# */\r\n"
    "int delta;\r\n";

// The times are set after the writes, since writing a file would change its modification time
// again. D can be taken from dir because dir is declared before it.
SourceFixture::SourceFixture() : D(dir.dos()) {
    dir.write("a.asm", asmText);
    dir.write("b.c", cText);
    setLocalTime(dir.path() / "a.asm", 2024, 3, 15, 10, minuteA, 30);
    setLocalTime(dir.path() / "b.c", 2024, 3, 15, 10, minuteB, 30);
}

// "~alpha~" is found at 16 in asmText and the LF before it at 8, which gives 9. On the first line
// there is no LF before the match, hence 0. A missing text fails the test but does not stop it.
std::int32_t SourceFixture::lineOffset(const std::string& text, const std::string& what) {
    std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    std::size_t start = text.rfind('\n', at);
    return static_cast<std::int32_t>(start == std::string::npos ? 0 : start + 1);
}

// The size is read at the call, so it follows a rewritten a.asm, while the time stays the one set
// in the constructor.
LibSource SourceFixture::sourceA() const {
    return {D + "\\A.ASM", packedTime(10, minuteA, 30), packedDate(2024, 3, 15),
            static_cast<std::int32_t>(dir.read("a.asm").size())};
}

LibSource SourceFixture::sourceB() const {
    return {D + "\\B.C", packedTime(10, minuteB, 30), packedDate(2024, 3, 15),
            static_cast<std::int32_t>(dir.read("b.c").size())};
}

// ASSERT_EQ returns from this function only; the calling test runs on after a failed build.
void SourceFixture::makeLibrary(const std::string& name, const std::vector<std::string>& sources) {
    std::vector<std::string> args = {"-a", name, "-u"};
    for (const auto& s : sources) args.push_back("-s" + s);
    RunResult r = runVxbuild(dir.path(), args);
    ASSERT_EQ(r.status, 0) << readable(r.out);
}

// Each link is source index, line offset, word. They go alphabetically without regard to case, so
// Gamma of source 0 follows delta of source 1.
std::vector<LibKeyword> SourceFixture::linksAB() const {
    std::int32_t ab = lineOffset(asmText, "~alpha~"), g = lineOffset(asmText, "~Gamma~");
    return {{0, ab, "alpha"}, {0, ab, "beta"}, {1, 0, "delta"}, {0, g, "Gamma"}};
}

std::string SourceFixture::alphaDescription(const std::string& library) const {
    return D + "\\" + library + "\n" + D + "\\A.ASM\n" +
           "▄▄▄ alpha ▄▄▄\n"
           "; \n"
           "; alpha and beta text\n"
           "; see @Gamma@\n"
           "; \n";
}

std::string SourceFixture::info(const std::string& library, int keywords,
                                const std::vector<std::string>& sources, const LibSpec& spec) const {
    char counts[128];
    std::snprintf(counts, sizeof counts, "Число КС:         %2d\nЧисло источников: %2d\n", keywords,
                  static_cast<int>(sources.size()));
    std::string out = "\n" + D + "\\" + library + ":\n" + "Версия          1.04\n" + counts +
                      "Маркировка описаний: " + spec.beginMark + "\n" + "Начало объявления КС:" +
                      spec.keyWordOn + "\n" + "Конец объявления КС: " + spec.keyWordOff + "\n" +
                      "Комментарий:         " + spec.refComment + "\n";
    for (const auto& s : sources) out += D + "\\" + s + "\n";
    return out;
}

// Lower case is folded for the heading: alpha, Gamma give A, alpha, G, Gamma. A word starting with
// any other character gets no heading and leaves the current one in force. Words must come grouped
// by letter, or a heading repeats.
std::string SourceFixture::index(const std::vector<std::string>& keywords) {
    std::string out;
    char heading = 0;
    for (const auto& k : keywords) {
        char first = k[0];
        if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
        bool letter = (first >= 'A' && first <= 'Z') || first == '_';
        if (letter && first != heading) {
            out += first;
            out += "\n";
            heading = first;
        }
        out += k + "\n";
    }
    return out;
}
