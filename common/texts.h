// The system's own texts in the language of the user's locale.
#pragma once
#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

// The languages of the translated columns of the text table, in column order. Any language
// not listed here, other than the system's own, gets the first column.
inline constexpr const char* textLanguages[] = {"en"};
inline constexpr std::size_t textColumns = std::size(textLanguages);

// One text: the system's own form (CP866) and one translation per column of textLanguages.
// A format keeps the conversion specifications of the system's form, in the same order.
struct TextRow {
    const char* system;
    const char* forms[textColumns];
};

// Every row of the table, in the order of common/texts.cpp.
std::span<const TextRow> textTable();

// The column for a language as messageLanguage gives it: -1 for the system's own texts (no
// language chosen, C, POSIX, Russian, or a value that names no language); the column of a
// listed language; 0 for every other language name (2 or 3 small Latin letters).
int textColumn(std::string_view language);

// The form of a system text in a column; the text itself for -1 or when it has no row.
const char* textIn(const char* systemText, int column);

// The form of a system text for the locale of this run. Only the system's own texts may pass
// through here, never data (names, keywords, description lines).
const char* localText(const char* systemText);

// For a program with no DOS past (vx): a run that names no language (no locale variable, C,
// POSIX) gets the first translation instead of the system's own texts, and Russian ones only
// where the locale asks for Russian. Called before anything is printed.
void useTranslationsByDefault();
