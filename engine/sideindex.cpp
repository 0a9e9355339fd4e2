// The side index of a library: made from its records, found beside it or in the cache,
// checked against the file, searched by halving.
#include "engine/sideindex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "common/charset.h"
#include "engine/library.h"
#include "platform/files/dosfs.h"
#include "platform/files/hostfile.h"

namespace {

// Builds, stores and searches a sorted index file for a library, and keeps a second file of
// recalls for its source names. SideIndexBuilder takes the records in library order, sorts them
// and writes head, fence and entries; SideReader opens such a file only if its head matches the
// library's present stamp and header, then halves over the entries. An entry holds a short key and
// a position, so the record itself comes from the library whenever keys tie or a text is wanted.
// Both files are looked for beside the library first and then in the cache. Failures are reported
// as false or passed over quietly.
constexpr unsigned char sideMagic[8] = {'V', 'X', 'S', 'I', 'D', 'E', '1', 0};
// The head holds the magic at 0, the library's stamp at 8, its packed header at 48, the entry
// count at 138, the block count at 140, the first and last record positions at 142 and 146, a flag
// byte at 150 and the checksum at 168. The fence follows, then the entries. Writer and reader both
// use these offsets as bare numbers, so they must change together.
constexpr std::size_t headSize = 176;
constexpr std::size_t sumAt = 168;
// A fence item is the first key of a block and the checksum of that block's entries, 8 bytes each.
constexpr std::size_t fenceSize = 16;
// An entry is the key (8 bytes), the record's position (4) and its ordinal in the library (2).
constexpr std::size_t entrySize = 14;
// With 300 entries there are (300 + 127) / 128 = 3 blocks, the last holding 44, and the file takes
// 176 + 3 * 16 + 300 * 14 = 4424 bytes.
constexpr std::uint32_t blockEntries = 128;
constexpr std::size_t maxBlocks = (maxKeywords + blockEntries - 1) / blockEntries;

// The numbers are stored low byte first whatever the processor, and the get functions below read
// them back the same way.
void put16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint16_t get16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t get32(const unsigned char* at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | at[i];
    return v;
}
std::uint64_t get64(const unsigned char* at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

// FNV-1a over bytes, continued from sum.
std::uint64_t checksum(const unsigned char* bytes, std::size_t count, std::uint64_t sum = 14695981039346656037ull) {
    for (std::size_t i = 0; i < count; ++i) sum = (sum ^ bytes[i]) * 1099511628211ull;
    return sum;
}

// The text of a record, ending at its first NUL.
std::size_t recordTextLength(const unsigned char* record) {
    // record[8] is the length of the text field; a field with no NUL counts in full.
    const void* nul = std::memchr(record + keywordRecordFixed, 0, record[8]);
    return nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (record + keywordRecordFixed))
               : record[8];
}

// compareFolded of two texts of given lengths: folded b minus folded a at the first
// difference, the end counting as 0.
int compareFoldedTexts(const unsigned char* a, std::size_t na, const unsigned char* b, std::size_t nb) {
    for (std::size_t i = 0;; ++i) {
        // A text that has ended gives 0, so the shorter one sorts first: for "AB" against "ABC"
        // the result is 'C' - 0, above zero, which means that a comes before b.
        const int ca = i < na ? upperCase866[a[i]] : 0, cb = i < nb ? upperCase866[b[i]] : 0;
        if (ca != cb) return cb - ca;
        if (ca == 0) return 0;
    }
}

std::string cacheDirectory() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative path in the variable is ignored, as if it were unset. With neither variable
    // usable the result is empty and no cache place is offered.
    if (cache && cache[0] == '/') return std::string(cache) + "/vexor";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/vexor";
    return {};
}

