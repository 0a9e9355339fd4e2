// Full-path resolution of user names and the small path and text helpers.
#include "common/paths.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/charset.h"
#include "common/texts.h"
#include "platform/files/dosfs.h"
#include "platform/host/locale.h"
#include "platform/text/cp866.h"

namespace {

// The host allows components of 255 bytes; DOS names kept 12.
constexpr std::size_t ComponentLimit = 255;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool endsWithSeparator(const std::string& s) { return !s.empty() && isSeparator(s.back()); }

// A root already ends in a separator: "C:\" and "X" give "C:\X", while "C:\A" and "X" need one
// added.
std::string withFile(const std::string& dir, const std::string& file) {
    return endsWithSeparator(dir) ? dir + file : dir + "\\" + file;
}

// Splits a name into its directory part and file part; false when it has no directory part.
// The root stays in the directory part ("\X" -> "\", "C:\X" -> "C:\"), and a bare drive
// prefix is one ("C:X" -> "C:").
bool splitName(const std::string& name, std::string& dir, std::string& file) {
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (isSeparator(name[i])) cut = i;
    if (cut == std::string::npos) {
        if (name.size() >= 2 && name[1] == ':') {
            dir = name.substr(0, 2);
            file = name.substr(2);
            return true;
        }
        return false;
    }
    file = name.substr(cut + 1);
    // The root keeps its separator because "C:" alone means the current directory of the drive.
    // "C:\X" is cut at 2 and keeps "C:\"; "C:\A\X" is cut at 4 and gives "C:\A".
    const bool root = cut == 0 || (cut == 2 && name[1] == ':');
    dir = name.substr(0, root ? cut + 1 : cut);
    return true;
}

// prefix counts the leading characters that are not part of the component, such as 3 for "C:\DIR".
// It must not exceed the length of piece, or the unsigned subtraction wraps.
bool enterPiece(const std::string& piece, std::size_t prefix) {
    if (piece.size() - prefix > ComponentLimit) return false;
    return changeDirectory(piece.c_str());
}

// Enters the directory part piece by piece; on failure the directory it started from is
// current again.
bool enterDirectory(const std::string& part) {
    const std::string saved = dosSaveDirectory();
    const std::size_t colon = part.find(':');
    // A colon is accepted only as the second character, after a drive letter.
    bool ok = colon == std::string::npos || colon == 1;
    std::size_t from = 0;
    if (ok && colon == 1) {
        // With a drive the first piece is the drive, the root and the first directory.
        std::size_t end = part.size() > 3 ? part.find_first_of("\\/", 3) : std::string::npos;
        // For "C:\A\B" the separator is found at 4, so the first piece is "C:\A" and the rest
        // starts at 5. For "C:A\B" it is found at 3 and the first piece is "C:A".
        std::string first = part.substr(0, end);
        ok = enterPiece(first, isSeparator(first.size() > 2 ? first[2] : 0) ? 3 : 2);
        from = end == std::string::npos ? part.size() : end + 1;
    } else if (ok && !part.empty() && isSeparator(part[0])) {
        // The root is entered first, so that the remaining pieces can be entered relative to it.
        ok = changeDirectory("\\");
        from = 1;
    }
    while (ok && from < part.size()) {
        std::size_t end = part.find_first_of("\\/", from);
        if (end == std::string::npos) end = part.size();
        // Doubled separators give empty pieces, which are skipped.
        if (end > from) ok = enterPiece(part.substr(from, end - from), 0);
        from = end + 1;
    }
    // Some pieces may have been entered before the one that failed, so the starting directory is
    // restored.
    if (!ok) dosRestoreDirectory(saved);
    return ok;
}

bool refuse(char* fullPath, bool* tooLong) {
    fullPath[0] = '\0';
    if (tooLong) *tooLong = true;
    return false;
}

// A path split at its separators: "C:\A\B" is the drive "C:" and A, B; "\A" has no drive.
struct SplitPath {
    // The split does not record whether the path began at the root: "A\B" and "\A\B" give the same
    // parts, so a caller that cares must ask isFullName.
    std::string drive;
    std::vector<std::string> parts;
};

SplitPath splitPath(const std::string& path) {
    SplitPath out;
    std::size_t from = 0;
    if (path.size() >= 2 && path[1] == ':') {
        out.drive = path.substr(0, 2);
        from = 2;
    }
    while (from < path.size()) {
        std::size_t end = path.find_first_of("\\/", from);
        if (end == std::string::npos) end = path.size();
        if (end > from) out.parts.push_back(path.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

std::string joined(const SplitPath& path) {
    std::string out = path.drive;
    for (const std::string& part : path.parts) out += "\\" + part;
    // Without parts the result is the root, "C:\", and not the bare drive "C:".
    if (path.parts.empty()) out += "\\";
    return out;
}

bool sameDrive(const std::string& a, const std::string& b) {
    // A path without a drive counts as being on C, so "\A" and "c:\B" share a drive.
    auto letter = [](const std::string& d) { return d.empty() ? 'C' : toUpper866(d[0]); };
    return letter(a) == letter(b);
}

// fullName relative to directory, both full names; below tells whether it lies in it or
// under it. False when they share no drive.
bool relativePath(const std::string& fullName, const std::string& directory, std::string& relative, bool& below) {
    if (!isFullName(fullName.c_str()) || !isFullName(directory.c_str())) return false;
    const SplitPath file = splitPath(fullName), dir = splitPath(directory);
    if (!sameDrive(file.drive, dir.drive)) return false;
    std::size_t common = 0;
    // The last part of the file is never matched against a directory, so a name always remains.
    // For C:\P\INC\X.H seen from C:\P\SRC, P is common, and the result is "..\INC\X.H". Parts are
    // compared exactly, case included.
    while (common < dir.parts.size() && common + 1 < file.parts.size() && file.parts[common] == dir.parts[common])
        ++common;
    below = common == dir.parts.size();
    relative.clear();
    for (std::size_t i = common; i < dir.parts.size(); ++i) relative += "..\\";
    for (std::size_t i = common; i < file.parts.size(); ++i) {
        if (i > common) relative += '\\';
        relative += file.parts[i];
    }
    // Nothing is left when fullName is a bare root and so is directory.
    return !relative.empty();
}

// The path of any length into fullPath; the result of the search.
bool locate(const char* name, std::string& fullPath, LocatedDirectory* last) {
    const std::string given(name);
    std::string dirPart, filePart;
    const bool hasDirectory = splitName(given, dirPart, filePart);

    if (fileExists(name)) {
        std::string dir;
        // The directory is reused when the part has the same spelling as the one before; an empty
        // directory means nothing is kept yet.
        if (last && hasDirectory && !last->directory.empty() && last->part == dirPart) {
            dir = last->directory;
        } else if (hasDirectory) {
            const std::string saved = dosSaveDirectory();
            enterDirectory(dirPart);  // a part that cannot be entered leaves the current one
            dir = currentDirectory();
            dosRestoreDirectory(saved);
            if (last) *last = {dirPart, dir};
        } else {
            dir = currentDirectory();
            // splitName left filePart unset, as the name has no directory part.
            filePart = given;
        }
        fullPath = withFile(dir, filePart);
        return true;
    }
    std::string found;
    if (dosSearchPath(name, found)) {
        fullPath = found;
        return true;
    }
    if (hasDirectory) {
        std::string dir;
        // The file was not found, but a full path is still wanted: its directory part is looked up
        // and the file name added. If that fails too, the name is handed back as given.
        fullPath = dosSearchPath(dirPart.c_str(), dir) ? withFile(dir, filePart) : given;
    } else {
        fullPath = withFile(currentDirectory(), given);
    }
    return false;
}

bool locateTyped(const char* name, std::string& fullPath, LocatedDirectory* last) {
    std::string upper(name);
    strUpper866(upper.data());
    if (!locate(upper.c_str(), fullPath, last)) return false;
    // Only a spelling with small letters can lead elsewhere than its upper case does.
    std::string distinct;
    // The cheap comparison comes first, so a name typed in upper case costs no further look at the
    // files. Without a distinct name the upper-case path stays.
    if (upper != name && dosTwoFiles(fullPath.c_str(), name) && dosDistinctName(name, distinct))
        fullPath = distinct;
    return true;
}

}  // namespace

const char* skipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

char* skipBlanks(char* text) {
    return const_cast<char*>(skipBlanks(static_cast<const char*>(text)));
}

void stripTrailingDot(char* name) {
    const char* dot = std::strrchr(name, '.');
    // Only one dot goes: "A.." becomes "A.".
    if (dot != nullptr && dot[1] == '\0') name[dot - name] = '\0';
}

const char* baseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (isSeparator(*p)) base = p + 1;
    return base;
}

char* baseName(char* path) { return const_cast<char*>(baseName(static_cast<const char*>(path))); }

char* replaceText(char** slot, const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy == nullptr) return nullptr;
    // The copy is complete before the old text is freed, so text may point into the slot's own
    // text.
    std::memcpy(copy, text, size);
    if (slot != nullptr) {
        delete[] *slot;
        *slot = copy;
    }
    return copy;
}

void assignText(char** slot, const char* text) {
    if (text) {
        replaceText(slot, text);
        return;
    }
    delete[] *slot;
    *slot = nullptr;
}

char* appendChar(char* text, char c) {
    const std::size_t n = std::strlen(text);
    text[n] = c;
    text[n + 1] = '\0';
    return text;
}

char* copyBounded(char* destination, const char* source, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && source[i] != '\0'; ++i) destination[i] = source[i];
    destination[i] = '\0';
    // A shorter source gets two NULs: "AB" with n = 5 has one at 2 and one at 5, and the bytes
    // between are left as they were.
    destination[n] = '\0';
    return destination;
}

