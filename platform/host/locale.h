// The language the user's locale asks messages to be written in.
#pragma once
#include <string>

// The language part of the first of LANGUAGE (its first non-empty ':'-separated entry),
// LC_ALL, LC_MESSAGES and LANG that is set and not empty: the value up to its first '_',
// '.' or '@'. "en" for en_US.UTF-8, "C" for C.UTF-8, "POSIX" for POSIX, empty when none is
// set. Read from the environment once per run.
const std::string& messageLanguage();

// The same choice from given values, a null pointer for a variable that is not set.
std::string chooseMessageLanguage(const char* language, const char* lcAll, const char* lcMessages,
                                  const char* lang);

// Whether the user's locale is a language's with the UTF-8 character set: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty names UTF-8 ("en_US.UTF-8", "de_DE.utf8") and
// a language other than C or POSIX. The C locale, C.UTF-8 included, keeps the system's own
// display. Read from the environment once per run.
bool localeShowsUnicode();
bool chooseLocaleShowsUnicode(const char* lcAll, const char* lcCtype, const char* lang);
