// The viewer's driver: command line, modes, start-up, first screen and shutdown.
#pragma once

// Runs the viewer on its arguments; returns the 16-bit exit status (the process exit code is
// its low 8 bits).
int runViewer(int argc, char** argv);

// Searches the current directory for *.VXP (hidden files too); the name buffer (80 bytes) gets
// the full name of the first match. True only when exactly one project matched and its full
// name fits the buffer; *tooLong (when given) tells the latter apart.
bool findSingleProject(char* name, bool* tooLong = nullptr);

// Prints the usage text to standard output; the program name is taken from argv[0].
void printUsage(const char* argv0);
