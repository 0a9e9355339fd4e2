// The sorted order of a library's keyword records, kept in a file of its own, so that a
// lookup reads a few blocks of each library instead of all its records. The library file
// is never touched for it; a library without one works as before.
//
// Where: beside the library, hidden (".NAME.vxs" next to NAME); where that directory cannot
// be written, in the user's cache ($XDG_CACHE_HOME/vexor or ~/.cache/vexor), named by the
// library's device and inode.
//
// Trusted only for the very file it was made from: it records the library's device, inode,
// size, modification and change times and its 90 header bytes, all compared with the file
// as it stands; and it must have been written after the library's last change of any kind
// (a copy over the library, a touch, a truncation, a write by a program that keeps no side
// index all give the library a later change time). Its own bytes are checked by sums, so a
// file cut short or garbled is never read as an answer.
//
// File layout, little-endian:
//   0   "VXSIDE1" NUL
//   8   device u64, inode u64, size i64, modified i64, changed i64 (nanoseconds)
//   48  the library's 90 header bytes
//   138 records u16, blocks u16, first u32, last u32 (stream positions of the first and
//       the last record in file order), flags u8 (bit 0: the scans that made the links
//       reported nothing), 15 zero bytes
//   168 sum u64 of bytes 0..167 and of the fence
//   176 fence: per block of 128 entries, the key of its first entry u64 and the sum of its
//       bytes u64
//   then the entries, in the order of the sorted index (folded texts, then file order):
//       key u64 (the first eight folded characters, the first in the highest byte),
//       position u32 (the record's stream position), ordinal u16 (its place in file order)
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/library.h"
#include "engine/records.h"

// A record found through the side index: its bytes and its place in file order.
struct SideRecord {
    std::uint32_t ordinal = 0;
    unsigned char bytes[keywordRecordFixed + maxKeywordLength] = {};
};

// What a lookup of one library through its side index gives: the records whose texts equal
// the word up to case, in file order, and the library's first and last record.
struct SideAnswer {
    std::uint32_t count = 0;  // the library's records
    SideRecord first, last;
    std::vector<SideRecord> matches;
};

// Collects a library's records, visited in file order, for a side index.
class SideIndexBuilder {
public:
    explicit SideIndexBuilder(std::uint32_t firstPosition) : position_(firstPosition) {}
    // Every record in file order, from the first.
    void add(const unsigned char* record);
    // The side index of the records added, for library (its header and stamp), written where
    // it belongs. False when it could not be written anywhere.
    bool write(Library& library);
    // The records added.
    std::size_t count() const { return entries_.size(); }

private:
    void sortEntries();  // into the order of the side index: folded text, then file order
    struct Entry {
        std::uint64_t key;
        std::uint32_t position;
        std::uint32_t text;  // of the record's bytes in texts_
        std::uint16_t ordinal;
    };
    std::vector<Entry> entries_;
    std::vector<unsigned char> texts_;
    std::uint32_t position_;
};

// The first eight folded characters of a text of length bytes (ending at a NUL within
// them), the first in the highest byte: ordered as the folded texts.
std::uint64_t sideKey(const unsigned char* text, std::size_t length);

// A library's side index opened for reading, when it may be trusted for the file as it is
// now: its entries in the sorted order (folded texts, then file order), each block read and
// checked when first needed. The library's read must be ready (Library::beginPeek) while it
// is used.
class SideReader {
public:
    SideReader();
    ~SideReader();
    SideReader(const SideReader&) = delete;
    SideReader& operator=(const SideReader&) = delete;

    // False when library has no side index that may be trusted.
    bool open(Library& library);
    // The library's records.
    std::uint32_t count() const;
    // The place in the sorted order of the first entry whose text, folded, is not below
    // text folded (count when none is); false when the side index proves unsound.
    bool lowerBound(const char* text, std::uint32_t& place);
    // The record of the entry at a place in the sorted order; false when unsound.
    bool record(std::uint32_t place, SideRecord& out);
    // The library's first and last record in file order; false when unsound or none.
    bool ends(SideRecord& first, SideRecord& last);

    struct Open;  // the opened file, its head and the blocks read

private:
    Library* library_ = nullptr;
    std::unique_ptr<Open> side_;
};

// compareKeywordTexts of a record's text (ending at its first NUL or its length) and a text.
int compareRecordText(const unsigned char* record, const char* text);

// Looks word up in library's side index. False, with answer unset, when there is none that
// may be trusted for the file as it is now; the caller then reads the records themselves.
// The library's index must be on the disk as read (no unsaved links) and its read ready
// (Library::beginPeek).
bool sideLookup(Library& library, const char* word, SideAnswer& answer);

// Whether library's side index may be trusted and says that the scans that made its links
// reported nothing (Library::scansSilent when it was written).
bool sideIndexSilent(Library& library);

// The recalls of the names of a library's sources (dosRecall), made with its side index and
// kept beside it (".NAME.vxn", or in the cache by the library's device and inode): a
// lookup or a refresh resolves a source's name with a few stats instead of reading the
// directories on its way. The file layer believes a recall only while the directories it
// depends on are as they were, and only for its own name, so the file is tied to no state
// of the library: a source's place in the table merely finds the recall to offer.
// Layout, little-endian: "VXNAME1" NUL, count u32, count + 1 offsets u32 (from the file's
// start) and the sum u64 of all bytes before it; each source's recall (empty where it has
// none) followed by the sum u64 of its bytes.
void writeSourceRecalls(Library& library);
// Offers the file layer the recall kept for the source at index in library's table, or for
// every source when index is negative.
void takeSourceRecalls(Library& library, int index);
// After the source at index was resolved: where its kept recall no longer holds and a new one
// was made, the recalls are written anew, so that one change of a directory on the way costs
// one walk, not one a run.
void keepSourceRecallCurrent(Library& library, std::uint16_t index);

// Makes the side index of library from its file as it is now, when the load would take the
// records; called by whatever has just written the library, while it still holds the lock.
void writeSideIndex(Library& library);
// The same from the records just written, gathered in file order by builder: the file's
// checks are made, its records not read again. False, nothing written, where they are not
// all the records the load would take.
bool writeSideIndexFrom(Library& library, SideIndexBuilder& builder);
// The same within a peek begun (Library::beginPeek) and not yet run, which it runs; false
// when none could be made.
bool makeSideIndex(Library& library, Library::IndexPeek& peek);
