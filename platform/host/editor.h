// The user's editor, opened on a file at a line.
#pragma once
#include <string>

// The shell command line that opens hostPath at line: the editor named by VISUAL, else by
// EDITOR (the first set and not empty, taken as the shell takes words, so that it may hold
// options), else vi; then +LINE and the path, quoted.
std::string editorCommand(const char* visual, const char* editor, long line, const std::string& hostPath);

// Opens hostPath at line in the user's editor in the terminal (given back meanwhile, as a stop
// gives it) and waits for the editor to end: its exit status, -1 when it could not be run or
// there is no terminal.
int runEditor(long line, const std::string& hostPath);
