// A source's bytes as the line reader sees them, read block by block from any thread: the
// window over the file, the search for a mark, the count of lines and pieces before a
// position. The scan and the full-text search both read their sources through these.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/cp866.h"

namespace sourcetext {

// A line piece of the text stream holds at most this many characters; the reader looks two
// bytes further to see whether a full piece ends its line.
inline constexpr std::int64_t pieceSize = 256;
inline constexpr std::int64_t pieceWindow = pieceSize + 2;
// Small enough that the block and the page cache it is copied from stay in a core's own
// cache: a quarter-megabyte block made the copy several times slower.
inline constexpr std::size_t scanBlock = 64 * 1024;
// What a read of one description takes at a time: most are a few lines long.
inline constexpr std::size_t descriptionBlock = 4 * 1024;
inline constexpr char ctrlZ = 0x1A;

// Pieces of a line of r characters: the empty line is one piece.
inline std::int64_t piecesOf(std::int64_t r) { return r == 0 ? 1 : (r + pieceSize - 1) / pieceSize; }

// The source as the line reader sees it: bytes up to the first Ctrl-Z, the end of the file,
// or (a file that grew, a device) the last byte the piece starting before `limit` can need.
template <typename Reader>
class SourceBytes {
public:
    // Reads at most block bytes at a time (more only while a line does not fit).
    SourceBytes(Reader& file, std::vector<char>& buffer, std::int64_t limit, std::size_t block = scanBlock)
        : file_(file), buffer_(buffer), end_(limit + pieceWindow), block_(static_cast<std::int64_t>(block)) {
        if (buffer_.size() < block) buffer_.resize(block);
    }

    // Makes [from, ...) available, keeping nothing before from; false when no more bytes
    // came (the end is reached). Grows the buffer when it holds only one line's part.
    bool more(std::int64_t from) {
        if (atEnd_) return false;
        const std::int64_t keep = base_ + have_ - from;
        if (keep > 0 && from > base_) std::memmove(buffer_.data(), buffer_.data() + (from - base_), static_cast<std::size_t>(keep));
        have_ = keep > 0 ? keep : 0;
        base_ = from;
        if (static_cast<std::size_t>(have_) == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        const std::int64_t room = std::min<std::int64_t>(
            {static_cast<std::int64_t>(buffer_.size()) - have_, std::max(block_, have_), end_ - (base_ + have_)});
        const int n = room > 0 ? file_.readAt(base_ + have_, buffer_.data() + have_, static_cast<unsigned>(room)) : 0;
        if (n <= 0) {
            atEnd_ = true;
            return false;
        }
        encoding_.take(std::string_view(buffer_.data() + have_, static_cast<std::size_t>(n)));
        if (const void* z = std::memchr(buffer_.data() + have_, ctrlZ, static_cast<std::size_t>(n))) {
            have_ = static_cast<const char*>(z) - buffer_.data();
            atEnd_ = true;
        } else {
            have_ += n;
            if (base_ + have_ >= end_) atEnd_ = true;
        }
        return true;
    }

    const char* at(std::int64_t offset) const { return buffer_.data() + (offset - base_); }
    std::int64_t base() const { return base_; }          // of what is held now
    std::int64_t end() const { return base_ + have_; }
    bool atEnd() const { return atEnd_; }
    // Whether the source may be UTF-8 text by the bytes read so far; whether it is, once all are.
    bool mayBeUtf8() const { return encoding_.possible(); }
    bool utf8() const { return encoding_.utf8(); }

private:
    Reader& file_;
    std::vector<char>& buffer_;
    std::int64_t end_;
    std::int64_t block_;
    std::int64_t base_ = 0;  // file offset of buffer_[0]
    std::int64_t have_ = 0;
    bool atEnd_ = false;
    cp866::SourceEncoding encoding_;  // every byte read, as it is read
};

// The first occurrence of mark in [from, from + length); its first character is looked for
// with memchr, much faster than a general search where that character is rare.
inline const char* findMark(const char* from, std::int64_t length, std::string_view mark) {
    if (mark.empty()) return from;
    const char* end = from + length;
    const auto rest = static_cast<std::ptrdiff_t>(mark.size() - 1);
    for (const char* p = from; end - p > rest;) {
        p = static_cast<const char*>(std::memchr(p, mark[0], static_cast<std::size_t>(end - p - rest)));
        if (!p) return nullptr;
        if (std::memcmp(p + 1, mark.data() + 1, mark.size() - 1) == 0) return p;
        ++p;
    }
    return nullptr;
}

// Counts the pieces before a position from the start of the file; the reports that name a
// line number are rare, so it reads the file again rather than count every line of a scan.
template <typename Reader>
class PieceCounter {
public:
    explicit PieceCounter(Reader& file) : file_(file) {}
    // Counting lines only, from a line start whose number is known.
    PieceCounter(Reader& file, std::int64_t lineStart, std::uint32_t lineNumber)
        : file_(file), countedTo_(lineStart), lines_(lineNumber > 0 ? lineNumber - 1 : 0) {}

