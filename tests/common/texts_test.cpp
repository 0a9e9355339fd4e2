// The table of the system's texts: its forms, its formats, and that it holds every text of the
// programs.
#include "common/texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "platform/text/cp866.h"

namespace {

// The conversion specifications of a format in order: "%s", "%2d", "%.*s" ...
std::vector<std::string> conversions(const char* format) {
    std::vector<std::string> found;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        const char* start = p++;
        if (*p == '%') continue;
        while (*p && std::string_view("-+ #0123456789.*hljztL").find(*p) != std::string_view::npos) ++p;
        if (!*p) break;
        found.emplace_back(start, p + 1);
    }
    return found;
}

bool isAscii(const char* text) {
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// A UTF-8 text with a letter of U+0400-U+04FF (lead byte 0xD0-0xD3). Texts of other
// characters only ("▄▄▄ %s ▄▄▄") belong to no language.
bool hasCyrillic(const std::string& utf8) {
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]), next = static_cast<unsigned char>(utf8[i + 1]);
        if (lead >= 0xD0 && lead <= 0xD3 && (next & 0xC0) == 0x80) return true;
    }
    return false;
}

// The contents of the string literals outside comments of a C++ file, escapes resolved.
std::vector<std::string> stringLiterals(const std::string& code) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code.compare(i, 2, "//") == 0) {
            i = code.find('\n', i);
            if (i == std::string::npos) break;
        } else if (code.compare(i, 2, "/*") == 0) {
            i = code.find("*/", i + 2);
            if (i == std::string::npos) break;
            ++i;
        } else if (code[i] == '"' || code[i] == '\'') {
            const char quote = code[i];
            std::string text;
            for (++i; i < code.size() && code[i] != quote; ++i) {
                if (code[i] != '\\' || i + 1 == code.size()) {
                    text += code[i];
                    continue;
                }
                const char escaped = code[++i];
                text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            }
            if (quote == '"') found.push_back(text);
        }
    }
    return found;
}

// Every Cyrillic string literal of the programs' code, as CP866 bytes.
std::set<std::string> cyrillicLiterals() {
    namespace fs = std::filesystem;
    const fs::path root = VX_SOURCE_DIR;
    // The code-page and key tables hold characters, not texts; the text table is what is checked.
    const std::set<fs::path> skipped = {root / "platform/text/cp866.h", root / "platform/terminal/keyboard.cpp",
                                        root / "common/texts.cpp"};
    std::set<std::string> found;
    for (const char* dir : {"platform", "common", "engine", "builder", "tui", "viewer", "lsp", "vx"}) {
        if (!fs::exists(root / dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const fs::path& file = entry.path();
            if (skipped.count(file) || (file.extension() != ".cpp" && file.extension() != ".h")) continue;
            std::ifstream in(file, std::ios::binary);
            std::ostringstream code;
            code << in.rdbuf();
            for (const std::string& literal : stringLiterals(code.str()))
                if (hasCyrillic(literal)) found.insert(cp866::fromUtf8(literal));
        }
    }
    return found;
}

}  // namespace

TEST(Texts, TheLocaleLanguageChoosesTheColumn) {
    struct Case {
        const char* language;
        int column;
    };
    const Case cases[] = {
        {"", -1}, {"C", -1}, {"POSIX", -1}, {"ru", -1}, {"UTF-8", -1}, {"e", -1},
        {"en", 0}, {"de", 0}, {"fr", 0}, {"uk", 0}, {"ast", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(textColumn(c.language), c.column) << c.language;
}

TEST(Texts, ATextTakesItsFormInTheColumnAndStaysItselfOtherwise) {
    const char* system = errorText(ErrNotFound);
    EXPECT_EQ(textIn(system, -1), system);
    EXPECT_STREQ(textIn(system, 0), "Pattern not found");
    EXPECT_STREQ(textIn("Ошибка: %s"_866, 0), "Error: %s");
    // Looked up by its bytes, not by where it is stored.
    const std::string copy = "Ошибка: %s"_866;
    EXPECT_STREQ(textIn(copy.c_str(), 0), "Error: %s");
    // Data that is no system text passes unchanged.
    const char* data = "C:\\LIB\\MAIN.QZ";
    EXPECT_EQ(textIn(data, 0), data);
    EXPECT_EQ(localText(system), system);  // the tests run under the system's own locale
}

TEST(Texts, EveryRowHasEveryFormInAsciiWithTheSameConversions) {
    std::set<std::string> seen;
    for (const TextRow& row : textTable()) {
        const std::string shown = cp866::toUtf8(row.system);
        EXPECT_TRUE(seen.insert(row.system).second) << "twice: " << shown;
        for (std::size_t column = 0; column < textColumns; ++column) {
            const char* form = row.forms[column];
            ASSERT_NE(form, nullptr) << textLanguages[column] << " missing for " << shown;
            if (std::string_view(textLanguages[column]) == "en") {
                EXPECT_TRUE(isAscii(form)) << form;
            }
            EXPECT_EQ(conversions(form), conversions(row.system)) << shown << " / " << form;
        }
    }
}

TEST(Texts, TheConversionsOfAFormatAreFoundInOrder) {
    using List = std::vector<std::string>;
    EXPECT_EQ(conversions("%s\nLine %u; '%s' has length %u"), (List{"%s", "%u", "%s", "%u"}));
    EXPECT_EQ(conversions("Version %2d.%02d 100%% %.*s %c"), (List{"%2d", "%02d", "%.*s", "%c"}));
    EXPECT_EQ(conversions("no conversion"), List{});
}

TEST(Texts, EveryTextOfTheProgramsHasARowAndEveryRowIsUsed) {
    const std::set<std::string> literals = cyrillicLiterals();
    ASSERT_FALSE(literals.empty());
    for (const std::string& text : literals)
        EXPECT_NE(textIn(text.c_str(), 0), text.c_str())
            << "no row in common/texts.cpp for \"" << cp866::toUtf8(text) << "\"";
    for (const TextRow& row : textTable())
        EXPECT_EQ(literals.count(row.system), 1u) << "row used nowhere: " << cp866::toUtf8(row.system);
}

TEST(Texts, LiteralsAreReadOutsideComments) {
    using List = std::vector<std::string>;
    EXPECT_EQ(stringLiterals("f(\"a\\\"b\\n\"); // \"c\"\n/* \"d\" */ g('\"', \"e\");"),
              (List{"a\"b\n", "e"}));
}
