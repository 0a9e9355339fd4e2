// Scanning a source for declaration lines, on any thread, into a SourceScan.
#include "engine/scanner.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/messages.h"
#include "engine/markup.h"
#include "engine/sourcebytes.h"
#include "platform/text/cp866.h"
#include "platform/files/dosfs.h"
#include "platform/files/hostfile.h"
#include "platform/terminal/terminal.h"

namespace {

using namespace sourcetext;

// The one place where a declaration line gives its keywords: piece holds the line (at most
// 256 characters, its text ending at a NUL), the mark ending at markEnd; utf8 when the line
// is read as UTF-8 text. Returns whether that reading made a difference.
template <typename LineNumber>
bool takeKeywords(const Specification& spec, const char* piece, std::size_t length, std::size_t markEnd,
                  bool utf8, std::int32_t position, LineNumber lineNumber, SourceScan& out) {
    char line[pieceSize + 1];
    std::memcpy(line, piece, length);
    line[length] = 0;
    // Keywords of UTF-8 text enter in CP866; the mark is then looked for again in that form,
    // as the description reader looks for it.
    utf8 = utf8 && !cp866::isAscii(std::string_view(piece, length));
    if (utf8) cp866::lineFromUtf8(line, length);
    const char* at = utf8 ? nullptr : line + markEnd;
    DeclaredKeyword keyword;
    while (nextDeclaredKeyword(spec, line, at, keyword)) {
        SourceScan::Keyword k{position, static_cast<std::uint32_t>(keyword.length),
                              static_cast<std::uint32_t>(out.texts.size()), 0, 0};
        const bool rejected = keyword.length == 0 || keyword.length > maxKeywordLength;
        // A rejected one is reported with the line from its first character on.
        const std::size_t kept = rejected ? std::strlen(keyword.text) : keyword.length;
        out.texts.append(keyword.text, kept);
        if (rejected) out.texts.push_back(0);  // printed with %s
        k.textLength = static_cast<std::uint32_t>(kept);
        if (rejected) k.lineNumber = lineNumber();
        out.keywords.push_back(k);
        if (rejected) break;  // the rest of its line is skipped
    }
    return utf8;
}

// The checks of a scan, made as the scan goes: the marked lines as the scan meets them, and
// the text lines between them while a description is open. A description runs from a
// declaration line that links a keyword to the next line that marks a keyword either way.
template <typename Reader>
class ScanCheck {
public:
    ScanCheck(const Specification& spec, const ScanChecks& checks, SourceBytes<Reader>& bytes,
              PieceCounter<Reader>& counter, SourceScan& out)
        : spec_(spec), checks_(checks), bytes_(bytes), counter_(counter), out_(out) {}

    // Lines not marked, [from, to) (whole lines, to a line start or the end of the data),
    // from where the lines checked end.
    void text(std::int64_t from, std::int64_t to) {
        from = std::max(from, checkedTo_);
        if (!open_ || from >= to) return;
        for (std::int64_t p = from; p < to;) {
            const char* at = bytes_.at(p);
            const auto n = static_cast<std::size_t>(to - p);
            const char* hit = firstOf(at, n);
            if (!hit) return;
            const std::int64_t h = p + (hit - at);
            const void* back = h > p ? memrchr(at, '\n', static_cast<std::size_t>(h - p)) : nullptr;
            const std::int64_t lineStart = back ? p + (static_cast<const char*>(back) - at) + 1 : p;
            const void* lf = std::memchr(hit, '\n', static_cast<std::size_t>(to - h));
            const std::int64_t lineEnd = lf ? h + (static_cast<const char*>(lf) - hit) : to;
            shown(lineStart, lineStart, contentEnd(lineStart, lineEnd, lf != nullptr));
            p = lf ? lineEnd + 1 : to;
        }
    }

