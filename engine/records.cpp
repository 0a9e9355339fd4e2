// The records of a library: their byte images, the name hash and names, and the memory of
// keyword entries.
#include "engine/records.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/messages.h"

// Converts a library's specification, header, source entries and keyword records between structs
// and little-endian byte images, hashes and compares names, and manages the memory of keyword
// entries. Packing and unpacking use the same hand-written offsets, so a layout change must touch
// both sides. A keyword record is loaded through newKeywordEntry, which takes space from the
// maker's current block; freeKeywordEntry later finds that block from the entry's address alone.
// Entries may outlive their maker, because both hold counted references to the block.
const Specification defaultSpecification = {"<!--", '~', '#', "No comment"};

namespace {

void put16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, std::uint32_t v) {
    // Low word first, whatever the host's byte order: 0x00012345 is stored as 45 23 01 00.
    put16(at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint16_t get16(const unsigned char* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t get32(const unsigned char* at) {
    return get16(at) | (static_cast<std::uint32_t>(get16(at + 2)) << 16);
}

// Folds only a to z, independent of the locale; bytes above 127 pass unchanged and so must match
// exactly.
char latinUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Specification, 64 bytes:  0 BeginMark[16]  16 KeyWordON  17 KeyWordOFF  18 RefComment[46]
void packSpecification(const Specification& spec, unsigned char out[64]) {
    // The text fields are copied at full width, bytes after a NUL included, so unpacking and
    // packing again gives the same 64 bytes.
    std::memcpy(out, spec.BeginMark, 16);
    out[16] = static_cast<unsigned char>(spec.KeyWordON);
    out[17] = static_cast<unsigned char>(spec.KeyWordOFF);
    std::memcpy(out + 18, spec.RefComment, 46);
}

void unpackSpecification(const unsigned char in[64], Specification& spec) {
    std::memcpy(spec.BeginMark, in, 16);
    spec.KeyWordON = static_cast<char>(in[16]);
    spec.KeyWordOFF = static_cast<char>(in[17]);
    std::memcpy(spec.RefComment, in + 18, 46);
}

// Header, 90 bytes: 0 "VX"  2 62 FF  4 04 01  6 keywordCount  8 sourceCount
//                   10 spec[64]  74 damage  76 reserved[14]
void packHeader(const LibraryHeader& header, unsigned char out[90]) {
    out[0] = static_cast<unsigned char>(header.magic[0]);
    out[1] = static_cast<unsigned char>(header.magic[1]);
    put16(out + 2, header.signature);
    put16(out + 4, header.version);
    put16(out + 6, header.keywordCount);
    put16(out + 8, header.sourceCount);
    packSpecification(header.spec, out + 10);
    put16(out + 74, header.damage);
    std::memcpy(out + 76, header.reserved, 14);
}

void unpackHeader(const unsigned char in[90], LibraryHeader& header) {
    // Nothing is checked here: magic, signature and version are handed over as found, for the
    // caller to judge.
    header.magic[0] = static_cast<char>(in[0]);
    header.magic[1] = static_cast<char>(in[1]);
    header.signature = get16(in + 2);
    header.version = get16(in + 4);
    header.keywordCount = get16(in + 6);
    header.sourceCount = get16(in + 8);
    unpackSpecification(in + 10, header.spec);
    header.damage = get16(in + 74);
    std::memcpy(header.reserved, in + 76, 14);
}

// Source entry, 88 bytes: 0 fileTime  2 fileDate  4 fileSize  8 fileName[80]
void packSource(const SourceEntry& record, unsigned char out[88]) {
    put16(out, record.fileTime);
    put16(out + 2, record.fileDate);
    put32(out + 4, static_cast<std::uint32_t>(record.fileSize));
    std::memcpy(out + 8, record.fileName, 80);
}

void unpackSource(const unsigned char in[88], SourceEntry& record) {
    record.fileTime = get16(in);
    record.fileDate = get16(in + 2);
    record.fileSize = static_cast<std::int32_t>(get32(in + 4));
    // The name may fill all 80 bytes without a NUL; namesFile tells whether it can be used as a
    // string.
    std::memcpy(record.fileName, in + 8, 80);
}

// Keyword record: 0 sourceIndex  2 position  6 nameHash  8 length  9 text (no NUL)
// e.g. 03 00 | 10 27 00 00 | 46 02 | 06 | "printf" = source 3, offset 10000
std::size_t packKeyword(const KeywordEntry& entry, unsigned char* out) {
    put16(out, entry.sourceIndex);
    put32(out + 2, static_cast<std::uint32_t>(entry.position));
    put16(out + 6, entry.nameHash);
    out[8] = entry.length;
    std::memcpy(out + 9, entry.text, entry.length);
    return keywordRecordFixed + entry.length;
}

KeywordEntry* keywordFromRecord(EntryMaker& maker, const unsigned char* in) {
    // Null means a length byte out of range or no memory. The caller must have all 9 + in[8] bytes
    // at hand. The stored hash is taken as it is, and libraryNumber stays 0 because the record
    // does not carry it.
    KeywordEntry* entry = newKeywordEntry(maker, reinterpret_cast<const char*>(in + 9), in[8]);
    if (!entry) return nullptr;
    entry->sourceIndex = get16(in);
    entry->position = static_cast<std::int32_t>(get32(in + 2));
    entry->nameHash = get16(in + 6);
    return entry;
}

std::uint16_t recordSourceIndex(const unsigned char* in) { return get16(in); }

std::uint16_t nameHash(const char* name, std::size_t length) {
    std::uint16_t h = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // The byte is sign-extended, so one of 0x80 or more also flips the high half of the hash;
        // stored hashes depend on this. Case counts too. Example: "ab" gives 0x61, rotated to
        // 0xC2, then 0xC2 ^ 0x62 = 0xA0, rotated to 0x140.
        h ^= static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(name[i])));
        h = static_cast<std::uint16_t>((h << 1) | (h >> 15));
    }
    return h;
}

