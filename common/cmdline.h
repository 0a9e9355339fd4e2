// Command-line conventions both programs share: options against names, --help and --version.
#pragma once
#include <string>

// An argument that begins with "-", or with "/" unless it names an existing host file or
// directory: "/h" and "/kWord" are options, "/home/ann/c.qz" (when it exists) is a name.
// The "-" forms are options whatever exists, and so is "/" alone (the empty option).
bool isOptionArgument(const char* arg);

// The two whole-word options of a Unix command line.
enum class LongOption { none, help, version };
LongOption longOption(const char* arg);

// "vxview 1.04 (373804e-dirty)": the program, its version and the build's version-control
// id, the last left out (with its brackets) when the build had none.
std::string versionLine(const char* program);
