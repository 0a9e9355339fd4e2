// DOS file names over the host tree: drive C: is the host root, names in upper-case DOS form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// File attributes as find-first reports and selects them.
enum : std::uint8_t {
    AttrNormal = 0x00,
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrLabel = 0x08,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
    AttrAll = 0x37,  // normal, read-only, hidden, system, directory, archive
};

// The one drive: 0 is A:, 2 is C:.
inline constexpr int DriveC = 2;

// One entry found by dosFindFirst/dosFindNext.
struct FindData {
    std::uint8_t attrib = 0;    // Attr* bits
    std::uint16_t time = 0;     // packed: hour << 11 | minute << 5 | second / 2
    std::uint16_t date = 0;     // packed: (year - 1980) << 9 | month << 5 | day
    std::uint32_t size = 0;     // 32-bit file size
    std::string name;           // last component in DOS form (upper case)
    // Search state kept for dosFindNext.
    std::string hostDirectory;
    std::vector<std::string> pending;  // host names still to report
    std::uint8_t wanted = 0;
};

// Byte-wise CP866 upper case of one character (Latin and Cyrillic letters).
unsigned char dosUpper(unsigned char c);

// DOS form of a host absolute path: "/home/ann" -> "C:\HOME\ANN", "/" -> "C:\".
std::string dosFormOf(const std::string& hostPath);

// Resolves a DOS name (drive optional, "\" or "/" separators, "." and "..") to a host path.
// Every existing component is matched by exact spelling first, then case-insensitively.
// forCreate: a missing last component is allowed and gets the created spelling (lower case
// when it has no lower-case Latin letter). False for another drive or a missing directory.
// Threads may resolve at the same time.
bool dosResolve(const char* name, std::string& hostPath, bool forCreate = false);
// The name starts at the root ("\X", "C:\X"), so that its resolution does not depend on
// the current directory.
bool dosNameFromRoot(const char* name);

// Forgets the directory listings kept for case-folded names; every creation or deletion
// the layer makes calls it (changes by others show in the directory's times).
void dosForgetListings();
// How many directory listings are kept now.
std::size_t dosKeptListings();

// A recall of a name from the root that its resolution found through directory listings:
// bytes that a later run gives back to dosTakeRecall, so that it resolves the name with a
// stat of each directory whose listing chose a spelling and one of the name, believed only
// while those directories have the identity (device, inode, modification and change
// times) they had. False where the name needs no listing (it exists as spelled), is not
// from the root, does not exist, or was read from a directory changed too lately to tell
// a later change by its times.
bool dosRecall(const char* name, std::string& bytes);
// Takes a recall dosRecall made, in this run or another; bytes of any other kind are
// ignored. A recall already kept for the same name stays.
void dosTakeRecall(std::string_view bytes);
// While one lives, a directory a recall depends on is asked once: the names of a batch
// (the sources of a refresh) are resolved as their directories stood when first asked.
// The layer's own creations and deletions still drop what was asked.
class DosNameBatch {
public:
    DosNameBatch();
    ~DosNameBatch();
    DosNameBatch(const DosNameBatch&) = delete;
    DosNameBatch& operator=(const DosNameBatch&) = delete;
};

// Full DOS form of a name that exists (or, forCreate, whose directory exists).
bool dosFullName(const char* name, std::string& dosName, bool forCreate = false);

// Full DOS form of an existing file, its directory as the host finds it physically (links
// followed, as entering it would), that names this very file however its directory holds
// names differing only in case: a component is upper case where that form leads back to it
// (the common case, the bytes of dosFullName), and keeps its host spelling where the upper
// case form would lead to another entry ("C:\NF\xt_dscp.h" beside xt_DSCP.h).
bool dosDistinctName(const char* name, std::string& dosName);

// Both names lead to existing files, and these are two different files.
bool dosTwoFiles(const char* a, const char* b);

// Find-first with DOS wildcards in the last component, matched case-insensitively.
// Normal files, read-only and archive ones are always reported; hidden, system and
// directory entries only when their bit is in attrib. True when an entry was found.
bool dosFindFirst(const char* pattern, std::uint8_t attrib, FindData& found);
bool dosFindNext(FindData& found);
// find-first of one name, its read-only bit left clear and unasked where the name has no
// wildcards: what a check of a file's time, date and size needs.
bool dosFindFile(const char* name, std::uint8_t attrib, FindData& found);

// DOS wildcard match of one name (both taken case-insensitively): "*", "?", "." splitting
// name and extension.
bool dosWildcardMatch(const char* pattern, const char* name);

// Packed time and date of a host time in local time; before 1980-01-01 gives that date.
void dosPackTime(std::time_t when, std::uint16_t& time, std::uint16_t& date);

// Current drive (2 for C:) and making a drive current (only C: exists).
int dosGetDrive();
bool dosSetDrive(int drive);

// The current directory in DOS form ("C:\" in the root, "C:\WORK" below it).
std::string dosCurrentDirectory();

// Changes the current directory; a "C:" prefix is accepted, another drive fails.
bool dosChangeDirectory(const char* name);

// The current directory exactly as the host spells it (any length), for going back to it
// later with dosRestoreDirectory even where a DOS form would be ambiguous.
std::string dosSaveDirectory();
bool dosRestoreDirectory(const std::string& saved);

// Creates or removes a directory (last component spelled as for created files).
bool dosMakeDirectory(const char* name);
bool dosRemoveDirectory(const char* name);

// A host path (spelled as the host spells it, no DOS folding) names an existing file or
// directory. Command lines use it to tell an absolute name from a "/" option.
bool hostPathExists(const char* hostPath);

// What a host path is to a program that would make it its current directory.
enum class HostPlace {
    directory,     // one that may be entered
    missing,       // it, or a directory on its way, does not exist
    symlinkLoop,   // symbolic links that lead round in a circle
    notDirectory,  // a file or device
    noAccess,      // no permission to enter it (or to reach it)
    unusable,      // another failure (a name too long, an I/O error)
};
HostPlace hostPlace(const char* hostPath);

// Looks for a file or directory in the current directory, then in each PATH directory.
// The full DOS form of what was found goes to fullName.
bool dosSearchPath(const char* name, std::string& fullName);