std::uint16_t nameHash(const char* name) { return nameHash(name, std::strlen(name)); }

std::size_t fieldLength(const char* field, std::size_t width) {
    const void* nul = std::memchr(field, 0, width);
    // Without a NUL the last byte is given up, leaving room for a terminator: a full 46-byte field
    // counts as 45.
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width - 1;
}

bool namesFile(const SourceEntry& record) {
    const void* nul = std::memchr(record.fileName, 0, sizeof record.fileName);
    // A wildcard would make a directory search of the name: it names no one file.
    return nul && record.fileName[0] && !std::strpbrk(record.fileName, "*?");
}

bool sameFileName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a == *b) {
            if (*a == 0) return true;
        } else if (latinUpper(*a) != latinUpper(*b)) {
            return false;
        }
    }
}

bool sameShortName(const char* field, const char* name, std::size_t length) {
    // The field needs length + 1 readable bytes; name needs no NUL. This test rejects longer
    // fields, and a shorter one fails below where its NUL meets a character of name.
    if (field[length] != 0) return false;
    for (std::size_t i = length; i-- > 0;)
        if (latinUpper(field[i]) != latinUpper(name[i])) return false;
    return true;
}

std::string latinKey(const char* name, std::size_t length) {
    std::string key(name, length);
    for (char& c : key) c = latinUpper(c);
    return key;
}

// Keyword entries are carved from blocks aligned to their size, so that an entry finds its
// block from its address: one allocation serves hundreds of entries, which lie side by side
// in the order they were made. A block counts its entries, and one more while a maker fills
// it; it goes back to the heap with the last of them.
struct EntryBlock {
    // Starts at 1 for the maker itself: after three entries it is 4, and 3 once the maker lets go.
    std::atomic<std::uint32_t> references{1};
    std::uint32_t used = 0;  // bytes from the block's start
};

namespace {

// Must stay a power of two, as freeKeywordEntry masks addresses with it.
constexpr std::size_t entryBlockSize = 64 * 1024;
constexpr std::size_t entryAlignment = alignof(KeywordEntry);

constexpr std::size_t roundedToEntry(std::size_t bytes) {
    // With an alignment of 4, 21 bytes become 24.
    return (bytes + entryAlignment - 1) / entryAlignment * entryAlignment;
}

void releaseBlock(EntryBlock* block) {
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes other threads' finished work on the block visible before it is
    // freed.
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block->~EntryBlock();
    std::free(block);
}

}  // namespace

EntryMaker::~EntryMaker() {
    if (block_) releaseBlock(block_);
}

void* EntryMaker::memory(std::size_t bytes) {
    bytes = roundedToEntry(bytes);
    EntryBlock* block = block_;
    if (!block || block->used + bytes > entryBlockSize) {
        // The new block is obtained before the old one is let go, so a failure leaves the maker
        // with its old block, where a smaller entry may still fit.
        void* memory = std::aligned_alloc(entryBlockSize, entryBlockSize);
        if (!memory) return nullptr;
        auto* fresh = new (memory) EntryBlock;
        fresh->used = static_cast<std::uint32_t>(roundedToEntry(sizeof(EntryBlock)));
        if (block) releaseBlock(block);
        block_ = block = fresh;
    }
    void* at = reinterpret_cast<char*>(block) + block->used;
    block->used += static_cast<std::uint32_t>(bytes);
    // Relaxed order is enough: the maker's own reference keeps the count above zero meanwhile. The
    // used field is not atomic, so one maker must not serve two threads at once.
    block->references.fetch_add(1, std::memory_order_relaxed);
    return at;
}

KeywordEntry* newKeywordEntry(EntryMaker& maker, const char* text, std::size_t length) {
    if (length < 1 || length > maxKeywordLength) return nullptr;
    // Every field is set here; the text needs no zeroing first.
    auto* entry = static_cast<KeywordEntry*>(maker.memory(sizeof(KeywordEntry) + length + 1));
    if (!entry) return nullptr;
    entry->libraryNumber = 0;
    entry->sourceIndex = 0;
    entry->position = 0;
    entry->nameHash = 0;
    entry->length = static_cast<std::uint8_t>(length);
    std::memcpy(entry->text, text, length);
    entry->text[length] = 0;
    // The flag is only ever raised here, so it covers all entries made so far by this maker.
    if (std::memchr(text, '\n', length)) maker.lineFeed_ = true;
    return entry;
}

void freeKeywordEntry(KeywordEntry* entry) {
    if (!entry) return;
    const auto at = reinterpret_cast<std::uintptr_t>(entry);
    // Clearing the low 16 bits gives the block's start: an entry at 0x52340 belongs to the block
    // at 0x50000. Only entries made by newKeywordEntry may come here, each once.
    releaseBlock(reinterpret_cast<EntryBlock*>(at & ~static_cast<std::uintptr_t>(entryBlockSize - 1)));
}

void freeKeywordItem(void* item) { freeKeywordEntry(static_cast<KeywordEntry*>(item)); }

const char* keywordText(const KeywordEntry& entry) { return entry.text; }