// Where a library's side file of that extension may be: beside it first, then in the cache.
std::vector<std::string> sidePlaces(const std::string& libraryPath, const FileStamp& stamp,
                                    const char* extension = ".vxs") {
    std::vector<std::string> places;
    const std::size_t slash = libraryPath.rfind('/');
    if (slash == std::string::npos) return places;
    // The file beside the library gets a leading dot and keeps the full name: /libs/tools.x
    // becomes /libs/.tools.x.vxs.
    places.push_back(libraryPath.substr(0, slash + 1) + "." + libraryPath.substr(slash + 1) + extension);
    const std::string cache = cacheDirectory();
    if (!cache.empty()) {
        char name[64];
        // The cache name comes from device and inode in hex, so it does not depend on the
        // library's path: device 0x801 and inode 0x2a give /801-2a.vxs. Two 16-digit numbers and
        // the extension fit in the buffer.
        std::snprintf(name, sizeof name, "/%llx-%llx%s", static_cast<unsigned long long>(stamp.identity.device),
                      static_cast<unsigned long long>(stamp.identity.inode), extension);
        places.push_back(cache + name);
    }
    return places;
}

// Fills 40 bytes. openSide compares them as a block, so a difference in any of the five values
// makes the index unusable.
void putStamp(unsigned char* at, const FileStamp& s) {
    put64(at, s.identity.device);
    put64(at + 8, s.identity.inode);
    put64(at + 16, static_cast<std::uint64_t>(s.identity.size));
    put64(at + 24, static_cast<std::uint64_t>(s.identity.modified));
    put64(at + 32, static_cast<std::uint64_t>(s.changed));
}

}  // namespace

// An opened side index whose head was found sound and made from the library as it is.
struct SideReader::Open {
    HostFile file;
    std::uint16_t count = 0, blocks = 0;
    std::uint32_t first = 0, last = 0;
    bool silent = false;
    std::vector<unsigned char> head;  // head and fence
    // A map, so that pointers returned by entry stay good when further blocks are added.
    std::map<std::uint32_t, std::vector<unsigned char>> blocksRead;

    std::uint64_t fenceKey(std::uint32_t b) const { return get64(head.data() + headSize + b * fenceSize); }

    // The entry at index, its block read and checked the first time; null when it is unsound.
    const unsigned char* entry(std::uint32_t index) {
        // The index must be below count, otherwise the size of the last block would be worked out
        // from a negative remainder.
        const std::uint32_t b = index / blockEntries;
        auto found = blocksRead.find(b);
        if (found == blocksRead.end()) {
            const std::uint32_t n = std::min<std::uint32_t>(blockEntries, count - b * blockEntries);
            std::vector<unsigned char> bytes(n * entrySize);
            const std::int64_t at = static_cast<std::int64_t>(headSize + blocks * fenceSize) +
                                    static_cast<std::int64_t>(b) * blockEntries * entrySize;
            // Three things must hold: the whole block was read, its sum is the one in the fence,
            // and its first key is the fence's key. A failed block is not remembered, so the next
            // call reads it again.
            if (file.readAt(at, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size()) ||
                checksum(bytes.data(), bytes.size()) != get64(head.data() + headSize + b * fenceSize + 8) ||
                get64(bytes.data()) != fenceKey(b))
                return nullptr;
            found = blocksRead.emplace(b, std::move(bytes)).first;
        }
        return found->second.data() + (index % blockEntries) * entrySize;
    }
};

