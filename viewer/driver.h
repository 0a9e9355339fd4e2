// The viewer's driver: command line, modes, start-up, first screen and shutdown.
#pragma once
#include <string>

// Runs the viewer on its arguments; returns the 16-bit exit status (the process exit code is
// its low 8 bits).
int runViewer(int argc, char** argv);

// Searches the current directory for *.VXP (hidden files too); name gets the full name of the
// first match. True only when exactly one project matched.
bool findSingleProject(std::string& name);

// Prints the usage text to standard output; the program name is taken from argv[0].
void printUsage(const char* argv0);
