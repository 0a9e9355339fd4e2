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