namespace {

// Takes the first place whose file passes the checks and leaves it open in side; a file that fails
// is closed before the next is tried.
bool openSide(Library& library, SideReader::Open& side) {
    FileStamp stamp;
    std::string path;
    if (!library.fileStamp(stamp) || !library.hostPath(path)) return false;
    unsigned char header[libraryHeaderSize];
    packHeader(library.header, header);
    // A library without sources counts as having no keywords, whatever its header says.
    const std::uint16_t count = library.header.sourceCount == 0 ? 0 : library.header.keywordCount;
    for (const std::string& place : sidePlaces(path, stamp)) {
        FileStamp own;
        if (!side.file.openStamped(place, own)) continue;
        // Room for the largest possible fence lets one read fetch head and fence together. Bytes
        // of entries that come along are cut off once the real fence size is known.
        side.head.resize(headSize + maxBlocks * fenceSize);
        const int got = side.file.readAt(0, side.head.data(), static_cast<unsigned>(side.head.size()));
        const unsigned char* h = side.head.data();
        unsigned char expected[40];
        putStamp(expected, stamp);
        // The block count is taken from the buffer only when a full head arrived; a failed or
        // short read gives 0.
        const std::uint16_t blocks = got >= static_cast<int>(headSize) ? get16(h + 140) : 0;
        const std::size_t fence = blocks * fenceSize;
        // Made from the library as it stands: any change since would show in its stamp.
        const bool sound = got >= static_cast<int>(headSize) && std::memcmp(h, sideMagic, 8) == 0 &&
                           std::memcmp(h + 8, expected, 40) == 0 && std::memcmp(h + 48, header, libraryHeaderSize) == 0 &&
                           get16(h + 138) == count && blocks == (count + blockEntries - 1) / blockEntries &&
                           static_cast<std::size_t>(got) >= headSize + fence &&
                           own.identity.size == static_cast<std::int64_t>(headSize + fence + count * entrySize) &&
                           get64(h + sumAt) == checksum(h + headSize, fence, checksum(h, sumAt));
        if (!sound) {
            side.file.close();
            continue;
        }
        side.count = count;
        side.blocks = blocks;
        side.first = get32(h + 142);
        side.last = get32(h + 146);
        side.silent = (h[150] & 1) != 0;
        side.head.resize(headSize + fence);
        return true;
    }
    return false;
}

// The record at a stream position, as the side index names it.
bool readRecord(Library& library, std::uint32_t position, std::uint32_t ordinal, SideRecord& out) {
    out.ordinal = ordinal;
    return library.readRecordAt(static_cast<std::int32_t>(position), out.bytes) > 0;
}

}  // namespace

// Packs up to eight folded characters with the first in the highest byte, so comparing two keys as
// numbers orders them like the texts. "AB" gives 0x4142000000000000. Texts that agree in their
// first eight characters share a key, and only a full comparison separates them.
std::uint64_t sideKey(const unsigned char* text, std::size_t length) {
    std::uint64_t key = 0;
    std::size_t i = 0;
    for (; i < 8 && i < length && text[i]; ++i) key = key << 8 | upperCase866[text[i]];
    // Shorter texts are filled with zero bytes below. An empty one is handled apart, because
    // shifting a 64-bit value by 64 is undefined.
    return i == 0 ? 0 : key << (8 * (8 - i));
}

// Records must arrive in library order without gaps, because each position is the sum of the sizes
// before it and the ordinal is the number already added.
void SideIndexBuilder::add(const unsigned char* record) {
    const std::size_t size = keywordRecordFixed + record[8];
    const auto at = static_cast<std::uint32_t>(texts_.size());
    texts_.insert(texts_.end(), record, record + size);
    // The text is kept as an offset rather than a pointer, as texts_ may move when it grows.
    entries_.push_back({sideKey(record + keywordRecordFixed, record[8]), position_, at,
                        static_cast<std::uint16_t>(entries_.size())});
    position_ += static_cast<std::uint32_t>(size);
}

void SideIndexBuilder::sortEntries() {
    const unsigned char* texts = texts_.data();
    const auto before = [texts](const Entry& a, const Entry& b) {
        if (a.key != b.key) return a.key < b.key;
        const unsigned char* x = texts + a.text;
        const unsigned char* y = texts + b.text;
        const int c = compareFoldedTexts(x + keywordRecordFixed, recordTextLength(x), y + keywordRecordFixed,
                                         recordTextLength(y));
        // A positive comparison puts a first. Equal texts go by ordinal, so duplicates keep their
        // library order and the result does not depend on the sort used.
        return c != 0 ? c > 0 : a.ordinal < b.ordinal;
    };
    // A library saved from its sorted index holds its records in this order already.
    if (!std::is_sorted(entries_.begin(), entries_.end(), before)) std::sort(entries_.begin(), entries_.end(), before);
}