    // The line [lineStart, end) whose first mark stands at mark, once it has been scanned:
    // keywordsBefore is the number of keywords the scan had before it. next: where the next
    // line starts.
    void markedLine(std::int64_t lineStart, std::int64_t mark, std::int64_t markLength, std::int64_t end,
                    std::int64_t next, std::size_t keywordsBefore) {
        if (lineStart < checkedTo_) return;  // a later piece of a line seen already
        checkedTo_ = next;
        line_.assign(bytes_.at(lineStart), static_cast<std::size_t>(end - lineStart));
        const std::string& line = line_;
        const auto markAt = static_cast<std::size_t>(mark - lineStart);
        const char* at = line.c_str() + markAt + static_cast<std::size_t>(markLength);
        while (*at == ' ' || *at == '\t') ++at;
        const char c = *at;
        if (c == 0 || (c != spec_.KeyWordON && c != spec_.KeyWordOFF)) {
            // No keyword marked: text of the open description, shown whole.
            if (open_) shown(lineStart, lineStart, end);
            return;
        }
        const bool declares = c == spec_.KeyWordON;
        if (declares) {
            open_ = false;
            for (std::size_t k = keywordsBefore; k < out_.keywords.size(); ++k) {
                const SourceScan::Keyword& kw = out_.keywords[k];
                if (kw.length == 0 || kw.length > maxKeywordLength) continue;
                keyword_.assign(out_.texts, kw.textAt, kw.length);
                open_ = true;
                break;
            }
        }
        if (open_) shown(lineStart, lineStart, mark);
        if (!declares) open_ = false;
        // The pieces: the scan takes the keywords of the one holding the mark, the reader
        // looks for a closing mark in the first one only.
        const std::size_t piece = declares ? scanPieceSize : readerPieceSize;
        const std::size_t limit = declares ? (markAt / piece + 1) * piece : piece;
        if (line.size() <= limit) return;
        DeclaredKeyword keyword;
        const char* from = line.c_str() + markAt + static_cast<std::size_t>(markLength);
        while (nextMarkedKeyword(c, from, keyword)) {
            const auto closeAt = static_cast<std::size_t>(keyword.text - line.c_str()) + keyword.length;
            if (closeAt >= limit) {
                add(declares ? ScanFindingKind::keywordsPastPiece : ScanFindingKind::closingPastPiece, lineStart,
                    static_cast<std::size_t>(keyword.text - line.c_str()) - 1, 0);  // at its opening delimiter
                return;
            }
            if (declares && (keyword.length == 0 || keyword.length > maxKeywordLength)) return;
        }
    }

private:
    std::int64_t contentEnd(std::int64_t lineStart, std::int64_t lineEnd, bool ended) const {
        return ended && lineEnd > lineStart && *bytes_.at(lineEnd - 1) == '\r' ? lineEnd - 1 : lineEnd;
    }

    const char* firstOf(const char* at, std::size_t n) const {
        const void* a = std::memchr(at, checks_.mark, n);
        const void* b = std::memchr(at, checks_.reference, a ? static_cast<std::size_t>(static_cast<const char*>(a) - at) : n);
        return static_cast<const char*>(b ? b : a);
    }

    // [from, to) of the line at lineStart as the reader hands it on: in pieces, each ending
    // at a NUL.
    void shown(std::int64_t lineStart, std::int64_t from, std::int64_t to) {
        for (std::int64_t p = from; p < to;) {
            const std::int64_t pieceEnd = std::min(to, lineStart + ((p - lineStart) / readerPieceSize + 1) * readerPieceSize);
            std::string_view piece(bytes_.at(p), static_cast<std::size_t>(pieceEnd - p));
            piece = piece.substr(0, piece.find('\0'));
            // What the viewer takes for a mark where the text means none: "@shown@" and
            // "@shown@$target$" are marks as meant.
            parseMarkup(piece, MarkChars{checks_.mark, checks_.reference}, MarkReading::shown, markup_);
            const std::size_t stray = markup_.firstStray();
            if (stray != noIndex) {
                add(ScanFindingKind::strayMark, lineStart, static_cast<std::size_t>(p - lineStart) + stray, piece[stray]);
                return;
            }
            p = pieceEnd;
        }
    }

    void add(ScanFindingKind kind, std::int64_t lineStart, std::size_t index, char character) {
        ScanFinding f{kind, counter_.lineOf(lineStart), static_cast<std::uint32_t>(index + 1),
                      static_cast<std::int32_t>(lineStart), character, {}};
        if (kind == ScanFindingKind::strayMark) f.keyword = keyword_;
        out_.findings.push_back(std::move(f));
    }

