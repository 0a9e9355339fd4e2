// The frame of a vx run: the command line, the verb it names, the run and its status.
#pragma once
#include <string>

// One whole run; returns the process exit status (0, 1 or 2).
int runVx(int argc, char** argv);

// The usage of vx and the list of verbs with their summaries (UTF-8).
std::string generalHelp();