bool SideIndexBuilder::write(Library& library) {
    FileStamp stamp;
    std::string path;
    if (entries_.size() > maxKeywords || !library.fileStamp(stamp) || !library.hostPath(path)) return false;
    // Taken before sorting, while front and back are still the library's first and last records;
    // afterwards they would be the alphabetical ends.
    const std::uint32_t first = entries_.empty() ? 0 : entries_.front().position;
    const std::uint32_t last = entries_.empty() ? 0 : entries_.back().position;
    sortEntries();
    const auto count = static_cast<std::uint32_t>(entries_.size());
    const std::uint32_t blocks = (count + blockEntries - 1) / blockEntries;
    // The vector starts zeroed, so head bytes that nothing fills are 0 and the checksum over them
    // is repeatable.
    std::vector<unsigned char> bytes(headSize + blocks * fenceSize + count * entrySize);
    unsigned char* h = bytes.data();
    std::memcpy(h, sideMagic, 8);
    putStamp(h + 8, stamp);
    packHeader(library.header, h + 48);
    put16(h + 138, static_cast<std::uint16_t>(count));
    put16(h + 140, static_cast<std::uint16_t>(blocks));
    put32(h + 142, first);
    put32(h + 146, last);
    h[150] = library.scansSilent ? 1 : 0;
    unsigned char* fence = h + headSize;
    unsigned char* out = fence + blocks * fenceSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        put64(out + i * entrySize, entries_[i].key);
        put32(out + i * entrySize + 8, entries_[i].position);
        put16(out + i * entrySize + 12, entries_[i].ordinal);
    }
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const unsigned char* block = out + b * blockEntries * entrySize;
        const std::size_t n = std::min<std::uint32_t>(blockEntries, count - b * blockEntries) * entrySize;
        put64(fence + b * fenceSize, get64(block));
        put64(fence + b * fenceSize + 8, checksum(block, n));
    }
    // Covers the head up to the sum itself and then the fence, so it has to come after both are
    // filled. The entries are covered indirectly, through the block sums in the fence.
    put64(h + sumAt, checksum(fence, blocks * fenceSize, checksum(h, sumAt)));
    const std::vector<std::string> places = sidePlaces(path, stamp);
    for (std::size_t p = 0; p < places.size(); ++p) {
        const std::string& place = places[p];
        // The cache's directory is made when missing; beside the library nothing is.
        bool stampsMove = false;
        if (!hostReplaceUnflushed(place, bytes.data(), bytes.size(), p > 0, &stampsMove)) continue;
        // Kept only where a later change of the library cannot keep the change time
        // recorded: the stamp was looked at above, and the library's file system gives a
        // change after that a later stamp (the side index beside it tells), or the clock has
        // passed it already. And nothing changed the library meanwhile.
        FileStamp now;
        const bool later = (p == 0 && stampsMove) || coarseStampNow() > stamp.changed;
        // Only a library whose stamp is still the one recorded keeps the file. Otherwise it is
        // removed and the call fails without trying the next place.
        if (later && library.fileStamp(now) && now == stamp) {
            writeSourceRecalls(library);
            return true;
        }
        hostRemove(place);
        return false;
    }
    return false;
}

// Defined here because destroying side_ needs the complete Open type.
SideReader::SideReader() = default;
SideReader::~SideReader() = default;

// Keeps a pointer to library, which must outlive the reader. Except for count, the other methods
// need an open that succeeded, as they use side_ unchecked.
bool SideReader::open(Library& library) {
    library_ = &library;
    side_ = std::make_unique<Open>();
    if (openSide(library, *side_)) return true;
    side_.reset();
    return false;
}