bool fileExists(const char* name) {
    FindData found;
    return dosFindFirst(name, AttrAll, found);
}

int currentDirectory(char* buffer, std::size_t size) {
    const std::string dir = dosCurrentDirectory();
    if (dir.size() + 1 > size) {
        if (size > 0) buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<int>(dir.size());
}

std::string currentDirectory() { return dosCurrentDirectory(); }

bool changeDirectory(const char* path) {
    if (path[0] != '\0' && path[1] == ':') {
        // Drives are numbered from 0, so "C:" and "c:" both give 2.
        const int drive = static_cast<unsigned char>(toUpper866(path[0])) - 'A';
        if (!dosSetDrive(drive)) return false;
    }
    return dosChangeDirectory(path);
}

bool locateFile(const char* name, std::string& fullPath) { return locate(name, fullPath, nullptr); }

bool locateFile(const char* name, char* fullPath, bool* tooLong) {
    if (tooLong) *tooLong = false;
    if (std::strlen(name) >= FullPathSize) return refuse(fullPath, tooLong);
    std::string full;
    const bool found = locate(name, full, nullptr);
    // A short name can still give a long path when its directory is deep, so the result is checked
    // as well as the name.
    if (full.size() >= FullPathSize) return refuse(fullPath, tooLong);
    std::memcpy(fullPath, full.c_str(), full.size() + 1);
    return found;
}

bool locateSource(const char* name, std::string& fullPath) { return locateTyped(name, fullPath, nullptr); }

// last must be kept by the caller from one name to the next. A relative part is recognised by its
// text alone, so the current directory has to stay the same throughout the list.
bool locateListed(const char* name, std::string& fullPath, LocatedDirectory& last) {
    return locateTyped(name, fullPath, &last);
}

bool isFullName(const char* name) { return isSeparator(name[0]) || (name[0] != '\0' && name[1] == ':'); }

bool storedNameOf(const std::string& fullName, const std::string& holderDirectory, bool relative,
                  std::string& stored) {
    const bool fits = fullName.size() <= storedNameLimit;
    if (fits && !relative) {
        stored = fullName;
        return true;
    }
    std::string shorter;
    bool below = false;
    // A name that does not fit may take a relative form that climbs with "..\"; one that fits
    // takes the relative form only when it lies in or below the holder's directory. The form must
    // itself fit the field.
    if (relativePath(fullName, holderDirectory, shorter, below) && (!fits || below) &&
        shorter.size() <= storedNameLimit) {
        stored = shorter;
        return true;
    }
    if (!fits) return false;
    stored = fullName;
    return true;
}

std::string fullNameOf(const std::string& stored, const std::string& holderDirectory) {
    if (stored.empty() || isFullName(stored.c_str())) return stored;
    SplitPath out = splitPath(holderDirectory);
    // With "C:\P\SRC" as the holder's directory, "..\INCLUDE\X.H" removes SRC and gives
    // "C:\P\INCLUDE\X.H". A ".." at the root removes nothing.
    for (const std::string& part : splitPath(stored).parts) {
        if (part == ".") continue;
        if (part != "..") out.parts.push_back(part);
        else if (!out.parts.empty()) out.parts.pop_back();
    }
    return joined(out);
}

std::string shownName(const char* dosName, NameForm form) {
    if (!dosName) return "";
    // A negative column means the system's own texts are in use, and hostWhereEnglish then keeps
    // the DOS form.
    if (form == NameForm::dos || (form == NameForm::hostWhereEnglish && textColumn(messageLanguage()) < 0))
        return dosName;
    std::string host;
    if (!*dosName || !dosResolve(dosName, host, true)) return dosName;
    // Messages are CP866 text: a host name in UTF-8 goes in its CP866 form where it has one.
    return cp866::fromArgument(host);
}
