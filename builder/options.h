// The work of vxbuild: option handlers, library names, the operations and the run state.
#pragma once

class Arguments;
class LibrarySet;

// The empty source list, the set and the inputs of a new run.
void createRunState();

// Acts on an option letter (upper-cased) that takes an argument. optionText is the option
// from its letter on, as typed. False ends the run (runStatus tells how).
bool handleOption(char letter, char* argument, const char* optionText, Arguments& rest);

// Opens a library named on the command line. False ends the run.
bool handleLibraryName(char* name);

// The operations after the last argument, in their fixed order.
void performOperations(const char* programPath);

// Undoes the output redirection (cutting the output file to this run's output), closes
// every library and frees the run state.
void releaseRunState();

// The set of the run (null outside a run); for the reports and the tests.
LibrarySet* runLibrarySet();