std::uint32_t SideReader::count() const { return side_ ? side_->count : 0; }

// Finds the first entry not below text; place equals count when all are below. False means that an
// entry or record could not be read, not that the text is missing.
bool SideReader::lowerBound(const char* text, std::uint32_t& place) {
    Open& side = *side_;
    const auto* w = reinterpret_cast<const unsigned char*>(text);
    const std::size_t textLength = std::strlen(text);
    const std::uint64_t key = sideKey(w, textLength);
    // The entries that may be the first not below the text: from the block before the first
    // whose first key is not below the text's, to the first block whose first key is above
    // it (all from there on are above the text).
    std::uint32_t below = 0, notAbove = 0;
    while (below < side.blocks && side.fenceKey(below) < key) ++below;
    notAbove = below;
    while (notAbove < side.blocks && side.fenceKey(notAbove) <= key) ++notAbove;
    // The search starts one block early, since entries with the text's key may begin inside a
    // block whose first key is lower. With fence keys 10, 20, 20, 30 and key 20, below is 1 and
    // notAbove is 3, so entries 0 to 383 are searched.
    std::uint32_t lo = below == 0 ? 0 : (below - 1) * blockEntries;
    std::uint32_t hi = std::min<std::uint32_t>(side.count, notAbove * blockEntries);
    SideRecord record;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const unsigned char* e = side.entry(mid);
        if (!e) return false;
        const std::uint64_t k = get64(e);
        bool before = k < key;
        // The library is read only when the keys tie; otherwise the key alone decides.
        if (k == key) {
            if (!readRecord(*library_, get32(e + 8), get16(e + 12), record)) return false;
            before = compareRecordText(record.bytes, text) > 0;
        }
        if (before) lo = mid + 1;
        else hi = mid;
    }
    place = lo;
    return true;
}

bool SideReader::record(std::uint32_t place, SideRecord& out) {
    const unsigned char* e = place < side_->count ? side_->entry(place) : nullptr;
    return e && readRecord(*library_, get32(e + 8), get16(e + 12), out);
}

// Gives the first and last records in library order, not in sorted order, hence the ordinals 0 and
// count - 1. An empty index gives false.
bool SideReader::ends(SideRecord& first, SideRecord& last) {
    return side_->count > 0 && readRecord(*library_, side_->first, 0, first) &&
           readRecord(*library_, side_->last, side_->count - 1u, last);
}

