// Code page 866 letter test and upper-casing.
#include "common/charset.h"

bool isWordLetter(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' ||
           (u >= 0x80 && u <= 0xAF) || (u >= 0xE0 && u <= 0xF3);
}

char toUpper866(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xA0 && u <= 0xAF)) u -= 0x20;
    else if (u >= 0xE0 && u <= 0xEF) u -= 0x50;
    else if (u == 0xF1 || u == 0xF3) u -= 1;
    return static_cast<char>(u);
}

char* strUpper866(char* text) {
    for (char* p = text; *p; ++p) *p = toUpper866(*p);
    return text;
}
