// Code page 866 letter test and upper-casing.
#pragma once

// True for A-Z, a-z, '_', 0x80-0xAF and 0xE0-0xF3.
bool isWordLetter(char c);
// Latin and Cyrillic lower-case letters to upper case; everything else unchanged.
char toUpper866(char c);
// Upper-cases text in place up to its NUL; returns text.
char* strUpper866(char* text);
