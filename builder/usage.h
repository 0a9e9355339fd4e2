// The texts vxbuild writes straight to standard output: its banner and its usage text.
#pragma once

// An empty line and the credit line: the start of the usage text, and what -i with -f and
// -p print first.
extern const char* const builderBanner;

// Writes the usage text straight to standard output (not through the sink).
void printUsage(const char* programPath);

// Writes text and a line end straight to standard output.
void writeLine(const char* text);
