// The language of messages chosen from the locale variables.
#include "platform/host/locale.h"

#include <gtest/gtest.h>

// The tests check two choices made from locale variables: the language of messages, and whether
// the locale can show Unicode. The values are passed as arguments, null for a variable that is not
// set, so the environment of the test run plays no part. Each test walks a table of cases and
// prints the inputs of a row that fails.
TEST(Locale, TheFirstVariableSetAndNotEmptyNamesTheLanguage) {
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang;
        const char* chosen;
    };
    // The columns run from the strongest variable to the weakest. Territory, encoding and modifier
    // are cut off, so sr_RS@latin gives sr. The first column may be a list whose first entry with
    // a name wins, and it wins even over a C locale.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "C"},
        {nullptr, nullptr, nullptr, "POSIX", "POSIX"},
        {nullptr, nullptr, nullptr, "ru_RU.CP866", "ru"},
        {nullptr, nullptr, nullptr, "sr_RS@latin", "sr"},
        {nullptr, nullptr, "de_DE.UTF-8", "en_US.UTF-8", "de"},
        {nullptr, "C", "de_DE.UTF-8", "en_US.UTF-8", "C"},
        {"fr", "C", "de_DE.UTF-8", "en_US.UTF-8", "fr"},
        {"pt_BR:pt:en", nullptr, nullptr, "C", "pt"},
        {":en:ru", nullptr, nullptr, "C", "en"},  // an empty entry names nothing
        {"", "", "", "ru_RU.UTF-8", "ru"},         // empty values count as not set
        {":", nullptr, "", "en_GB", "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseMessageLanguage(c.language, c.lcAll, c.lcMessages, c.lang), c.chosen)
            << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(Locale, ALanguagesUtf8LocaleShowsUnicodeAndTheCLocaleNever) {
    struct Case {
        const char *lcAll, *lcCtype, *lang;
        bool shows;
    };
    // The first value that is not empty decides alone: C in lcAll hides the UTF-8 locale in lang.
    // C.UTF-8 gives false in spite of its encoding.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", true},
        {nullptr, nullptr, "C.UTF-8", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "ru_RU.CP866", false},
        {nullptr, nullptr, "en_US", false},
        {"C", nullptr, "en_US.UTF-8", false},
        {nullptr, "fr_FR.UTF-8", "C.UTF-8", true},
        {"", "", "pl_PL.UTF-8", true},  // empty values count as not set
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseLocaleShowsUnicode(c.lcAll, c.lcCtype, c.lang), c.shows)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");
}
