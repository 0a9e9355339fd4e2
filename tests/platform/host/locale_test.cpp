// The language of messages chosen from the locale variables.
#include "platform/host/locale.h"

#include <gtest/gtest.h>

TEST(Locale, TheFirstVariableSetAndNotEmptyNamesTheLanguage) {
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang;
        const char* chosen;
    };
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
