// Full-path resolution of user names and the small path and text helpers shared by all.
#pragma once
#include <cstddef>
#include <string>

// Size of every full-name field and buffer: 79 characters and the NUL.
inline constexpr std::size_t FullPathSize = 80;

// The first character that is neither a blank nor a tab.
const char* skipBlanks(const char* text);
char* skipBlanks(char* text);

// "LIB." becomes "LIB"; "A.B" and "A" stay.
void stripTrailingDot(char* name);

// The character after the last "\" (or "/"), or the whole path.
const char* baseName(const char* path);
char* baseName(char* path);

// A new copy of text (new[]); with a slot, its old text is freed and the copy stored there.
// No memory: nullptr and the slot unchanged.
char* replaceText(char** slot, const char* text);
// The slot takes a copy of text, or is freed and emptied when text is null.
void assignText(char** slot, const char* text);

// Adds c and a new NUL; returns text. Pre: text has room for one more character.
char* appendChar(char* text, char c);

// Copies at most n characters and puts a NUL at position n. Pre: destination holds n + 1.
char* copyBounded(char* destination, const char* source, std::size_t n);

// How a program shows the names of files in its messages: in DOS form (the builder, and the
// viewer under the system's own texts), or as the host spells them.
enum class NameForm {
    dos,
    hostWhereEnglish,  // host names where the texts are English (the locale's language asks)
    host,
};
// A full DOS name as the program shows it: in host form ("C:\TMP\REF.QZ" as "/tmp/ref.qz",
// a missing last component spelled as it would be created) where the name form asks for that
// and the name can be resolved; otherwise as it is.
std::string shownName(const char* dosName, NameForm form);

// A file or directory of that name exists.
bool fileExists(const char* name);

// "C:\" or "C:\DIR\SUB" into buffer; returns the length, or 0 (buffer empty when size
// allows) when it does not fit size bytes with its NUL.
int currentDirectory(char* buffer, std::size_t size);
// The same, of any length.
std::string currentDirectory();

// Makes a "X:" prefix's drive current, then changes to the path; true on success.
bool changeDirectory(const char* path);

// Full DOS path of name, of any length; true when the file exists (here or along PATH).
// The current drive and directory are the same afterwards.
bool locateFile(const char* name, std::string& fullPath);
// The same into an 80-byte field (FullPathSize bytes): a full path (or a name) longer than
// 79 characters is refused: fullPath is empty, the result false and *tooLong (when given) true.
bool locateFile(const char* name, char* fullPath, bool* tooLong = nullptr);

// locateFile of a source named as typed (not upper-cased): the full path of today, upper
// case, unless that would lead to another file than the spelling typed (two files whose names
// differ only in case), and then the name that tells it apart (dosDistinctName).
bool locateSource(const char* name, std::string& fullPath);

// The directory that entering a directory part gave, kept for the next names of a list:
// a list is located as it stands when it is read, so one part is entered once.
struct LocatedDirectory {
    std::string part;
    std::string directory;
};
// locateSource for the names of one list, one after another, with what they share.
bool locateListed(const char* name, std::string& fullPath, LocatedDirectory& last);

// Names stored in an 80-byte field of a file (a library's source entry) hold 79 characters.
inline constexpr std::size_t storedNameLimit = FullPathSize - 1;

// A name with a drive or from the root: it does not depend on any directory.
bool isFullName(const char* name);

// The name a file stores for fullName (a full DOS path), the file lying in holderDirectory
// (a full DOS path too): fullName itself when it fits the field, else the path relative to
// holderDirectory ("SRC\RING\RING.H", "..\INCLUDE\X.H"). With relative set the relative
// form is taken wherever fullName lies in holderDirectory or below it. False when no form
// fits: the name cannot be stored.
bool storedNameOf(const std::string& fullName, const std::string& holderDirectory, bool relative,
                  std::string& stored);
// The full name a stored name stands for: a full one as it is, a relative one resolved
// against holderDirectory (never against the current directory), "." and ".." taken out.
std::string fullNameOf(const std::string& stored, const std::string& holderDirectory);
