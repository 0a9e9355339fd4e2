// Code page 866 letter test and upper-casing.
#include "common/charset.h"

// Tests and upper-cases CP866 bytes by their unsigned value, since a plain char can be negative
// from 0x80 up.
bool isWordLetter(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' ||
           (u >= 0x80 && u <= 0xAF) || (u >= 0xE0 && u <= 0xF3);
}

char* strUpper866(char* text) {
    for (char* p = text; *p; ++p) *p = toUpper866(*p);
    return text;
}