    // The number of the piece at position, a piece of the line starting at lineStart; the
    // lines asked about come in file order.
    std::uint32_t numberOf(std::int64_t lineStart, std::int64_t position) {
        countTo(lineStart);
        return pieces_ + static_cast<std::uint32_t>((position - lineStart) / pieceSize) + 1;
    }

    // The number of the line starting at lineStart, as an editor counts lines; the bytes
    // held by a reading of the same file are counted where they are, without a read.
    std::uint32_t lineOf(std::int64_t lineStart, const SourceBytes<Reader>* held = nullptr) {
        if (held && countedTo_ >= held->base() && lineStart <= held->end() && countedTo_ < lineStart) {
            count(held->at(countedTo_), held->at(lineStart));
            countedTo_ = lineStart;
        }
        countTo(lineStart);
        return lines_ + 1;
    }

private:
    // The lines and pieces of [p, end), the bytes from countedTo_ on.
    void count(const char* p, const char* end) {
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!lf) {
                lineLength_ += end - p;
                lastByte_ = end[-1];
                break;
            }
            std::int64_t r = lineLength_ + (lf - p);
            const char before = lf > p ? lf[-1] : lastByte_;
            if (r > 0 && before == '\r') --r;  // CR LF ends the line
            pieces_ += static_cast<std::uint32_t>(piecesOf(r));
            ++lines_;
            lineLength_ = 0;
            p = lf + 1;
        }
    }

    void countTo(std::int64_t lineStart) {
        if (countedTo_ >= lineStart) return;
        // Kept for the next count: a search asks for the line of every line it matches.
        std::vector<char>& chunk = chunk_;
        if (chunk.size() < 64 * 1024)
            chunk.resize(static_cast<std::size_t>(std::min<std::int64_t>(64 * 1024, std::max<std::int64_t>(
                static_cast<std::int64_t>(chunk.size()), lineStart - countedTo_))));
        while (countedTo_ < lineStart) {
            const auto want = std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), lineStart - countedTo_);
            const int n = file_.readAt(countedTo_, chunk.data(), static_cast<unsigned>(want));
            if (n <= 0) break;
            count(chunk.data(), chunk.data() + n);
            countedTo_ += n;
        }
    }

    Reader& file_;
    std::vector<char> chunk_;
    std::int64_t countedTo_ = 0;
    std::uint32_t pieces_ = 0;      // pieces of the whole lines before countedTo_
    std::uint32_t lines_ = 0;       // the whole lines before countedTo_
    std::int64_t lineLength_ = 0;   // bytes of the line that countedTo_ cuts
    char lastByte_ = 0;
};

// The first mark in [from, from + length), as it is or, when utf8Mark is not empty, in that
// form, whichever comes first: where it starts (null when there is none), and whether it is
// the UTF-8 form.
struct FoundMark {
    const char* at;
    bool utf8;
};

inline FoundMark firstMark(const char* from, std::int64_t length, std::string_view mark, std::string_view utf8Mark) {
    FoundMark found{findMark(from, length, mark), false};
    if (utf8Mark.empty()) return found;
    const std::int64_t before = found.at ? found.at - from + static_cast<std::int64_t>(utf8Mark.size()) : length;
    if (const char* other = findMark(from, std::min(before, length), utf8Mark); other && (!found.at || other < found.at))
        found = {other, true};
    return found;
}

// The end of the line from lineStart that holds q, among the lines held up to regionEnd:
// where its text ends (before its CR LF or LF) and where the next line starts.
template <typename Reader>
std::pair<std::int64_t, std::int64_t> lineEndOf(const SourceBytes<Reader>& bytes, std::int64_t lineStart, std::int64_t q,
                                                std::int64_t regionEnd) {
    const void* lf = std::memchr(bytes.at(q), '\n', static_cast<std::size_t>(regionEnd - q));
    if (!lf) return {regionEnd, regionEnd};
    const std::int64_t lineEnd = q + (static_cast<const char*>(lf) - bytes.at(q));
    const bool crLf = lineEnd > lineStart && *bytes.at(lineEnd - 1) == '\r';
    return {crLf ? lineEnd - 1 : lineEnd, lineEnd + 1};
}

}  // namespace sourcetext
