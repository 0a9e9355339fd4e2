// The language of messages, taken from the locale variables in the order the C library uses.
#include "platform/host/locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

// Derives the message language and the Unicode choice from locale variables. The two choose
// functions work only on the values given, while messageLanguage and localeShowsUnicode pass them
// the environment and keep the first answer, so a later change of the environment has no effect.
std::string languagePart(std::string_view value) {
    return std::string(value.substr(0, value.find_first_of("_.@")));
}

}  // namespace

std::string chooseMessageLanguage(const char* language, const char* lcAll, const char* lcMessages,
                                  const char* lang) {
    if (language) {
        // A priority list, "de_AT:de:en": the first entry is the user's language.
        std::string_view list = language;
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            const std::string_view entry = list.substr(0, colon);
            // Empty entries are skipped: ":de:en" gives "de". A list of colons alone falls through
            // to the other variables.
            if (!entry.empty()) return languagePart(entry);
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    for (const char* value : {lcAll, lcMessages, lang})
        if (value && *value) return languagePart(value);
    return "";
}

const std::string& messageLanguage() {
    static const std::string chosen =
        chooseMessageLanguage(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                              std::getenv("LANG"));
    return chosen;
}

bool chooseLocaleShowsUnicode(const char* lcAll, const char* lcCtype, const char* lang) {
    for (const char* value : {lcAll, lcCtype, lang}) {
        if (!value || !*value) continue;
        const std::string_view v = value;
        const std::string language = languagePart(v);
        // The first variable set decides alone: LC_ALL=C gives false even when LANG is
        // en_US.UTF-8.
        if (language == "C" || language == "POSIX") return false;
        const std::size_t dot = v.find('.');
        if (dot == std::string_view::npos) return false;
        // In "de_DE.UTF-8@euro" the dot is at 5 and the @ at 11, leaving 5 characters, "UTF-8".
        // Without an @ the count is huge and substr stops at the end.
        std::string codeset(v.substr(dot + 1, v.find('@', dot) - dot - 1));
        std::erase(codeset, '-');
        std::ranges::transform(codeset, codeset.begin(), [](unsigned char c) { return std::tolower(c); });
        return codeset == "utf8";
    }
    return false;
}

bool localeShowsUnicode() {
    static const bool chosen =
        chooseLocaleShowsUnicode(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    return chosen;
}