    const Specification& spec_;
    const ScanChecks& checks_;
    SourceBytes<Reader>& bytes_;
    PieceCounter<Reader>& counter_;
    SourceScan& out_;
    std::int64_t checkedTo_ = 0;  // the lines before are checked
    bool open_ = false;           // a description is open
    std::string keyword_;         // its keyword
    std::string line_;            // the marked line looked at, its room kept for the next
    Markup markup_;               // a piece shown, read into spans; its room kept likewise
};

// A text in memory read as a file is.
struct MemoryBytes {
    std::string_view text;
    int readAt(std::int64_t offset, void* buffer, unsigned count) const {
        if (offset >= static_cast<std::int64_t>(text.size())) return 0;
        const std::size_t n = std::min<std::size_t>(count, text.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, text.data() + offset, n);
        return static_cast<int>(n);
    }
};

// The first keyword that could be linked whose text an earlier one has, or the count. Only
// the scan's own links can match one of its keywords: the source's older links are removed
// before it is scanned. An open-addressed table of keyword indexes, kept in slots.
std::size_t firstRepeated(const SourceScan& out, std::vector<std::uint32_t>& slots) {
    constexpr std::uint32_t empty = UINT32_MAX;
    std::size_t size = 16;
    while (size < 2 * out.keywords.size()) size *= 2;
    slots.assign(size, empty);
    const std::size_t mask = size - 1;
    auto text = [&](std::size_t i) {
        return std::string_view(out.texts.data() + out.keywords[i].textAt, out.keywords[i].length);
    };
    for (std::size_t i = 0; i < out.keywords.size(); ++i) {
        const SourceScan::Keyword& k = out.keywords[i];
        if (k.length == 0 || k.length > maxKeywordLength) continue;
        const std::string_view t = text(i);
        std::size_t at = std::hash<std::string_view>{}(t) & mask;
        for (; slots[at] != empty; at = (at + 1) & mask)
            if (text(slots[at]) == t) return i;
        slots[at] = static_cast<std::uint32_t>(i);
    }
    return out.keywords.size();
}

// The room of a scan's keywords and texts, as the last scan needed, is capped, so that one
// large source does not make every scan after it hold that much while it waits to be linked.
constexpr std::size_t maxHintedKeywords = 1024;

// One reading of the source. Its lines are read as UTF-8 text while the bytes read so far
// allow it (unless asCp866 is set), since a source is UTF-8 text only when all of it is valid;
// false when a line was read so and the source turns out CP866 after all.
template <typename Reader>
bool scanPass(const Specification& spec, Reader& file, std::int64_t limit, SourceScan& out,
              std::vector<char>& buffer, const ScanChecks* checks, bool asCp866) {
    const std::string_view mark(spec.BeginMark, beginMarkLength(spec));
    // A mark outside ASCII is looked for in its UTF-8 form too, as UTF-8 lines hold it.
    const std::string utf8 = cp866::toUtf8Text(mark);
    const std::string_view utf8Mark = utf8 == mark ? std::string_view() : std::string_view(utf8);
    bool readAsUtf8 = false;  // a line read as UTF-8 text was not ASCII
    SourceBytes<Reader> bytes(file, buffer, limit);
    PieceCounter<Reader> counter(file);
    std::optional<ScanCheck<Reader>> check;
    if (checks) check.emplace(spec, *checks, bytes, counter, out);
    // p: where the search goes on, the start of a line or of a piece of the line that
    // starts at lineStart.
    std::int64_t lineStart = 0, p = 0;
    while (p < limit) {
        // The whole lines held from p on; at the end of the data, the last one as well.
        const void* lastLf = bytes.end() > p ? memrchr(bytes.at(p), '\n', static_cast<std::size_t>(bytes.end() - p)) : nullptr;
        if (!lastLf && !bytes.atEnd()) {
            bytes.more(p);
            continue;
        }
        const std::int64_t regionEnd =
            lastLf && !bytes.atEnd() ? p + (static_cast<const char*>(lastLf) - bytes.at(p)) + 1 : bytes.end();
        if (regionEnd <= p) break;
        const bool asUtf8 = !asCp866 && bytes.mayBeUtf8();
        const auto [found, foundUtf8] = firstMark(bytes.at(p), regionEnd - p, mark, asUtf8 ? utf8Mark : std::string_view());
        if (!found) {
            if (check) check->text(p, regionEnd);
            if (bytes.atEnd()) break;
            p = lineStart = regionEnd;
            continue;
        }
        // The line and the piece that hold the first mark from p.
        const std::int64_t q = p + (found - bytes.at(p));
        const auto m = static_cast<std::int64_t>(foundUtf8 ? utf8Mark.size() : mark.size());
        if (const void* lf = q > p ? memrchr(bytes.at(p), '\n', static_cast<std::size_t>(q - p)) : nullptr)
            lineStart = p + (static_cast<const char*>(lf) - bytes.at(p)) + 1;
        const auto [contentEnd, next] = lineEndOf(bytes, lineStart, q, regionEnd);
        const std::int64_t pieceStart = lineStart + (q - lineStart) / pieceSize * pieceSize;
        const std::int64_t pieceEnd = std::min(pieceStart + pieceSize, contentEnd);
        if (check) check->text(p, lineStart);
        if (pieceStart >= limit) break;
        const std::size_t keywordsBefore = out.keywords.size();
        // A mark that runs past its piece, or follows a NUL in it, is not in the piece's text.
        if (q + m <= pieceEnd && !std::memchr(bytes.at(pieceStart), 0, static_cast<std::size_t>(q - pieceStart))) {
            const std::int64_t at = lineStart;
            readAsUtf8 |= takeKeywords(spec, bytes.at(pieceStart), static_cast<std::size_t>(pieceEnd - pieceStart),
                                       static_cast<std::size_t>(q + m - pieceStart), asUtf8,
                                       static_cast<std::int32_t>(pieceStart),
                                       [&counter, at, pieceStart] { return counter.numberOf(at, pieceStart); }, out);
        }
        readAsUtf8 |= foundUtf8;
        if (check) check->markedLine(lineStart, q, m, contentEnd, next, keywordsBefore);
        if (pieceEnd >= contentEnd) p = lineStart = next;
        else p = pieceEnd;
    }
    return !readAsUtf8 || bytes.utf8();
}

template <typename Reader>
void scanBytes(const Specification& spec, Reader& file, std::int64_t limit, SourceScan& out, ScanRoom& room,
               const ScanChecks* checks) {
    out.keywords.reserve(room.keywords + room.keywords / 4);
    out.texts.reserve(room.texts + room.texts / 4);
    // A CP866 source is read twice only when a line before its first byte that is no UTF-8
    // was read as UTF-8 text: most such sources show it in their first block.
    if (!scanPass(spec, file, limit, out, room.buffer, checks, false)) {
        out.keywords.clear();
        out.texts.clear();
        out.findings.clear();
        scanPass(spec, file, limit, out, room.buffer, checks, true);
    }
    out.firstDuplicate = firstRepeated(out, room.slots);
    room.keywords = std::min<std::size_t>(out.keywords.size(), maxHintedKeywords);
    room.texts = std::min<std::size_t>(out.texts.size(), maxHintedKeywords * 16);
}

}  // namespace

