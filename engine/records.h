// The records of a library and their byte images: the marking rules of its sources, a
// source entry, a keyword link, the header; the name hash that ties a link to its source.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Marking rules of a library's sources; 64 bytes inside the header.
struct Specification {
    char BeginMark[16];   // NUL within 16; at most 15 characters
    char KeyWordON;       // encloses a keyword on a declaration line
    char KeyWordOFF;      // encloses a keyword on a closing line
    char RefComment[46];  // NUL within 46; at most 45 characters
};

inline constexpr std::size_t specificationSize = 64;
inline constexpr std::size_t specMarkingSize = 18;  // BeginMark field and both characters

// "<!--", '~', '#', "No comment", all other bytes zero.
extern const Specification defaultSpecification;

// One source of a library; 88 bytes in the source table.
struct SourceEntry {
    std::uint16_t fileTime;  // DOS packed time at the last scan
    std::uint16_t fileDate;  // DOS packed date at the last scan; 0 = never scanned
    std::int32_t fileSize;   // bytes at the last scan
    char fileName[80];       // NUL-terminated; bytes after the NUL carried along
};

inline constexpr std::size_t sourceEntrySize = 88;

// One link: a keyword declared at a byte offset of one source of one library.
// Made by newKeywordEntry with room for its text only, in blocks shared with other entries:
// only freeKeywordEntry or freeKeywordItem frees it.
class KeywordEntry {
public:
    std::uint16_t libraryNumber;  // memory only
    std::uint16_t sourceIndex;
    std::int32_t position;        // offset of the declaration line in the source
    std::uint16_t nameHash;       // nameHash of the source's fileName
    std::uint8_t length;          // 1..64
    char text[];                  // length characters and a NUL
};

inline constexpr std::size_t keywordRecordFixed = 9;  // record bytes before the text
inline constexpr std::size_t maxKeywordLength = 64;

struct EntryBlock;

// Makes keyword entries, carving them from blocks of its own (a block goes back to the heap
// with the last of its entries, which may outlive the maker). Used by one thread at a time.
class EntryMaker {
public:
    EntryMaker() = default;
    ~EntryMaker();
    EntryMaker(const EntryMaker&) = delete;
    EntryMaker& operator=(const EntryMaker&) = delete;

    // Whether it made an entry whose text holds a line feed: until it has, no listing of its
    // entries needs to look through their texts for one.
    bool madeLineFeed() const { return lineFeed_; }

private:
    friend KeywordEntry* newKeywordEntry(EntryMaker& maker, const char* text, std::size_t length);
    void* memory(std::size_t bytes);  // room for an entry; null without memory

    EntryBlock* block_ = nullptr;  // the block it fills
    bool lineFeed_ = false;
};

// An entry holding a copy of text[0..length), made by maker; null without memory or for a
// bad length.
KeywordEntry* newKeywordEntry(EntryMaker& maker, const char* text, std::size_t length);
void freeKeywordEntry(KeywordEntry* entry);
// Deleter shape for an owning collection of entries.
void freeKeywordItem(void* item);

// The first 90 bytes of a library file.
struct LibraryHeader {
    char magic[2];                // "VX"
    std::uint16_t signature;      // 0xFF62
    std::uint16_t version;        // 0x0104 = 1.04
    std::uint16_t keywordCount;
    std::uint16_t sourceCount;
    Specification spec;
    std::uint16_t damage;         // ioDamage | formatDamage
    std::uint8_t reserved[14];
};

inline constexpr std::size_t libraryHeaderSize = 90;
inline constexpr std::uint16_t librarySignature = 0xFF62;
inline constexpr std::uint16_t libraryVersion = 0x0104;
// 744 * 88 still fits the 16-bit offset of a source entry.
inline constexpr std::uint16_t maxSources = 744;
inline constexpr std::uint16_t maxKeywords = 65535;

// Bits of the header's first reserved byte, which builds that do not know them keep as they
// find it: the header image is carried along whole.
enum : std::uint8_t {
    relativeNamesFlag = 0x01,  // sources named relative to the library wherever they can be
};

enum : std::uint16_t {
    ioDamage = 0x0001,      // a seek or write of the file failed
    formatDamage = 0x0002,  // keyword records malformed or not written completely
};

// Byte images, little-endian, field by field.
void packSpecification(const Specification& spec, unsigned char out[64]);
void unpackSpecification(const unsigned char in[64], Specification& spec);
void packHeader(const LibraryHeader& header, unsigned char out[90]);
void unpackHeader(const unsigned char in[90], LibraryHeader& header);
void packSource(const SourceEntry& record, unsigned char out[88]);
void unpackSource(const unsigned char in[88], SourceEntry& record);
// A keyword record: the entry's fields from sourceIndex to the end of its text, no NUL.
// Writes it at out and returns its size, keywordRecordFixed + length.
std::size_t packKeyword(const KeywordEntry& entry, unsigned char* out);
// An entry made by maker from the record at in, whose length byte is 1 to 64; libraryNumber 0.
// Null without memory.
KeywordEntry* keywordFromRecord(EntryMaker& maker, const unsigned char* in);
std::uint16_t recordSourceIndex(const unsigned char* in);

// Rotating xor of the sign-extended bytes of a NUL-terminated name ("abc" -> 0x0246).
std::uint16_t nameHash(const char* name);
// The same over the first length bytes.
std::uint16_t nameHash(const char* name, std::size_t length);

// Length of a fixed text field: up to its NUL, at most width - 1, so a field read from a
// file without its NUL still ends at its width (print with "%.*s").
std::size_t fieldLength(const char* field, std::size_t width);
inline std::size_t beginMarkLength(const Specification& s) { return fieldLength(s.BeginMark, 16); }
inline std::size_t refCommentLength(const Specification& s) { return fieldLength(s.RefComment, 46); }
inline std::size_t sourceNameLength(const SourceEntry& r) { return fieldLength(r.fileName, 80); }
// Source and library names are equal when they differ only in the case of A-Z.
bool sameFileName(const char* a, const char* b);
// sameFileName of a field and a name of length characters, fewer than the field holds: the
// field must end where the name does. Compared from the end, where names of one directory
// differ.
bool sameShortName(const char* field, const char* name, std::size_t length);
// The key under which names that sameFileName takes as equal meet.
std::string latinKey(const char* name, std::size_t length);
// A fileName without a NUL in its 80 bytes, an empty one, or one with a wildcard names no
// file.
bool namesFile(const SourceEntry& record);
// The entry records a file of this packed time and date and this 32-bit size.
inline bool recordsState(const SourceEntry& record, std::uint16_t time, std::uint16_t date, std::uint32_t size) {
    return time == record.fileTime && date == record.fileDate && static_cast<std::int32_t>(size) == record.fileSize;
}
