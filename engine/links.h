// Keeping a library's source table and links in step with the source files.
#pragma once

// The Library operations of this file are declared in engine/library.h.

// Source and library names are equal when they differ only in the case of A-Z.
bool sameFileName(const char* a, const char* b);