bool nextMarkedKeyword(char delimiter, const char*& at, DeclaredKeyword& found) {
    while (*at == ' ' || *at == '\t') ++at;
    // The line's NUL is never a delimiter, whatever the specification holds.
    if (*at == 0 || *at != delimiter) return false;
    const char* start = at + 1;
    const char* close = std::strchr(start, delimiter);
    if (!close) return false;
    found.text = start;
    found.length = static_cast<std::size_t>(close - start);
    at = close + 1;
    return true;
}

bool nextDeclaredKeyword(const Specification& spec, const char* line, const char*& at,
                         DeclaredKeyword& found) {
    if (!at) {
        std::string_view text(line);
        std::string_view mark(spec.BeginMark, beginMarkLength(spec));
        std::size_t where = text.find(mark);
        if (where == std::string_view::npos) return false;
        at = line + where + mark.size();
    }
    return nextMarkedKeyword(spec.KeyWordON, at, found);
}

bool scanFile(const Specification& spec, const std::string& hostPath, SourceScan& out, ScanRoom& room,
              const ScanChecks* checks) {
    out = SourceScan{};
    HostFile file;
    if (!file.open(hostPath)) return true;
    out.opened = true;
    out.time = file.time;
    out.date = file.date;
    out.size = file.size;
    try {
        scanBytes(spec, file, file.size, out, room, checks);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool scanText(const Specification& spec, std::string_view text, SourceScan& out, const ScanChecks* checks) {
    out = SourceScan{};
    out.opened = true;
    // The size as a file's is kept: 32 bits.
    out.size = static_cast<std::uint32_t>(text.size());
    MemoryBytes bytes{text.substr(0, out.size)};
    try {
        ScanRoom room;
        scanBytes(spec, bytes, static_cast<std::int64_t>(out.size), out, room, checks);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void reportFinding(MessageSink& messages, const char* name, const ScanFinding& f) {
    switch (f.kind) {
    case ScanFindingKind::keywordsPastPiece:
        printWhole(messages, textKeywordsPastPiece, name, f.line, scanPieceSize);
        break;
    case ScanFindingKind::closingPastPiece:
        printWhole(messages, textClosingPastPiece, name, f.line, readerPieceSize);
        break;
    case ScanFindingKind::strayMark:
        printWhole(messages, textStrayMark, name, f.line, f.character, f.keyword.c_str());
        break;
    }
}

ScanAhead::ScanAhead(const Specification& spec, const std::vector<std::string>& names, const ScanChecks* checks)
    : spec_(spec), withChecks_(checks != nullptr), checks_(checks ? *checks : ScanChecks{}) {
    if (names.size() < 2) return;  // nothing to overlap
    try {
        items_.resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A name from the root is resolved by the thread that scans it; the others
            // here, while the current directory is the one they were given under.
            Item& item = items_[i];
            if (dosNameFromRoot(names[i].c_str())) item.name = names[i];
            else item.resolved = dosResolve(names[i].c_str(), item.host);
            byName_.emplace(names[i], i);
        }
        threads_.resize(std::min<std::size_t>(usableProcessors(), names.size()));
        // The scanning threads, and those they start, leave a stop to the thread that holds
        // it back while it writes to the terminal.
        JobSignalsHeld held;
        threads_[0] = std::thread(&ScanAhead::run, this, 0);
    } catch (const std::exception&) {
        // Without a thread (or the memory) every source is scanned where it is asked for.
    }
    if (threads_.empty() || !threads_[0].joinable()) {
        threads_.clear();
        items_.clear();
        byName_.clear();
    }
}

ScanAhead::~ScanAhead() {
    stop_ = true;
    // A thread is joined after the one that started it, which has set its slot by then.
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void ScanAhead::run(std::size_t slot) {
    // Starting a thread costs its starter about a tenth of a millisecond: each thread starts
    // two more before it scans, rather than the caller starting them all.
    for (std::size_t next = 2 * slot + 1; next <= 2 * slot + 2 && next < threads_.size(); ++next) {
        try {
            threads_[next] = std::thread(&ScanAhead::run, this, next);
        } catch (const std::system_error&) {
            break;  // the threads there are scan everything
        }
    }
    work();
}

void ScanAhead::work() {
    ScanRoom room;  // the thread's
    for (;;) {
        const std::size_t i = next_++;
        if (i >= items_.size() || stop_) return;
        Item& item = items_[i];
        bool scanned = true;
        try {
            if (!item.name.empty()) item.resolved = dosResolve(item.name.c_str(), item.host);
            if (item.resolved) scanned = scanFile(spec_, item.host, item.scan, room, withChecks_ ? &checks_ : nullptr);
        } catch (const std::bad_alloc&) {
            scanned = false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            item.scanned = scanned;
            item.done = true;
        }
        ready_.notify_all();
    }
}

bool ScanAhead::take(const char* name, const Specification& spec, SourceScan& out, bool withFindings) {
    // The checks look at the closing character too.
    if (std::memcmp(spec.BeginMark, spec_.BeginMark, sizeof spec.BeginMark) != 0 || spec.KeyWordON != spec_.KeyWordON ||
        withFindings != withChecks_ || (withFindings && spec.KeyWordOFF != spec_.KeyWordOFF))
        return false;
    auto [from, to] = byName_.equal_range(name);
    for (auto it = from; it != to; ++it) {
        Item& item = items_[it->second];
        if (item.taken) continue;
        item.taken = true;
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return item.done; });
        if (!item.scanned) return false;
        out = std::move(item.scan);
        item.scan = SourceScan{};
        return true;
    }
    return false;
}
