// Where the libraries of a run are named: -L and --list, VXLIBS, the nearest .vexor file
// (found from the working directory upward), the user's configuration; and the making of a
// project's library.
#pragma once
#include <string>
#include <vector>

class Library;
class VxRun;

// The file that makes a directory a project: the names of its libraries, one a line,
// relative to the file's directory.
inline constexpr const char* projectFileName = ".vexor";

// The libraries named, as absolute host paths, in the order of the first of the places that
// names any. False, said, when a names file cannot be read or no place names a library.
// namedIn, when given, gets for each path the names file that named it (absolute), or ""
// where -L, VXLIBS or standard input did.
bool findLibraries(VxRun& run, std::vector<std::string>& paths, std::vector<std::string>* namedIn = nullptr);

// The names of a names file (a .vexor file, the configuration, a --list file; "-" is
// standard input, its names relative to the working directory): one a line, blank lines and
// lines that begin with '#' passed over, each made absolute from the file's directory.
bool readNamesFile(VxRun& run, const std::string& name, std::vector<std::string>& paths);

// Names the library (a host path) in the names file, on a line of its own right after the
// line that names after, and in that line's form (relative or absolute); at the end, relative
// to the file's directory, when no line names after. False, said, when the file cannot be
// read or written.
bool addToNamesFile(VxRun& run, const std::string& file, const std::string& after, const std::string& library);

// The nearest .vexor at or above the directory; empty when there is none.
std::string nearestProjectFile(const std::string& directory);

// Creates the library of a project (vx new, vx init) at the host path, with the default
// marking, or with the marking and the naming of like (the next library of a set). The one
// place where a library is created for vx: a library whose source names move with it is made
// here. Null, said, when it cannot be made.
Library* createProjectLibrary(VxRun& run, const std::string& hostPath, const Library* like = nullptr);