int compareRecordText(const unsigned char* record, const char* text) {
    return compareFoldedTexts(record + keywordRecordFixed, recordTextLength(record),
                              reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

// The answer is gathered in found and moved out only on success, so on false the caller's answer
// is untouched. True with no matches means that the word is not there.
bool sideLookup(Library& library, const char* word, SideAnswer& answer) {
    SideReader side;
    if (!side.open(library)) return false;
    SideAnswer found;
    found.count = side.count();
    if (found.count == 0) {
        answer = std::move(found);
        return true;
    }
    std::uint32_t place = 0;
    if (!side.ends(found.first, found.last) || !side.lowerBound(word, place)) return false;
    // Equal texts lie next to each other, so the walk from the lower bound stops at the first
    // different one.
    for (SideRecord record; place < found.count; ++place) {
        if (!side.record(place, record)) return false;
        if (compareRecordText(record.bytes, word) != 0) break;
        found.matches.push_back(record);
    }
    answer = std::move(found);
    return true;
}

// False also covers a library that cannot be peeked or has no usable index. endPeek is called
// whether or not beginPeek succeeded.
bool sideIndexSilent(Library& library) {
    Library::IndexPeek peek;
    SideReader::Open side;
    const bool silent = library.beginPeek(peek) && openSide(library, side) && side.silent;
    library.endPeek(peek);
    return silent;
}

// The caller must have begun the peek and must end it. Running out of memory just leaves the
// library without a new index.
bool makeSideIndex(Library& library, Library::IndexPeek& peek) {
    // Keyword records follow the source entries in the stream, so the first one starts after
    // sourceCount of them.
    const auto firstPosition = static_cast<std::uint32_t>(sourceEntrySize * library.header.sourceCount);
    try {
        SideIndexBuilder builder(firstPosition);
        return library.runPeek(
                   peek, [](void* b, const unsigned char* record, std::uint32_t) { static_cast<SideIndexBuilder*>(b)->add(record); },
                   &builder) &&
               builder.write(library);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

constexpr unsigned char recallsMagic[8] = {'V', 'X', 'N', 'A', 'M', 'E', '1', 0};
// The magic and a 4-byte count. After them come count + 1 offsets of 4 bytes, an 8-byte sum of all
// that, and then each recall followed by its own 8-byte sum.
constexpr std::size_t recallsHead = 12;

}  // namespace

void writeSourceRecalls(Library& library) {
    FileStamp stamp;
    std::string path;
    const std::uint16_t count = library.header.sourceCount;
    if (count == 0 || count > maxSources || !library.fileStamp(stamp) || !library.hostPath(path)) return;
    try {
        std::vector<std::string> recalls(count);
        bool any = false;
        // The recalls kept before serve where they still hold, each directory asked once.
        const DosNameBatch batch;
        takeSourceRecalls(library, -1);
        for (std::uint16_t i = 0; i < count; ++i) {
            SourceEntry record;
            if (!library.readSource(i, record)) return;
            // dosRecall stands before any, so it is called for each source that names a file even
            // after one has succeeded.
            if (namesFile(record)) any = dosRecall(library.sourceName(record).c_str(), recalls[i]) || any;
        }
        if (!any) return;
        std::vector<unsigned char> bytes(recallsHead + 4 * (count + 1u) + 8);
        std::memcpy(bytes.data(), recallsMagic, 8);
        put32(bytes.data() + 8, count);
        std::size_t at = bytes.size();
        // The extra offset marks the end of the file, so recall i lies between offsets i and i +
        // 1. Two recalls of 5 and 0 bytes have a table of 12 + 12 + 8 = 32 bytes and offsets 32,
        // 45 and 53.
        for (std::uint16_t i = 0; i <= count; ++i) {
            put32(bytes.data() + recallsHead + 4 * i, static_cast<std::uint32_t>(at));
            if (i < count) at += recalls[i].size() + 8;
        }
        // Computed while bytes holds only the table, so this sum does not cover the recalls
        // appended below.
        put64(bytes.data() + bytes.size() - 8, checksum(bytes.data(), bytes.size() - 8));
        for (const std::string& r : recalls) {
            const auto* b = reinterpret_cast<const unsigned char*>(r.data());
            bytes.insert(bytes.end(), b, b + r.size());
            unsigned char sum[8];
            // A sum for each recall lets a reader drop one damaged recall and still use the
            // others.
            put64(sum, checksum(b, r.size()));
            bytes.insert(bytes.end(), sum, sum + 8);
        }
        const std::vector<std::string> places = sidePlaces(path, stamp, ".vxn");
        for (std::size_t p = 0; p < places.size(); ++p) {
            // Written only where it changed.
            HostFile kept;
            if (kept.open(places[p]) && kept.size == bytes.size()) {
                std::vector<unsigned char> old(bytes.size());
                if (kept.readAt(0, old.data(), static_cast<unsigned>(old.size())) == static_cast<int>(old.size()) &&
                    old == bytes)
                    return;
            }
            if (hostReplaceUnflushed(places[p], bytes.data(), bytes.size(), p > 0)) return;
        }
    } catch (const std::bad_alloc&) {
    }
}

namespace {

// Visits the recalls kept for the source at index in library's table, or for every source
// when index is negative, as (place in the table, bytes); those whose sums fail are passed by.
template <typename Visit>
void forKeptRecalls(Library& library, int index, Visit visit) {
    FileStamp stamp;
    std::string path;
    const std::uint16_t sources = library.header.sourceCount;
    if (sources == 0 || index >= sources || !library.fileStamp(stamp) || !library.hostPath(path)) return;
    for (const std::string& place : sidePlaces(path, stamp, ".vxn")) {
        HostFile file;
        if (!file.open(place)) continue;
        std::vector<unsigned char> head(recallsHead + 4 * (maxSources + 1u) + 8);
        const int got = file.readAt(0, head.data(), static_cast<unsigned>(head.size()));
        if (got < static_cast<int>(recallsHead) || std::memcmp(head.data(), recallsMagic, 8) != 0) continue;
        const std::uint32_t count = get32(head.data() + 8);
        const std::size_t headSize = recallsHead + 4 * (count + 1u) + 8;
        // The count is checked first, so the checksum never runs over a size taken from an absurd
        // count.
        if (count > maxSources || static_cast<std::size_t>(got) < headSize ||
            get64(head.data() + headSize - 8) != checksum(head.data(), headSize - 8))
            continue;
        const std::uint32_t from = index < 0 ? 0 : static_cast<std::uint32_t>(index);
        const std::uint32_t to = index < 0 ? count : from + 1;
        // The table may have been made when the library had fewer sources; an index beyond it
        // visits nothing.
        if (to > count) return;
        const std::uint32_t start = get32(head.data() + recallsHead + 4 * from);
        const std::uint32_t end = get32(head.data() + recallsHead + 4 * to);
        if (end < start || start < headSize) return;
        std::vector<unsigned char> bytes(end - start);
        if (file.readAt(start, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size()))
            return;
        for (std::uint32_t i = from; i < to; ++i) {
            // The offsets count from the start of the file, while bytes begins at start.
            const std::uint32_t a = get32(head.data() + recallsHead + 4 * i) - start;
            const std::uint32_t b = get32(head.data() + recallsHead + 4 * (i + 1)) - start;
            if (b < a + 8 || b > bytes.size()) return;
            if (checksum(bytes.data() + a, b - a - 8) != get64(bytes.data() + b - 8)) continue;
            visit(i, std::string_view(reinterpret_cast<const char*>(bytes.data() + a), b - a - 8));
        }
        // The first file with a sound table ends the search, so one in the cache is not consulted
        // after it.
        return;
    }
}

}  // namespace

void takeSourceRecalls(Library& library, int index) {
    try {
        // Each view points into a buffer that lives only during the visit.
        forKeptRecalls(library, index, [](std::uint32_t, std::string_view bytes) { dosTakeRecall(bytes); });
    } catch (const std::bad_alloc&) {
    }
}

void keepSourceRecallCurrent(Library& library, std::uint16_t index) {
    try {
        SourceEntry record;
        std::string now;
        if (!library.readSource(index, record) || !namesFile(record) ||
            !dosRecall(library.sourceName(record).c_str(), now))
            return;
        // Stays false when no recall is kept for this source, so a missing table is written just
        // like an outdated one. The whole table is rewritten, not one recall.
        bool current = false;
        forKeptRecalls(library, index, [&](std::uint32_t, std::string_view kept) { current = kept == now; });
        if (!current) writeSourceRecalls(library);
    } catch (const std::bad_alloc&) {
    }
}

bool writeSideIndexFrom(Library& library, SideIndexBuilder& builder) {
    Library::IndexPeek peek;
    bool made = false;
    // The builder was filled elsewhere, so its records are used only if their number agrees with
    // the library's present count.
    if (library.beginPeek(peek) && peek.count == builder.count()) {
        try {
            made = builder.write(library);
        } catch (const std::bad_alloc&) {
        }
    }
    library.endPeek(peek);
    return made;
}

void writeSideIndex(Library& library) {
    Library::IndexPeek peek;
    // The result is dropped: a failure leaves no new index, and callers are not told.
    if (library.beginPeek(peek)) makeSideIndex(library, peek);
    library.endPeek(peek);
}
