// Full-text search in the descriptions: the pattern through PCRE2 with the system's letters,
// the sources read on a pool of threads, the results ranked.
#include "engine/search.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <span>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "common/charset.h"
#include "common/messages.h"
#include "common/texts.h"
#include "engine/description.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/sourcebytes.h"
#include "platform/files/dosfs.h"
#include "platform/files/hostfile.h"
#include "platform/terminal/terminal.h"
#include "platform/text/cp866.h"

namespace {

using namespace sourcetext;

pcre2_code* codeOf(void* p) { return static_cast<pcre2_code*>(p); }
pcre2_match_data* dataOf(void* p) { return static_cast<pcre2_match_data*>(p); }

// The library's character tables with the system's letters: upper and lower case as
// toUpper866 pairs them, and isWordLetter's letters as word characters, so that a caseless
// match, \w, [[:alpha:]] and the whole-word test take Cyrillic as the rest of the system does.
// The tables of the C locale are the starting point; their layout is checked first, and
// without the expected layout the library's own tables serve.
class SystemTables {
public:
    SystemTables() {
        const unsigned char* base = pcre2_maketables(nullptr);
        if (!base) return;
        std::vector<unsigned char> t(base, base + tablesLength);
        pcre2_maketables_free(nullptr, base);
        if (!laidOut(t)) return;
        const unsigned char wordBit = t[ctypes + '_'];
        const unsigned char letterBits = static_cast<unsigned char>(t[ctypes + 'G'] & ~wordBit);
        const unsigned char lowerBit = static_cast<unsigned char>(t[ctypes + 'g'] & ~t[ctypes + 'G']);
        unsigned char lower[256];
        for (int c = 0; c < 256; ++c) lower[c] = static_cast<unsigned char>(c);
        for (int c = 0; c < 256; ++c)
            if (upperCase866[static_cast<std::size_t>(c)] != c) lower[upperCase866[static_cast<std::size_t>(c)]] = static_cast<unsigned char>(c);
        for (int c = 0x80; c < 256; ++c) {
            const auto u = upperCase866[static_cast<std::size_t>(c)];
            const bool isLower = u != c, isUpper = lower[c] != c;
            const bool letter = isWordLetter(static_cast<char>(c));
            t[lcc + c] = lower[c];
            t[fcc + c] = isLower ? u : lower[c];
            for (int section = 0; section < cbitSections; ++section) setBit(t, section, c, false);
            setBit(t, cbitUpper, c, isUpper);
            setBit(t, cbitLower, c, isLower);
            setBit(t, cbitWord, c, letter);
            setBit(t, cbitGraph, c, c != 0xFF);
            setBit(t, cbitPrint, c, c != 0xFF);
            t[ctypes + c] = letter ? static_cast<unsigned char>(wordBit | letterBits | (isLower ? lowerBit : 0)) : 0;
        }
        tables_ = std::move(t);
    }
    const unsigned char* get() const { return tables_.empty() ? nullptr : tables_.data(); }

private:
    // Lower case, flipped case, the class bitmaps, the character types.
    static constexpr int lcc = 0, fcc = 256, cbits = 512, ctypes = 512 + 320, tablesLength = ctypes + 256;
    static constexpr int cbitSections = 10;
    static constexpr int cbitDigit = 2, cbitUpper = 3, cbitLower = 4, cbitWord = 5, cbitGraph = 6, cbitPrint = 7;

    static bool bit(const std::vector<unsigned char>& t, int section, int c) {
        return (t[static_cast<std::size_t>(cbits + section * 32 + c / 8)] >> (c % 8)) & 1;
    }
    static void setBit(std::vector<unsigned char>& t, int section, int c, bool on) {
        unsigned char& b = t[static_cast<std::size_t>(cbits + section * 32 + c / 8)];
        b = static_cast<unsigned char>(on ? b | (1 << (c % 8)) : b & ~(1 << (c % 8)));
    }
    static bool laidOut(const std::vector<unsigned char>& t) {
        return t[lcc + 'A'] == 'a' && t[lcc + 'a'] == 'a' && t[fcc + 'a'] == 'A' && t[fcc + 'A'] == 'a' &&
               bit(t, cbitDigit, '0') && !bit(t, cbitDigit, 'a') && bit(t, cbitUpper, 'A') && !bit(t, cbitUpper, 'a') &&
               bit(t, cbitLower, 'a') && bit(t, cbitWord, '_') && !bit(t, cbitWord, '-') && bit(t, cbitPrint, ' ') &&
               !bit(t, cbitGraph, ' ') && t[ctypes + '_'] != 0 && (t[ctypes + 'G'] & ~t[ctypes + '_']) != 0 &&
               t[ctypes + '-'] == 0 && t[ctypes + 'G'] != t[ctypes + 'g'];
    }

    std::vector<unsigned char> tables_;
};

const unsigned char* systemTables() {
    static const SystemTables tables;
    return tables.get();
}

// Fixed text as a regular expression: quoted, so that nothing in it is special.
std::string quoted(std::string_view text) {
    std::string out = "\\Q";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'E') {
            out += "\\E\\\\E\\Q";
            ++i;
            continue;
        }
        out += text[i];
    }
    return out + "\\E";
}

}  // namespace

SearchPattern::SearchPattern() = default;

SearchPattern::~SearchPattern() {
    if (code_) pcre2_code_free(codeOf(code_));
}

bool SearchPattern::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool SearchPattern::compile(const SearchOptions& options) {
    if (code_) pcre2_code_free(codeOf(code_));
    code_ = nullptr;
    error_.clear();
    options_ = options;
    text_ = cp866::fromArgument(options.pattern);
    if (text_.empty()) return fail(localText("Пустой образец поиска"_866));
    char line[256];
    if (text_.size() > static_cast<std::size_t>(descriptionLineMax)) {
        formatMessage(line, localText("Образец длиннее строки: %u символов, в строке не больше %u"_866),
                      static_cast<unsigned>(text_.size()), static_cast<unsigned>(descriptionLineMax));
        return fail(line);
    }
    tables_ = systemTables();
    std::uint32_t flags = options.matchCase ? 0 : PCRE2_CASELESS;
    std::string source = text_;
    if (options.wholeWords) {
        // Neither after nor before a word character, as a line of text has them.
        source = "(?<!\\w)(?:" + (options.regex ? source : quoted(source)) + ")(?!\\w)";
    } else if (!options.regex) {
        flags |= PCRE2_LITERAL;
    }
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (!context) return fail(localText(errorText(ErrNoMemory)));
    if (tables_) pcre2_set_character_tables(context, tables_);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), flags, &errorCode,
                                     &errorOffset, context);
    pcre2_compile_context_free(context);
    if (!code) {
        PCRE2_UCHAR message[256];
        if (pcre2_get_error_message(errorCode, message, sizeof message) < 0) message[0] = 0;
        formatMessage(line, localText("Неверное регулярное выражение, смещение %u: %s"_866),
                      static_cast<unsigned>(errorOffset), reinterpret_cast<const char*>(message));
        return fail(line);
    }
    // Without the compiler for this machine the interpreter matches, only slower.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    code_ = code;
    return true;
}

SearchPattern::Matcher::Matcher(const SearchPattern& pattern)
    : pattern_(pattern), data_(pattern.code_ ? pcre2_match_data_create_from_pattern(codeOf(pattern.code_), nullptr) : nullptr) {
    if (pattern.code_ && !data_) throw std::bad_alloc();
}

SearchPattern::Matcher::~Matcher() {
    if (data_) pcre2_match_data_free(dataOf(data_));
}

int SearchPattern::Matcher::match(std::string_view subject, std::size_t from, std::uint32_t options) {
    if (!data_) return -1;
    return pcre2_match(codeOf(pattern_.code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                       options, dataOf(data_), nullptr);
}

std::size_t SearchPattern::Matcher::find(std::string_view subject, std::size_t from, std::size_t* length) {
    if (from > subject.size() || match(subject, from, 0) < 0) return std::string_view::npos;
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(dataOf(data_));
    if (length) *length = v[1] > v[0] ? v[1] - v[0] : 0;
    return v[0];
}

std::size_t SearchPattern::Matcher::findAll(std::string_view line, std::vector<MatchSpan>& spans) {
    std::size_t found = 0, from = 0, length = 0;
    while (from <= line.size()) {
        const std::size_t at = find(line, from, &length);
        if (at == std::string_view::npos) break;
        spans.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length)});
        ++found;
        from = length ? at + length : at + 1;
    }
    return found;
}

bool SearchPattern::Matcher::rankName(std::string_view name, SearchRank& rank) {
    std::size_t length = 0;
    const std::size_t at = find(name, 0, &length);
    if (at == std::string_view::npos) return false;
    if (match(name, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED) >= 0)
        rank = SearchRank::equal;
    else if (at == 0 || match(name, 0, PCRE2_ANCHORED) >= 0)
        rank = SearchRank::prefix;
    else
        rank = SearchRank::contains;
    return true;
}

namespace {

// One keyword's description to read: where its declaration stands, its place in the index.
struct BlockJob {
    std::int32_t position;
    std::uint32_t order;
    const char* keyword;
    std::uint8_t length;  // of keyword
    const KeywordEntry* entry;
};

// One source and the descriptions it holds, in the order of their positions.
struct SourceJob {
    std::string name;     // DOS form
    std::string library;  // the library's file name
    Specification spec{};
    std::vector<BlockJob> blocks;
    std::string hostPath;
    bool utf8 = false;
    // The source's entry; with check, a file found in another state than the entry records
    // (or not found) is changed and left unread, for the rescan.
    SourceEntry record{};
    bool check = false;
    bool changed = false;
};

// What a description gave: its name's rank, the matches of its text.
struct BlockHit {
    std::size_t block = 0;  // in its job
    std::uint32_t line = 0;
    bool named = false;
    SearchRank rank = SearchRank::text;
    std::uint32_t matches = 0;
    bool kept = true;
    std::vector<MatchedLine> lines;
};

// The bytes kept in memory by all threads together.
struct LineBudget {
    std::atomic<std::size_t> used{0};
    std::size_t limit = 0;
    std::uint32_t perResult = 0;  // lines kept of each result, 0: all
    bool take(std::size_t bytes) {
        std::size_t now = used.load(std::memory_order_relaxed);
        while (now + bytes <= limit)
            if (used.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed)) return true;
        return false;
    }
};

// One reading of a source's descriptions, as the description reader would hand out their
// lines: from each declaration to its closing line, in pieces, lines of a UTF-8 source in
// their CP866 form. Lines outside every description are not looked at.
template <typename Reader>
class BlockSearch {
public:
    BlockSearch(const SourceJob& job, Reader& file, std::vector<char>& buffer, SearchPattern::Matcher& matcher,
                const SearchPattern& pattern, LineBudget* budget, bool asCp866)
        : job_(job), file_(file), buffer_(buffer), matcher_(matcher), pattern_(pattern), budget_(budget),
          asCp866_(asCp866), mark_(job.spec.BeginMark, beginMarkLength(job.spec)) {
        const std::string utf8 = cp866::toUtf8Text(mark_);
        utf8Mark_ = utf8 == mark_ ? std::string() : utf8;
        hitOf_.assign(job.blocks.size(), -1);
    }

    // Reads the blocks, every one or (one) only the block at index first from its position,
    // whose line is firstLine. True when the reading stands: false when a line was read as
    // UTF-8 text and the source turns out CP866 after all.
    bool run(std::int64_t limit, std::size_t first = 0, bool one = false, std::uint32_t firstLine = 1) {
        nextBlock_ = first;
        endBlock_ = one ? first + 1 : job_.blocks.size();
        for (std::size_t b = nextBlock_; b < endBlock_; ++b) hitFor(b, false);
        if (endBlock_ > job_.blocks.size()) return true;
        const std::int64_t start = one ? job_.blocks[first].position : 0;
        SourceBytes<Reader> bytes(file_, buffer_, limit, one ? descriptionBlock : scanBlock);
        PieceCounter<Reader> counter(file_, start, firstLine);
        bytes_ = &bytes;
        counter_ = &counter;
        if (start > 0) bytes.more(start);
        std::int64_t p = start;
        while (p < limit && (!open_.empty() || nextBlock_ < endBlock_)) {
            const void* lastLf = bytes.end() > p ? memrchr(bytes.at(p), '\n', static_cast<std::size_t>(bytes.end() - p)) : nullptr;
            if (!lastLf && !bytes.atEnd()) {
                more(p);
                continue;
            }
            const std::int64_t regionEnd =
                lastLf && !bytes.atEnd() ? p + (static_cast<const char*>(lastLf) - bytes.at(p)) + 1 : bytes.end();
            if (regionEnd <= p) break;
            p = region(p, regionEnd);
            if (bytes.atEnd() && p >= bytes.end()) break;
        }
        // The encoding of what was read as UTF-8 is known only from the whole file.
        if (readAsUtf8_ && !bytes.atEnd() && bytes.mayBeUtf8())
            while (!bytes.atEnd() && bytes.mayBeUtf8()) more(bytes.end());
        // What was not read as UTF-8 is ASCII or was taken as CP866.
        utf8_ = readAsUtf8_ && bytes.utf8();
        bytes_ = nullptr;
        counter_ = nullptr;
        return !readAsUtf8_ || utf8_;
    }

    std::vector<BlockHit>& hits() { return hits_; }
    bool utf8() const { return utf8_; }

private:
    struct Open {
        std::size_t block;
        bool waiting;          // its declaration line is still to come
        std::int64_t start;    // of the line its link points at
        std::uint32_t line;    // of that line; 0 until asked for
    };

    void more(std::int64_t from) { bytes_->more(from); }

    // The numbers of the lines where the open blocks start and of the current line, counted
    // only when a result needs one: the counter reads the file again up to there, and the
    // lines are asked for in file order.
    void countLines() {
        for (Open& o : open_)
            if (!o.line) o.line = counter_->lineOf(o.start, bytes_);
        if (!lineNumber_) lineNumber_ = counter_->lineOf(lineStart_, bytes_);
    }

    bool anyWaiting() const {
        return std::any_of(open_.begin(), open_.end(), [](const Open& o) { return o.waiting; });
    }

    // The whole lines [p, regionEnd); returns where the reading goes on.
    std::int64_t region(std::int64_t p, std::int64_t regionEnd) {
        const SourceBytes<Reader>& bytes = *bytes_;
        const bool asUtf8 = !asCp866_ && bytes.mayBeUtf8();
        const std::string_view all(bytes.at(p), static_cast<std::size_t>(regionEnd - p));
        // Fixed text found in the bytes as they are finds every line that holds it, unless
        // lines of UTF-8 text beyond ASCII are to be taken in their CP866 form first.
        const bool atOnce = pattern_.literal() && !(asUtf8 && !cp866::isAscii(all));
        std::int64_t nextMark = -1, nextMatch = -1;
        while (p < regionEnd) {
            const std::int64_t nb = nextBlock_ < endBlock_ ? job_.blocks[nextBlock_].position : INT64_MAX;
            if (open_.empty()) {
                if (nb >= regionEnd) return regionEnd;
                if (nb > p) p = nb;  // a declaration read from where its link points
                p = line(p, regionEnd, asUtf8);
                continue;
            }
            if (atOnce && !anyWaiting()) {
                const char* base = bytes.at(p);
                const auto rest = regionEnd - p;
                if (nextMark < p) {
                    const FoundMark m = firstMark(base, rest, mark_, asUtf8 ? utf8Mark_ : std::string_view());
                    nextMark = m.at ? p + (m.at - base) : regionEnd;
                }
                if (nextMatch < p) {
                    const std::size_t at = matcher_.find(std::string_view(base, static_cast<std::size_t>(rest)), 0);
                    nextMatch = at == std::string_view::npos ? regionEnd : p + static_cast<std::int64_t>(at);
                }
                const std::int64_t target = std::min({nextMark, nextMatch, nb});
                if (target >= regionEnd) return regionEnd;
                // Every line before the one that holds target is text without a match.
                if (target > p)
                    if (const void* lf = memrchr(base, '\n', static_cast<std::size_t>(target - p)))
                        p += static_cast<const char*>(lf) - base + 1;
            }
            p = line(p, regionEnd, asUtf8);
        }
        return p;
    }

    // The line at ls; returns where the next one starts.
    std::int64_t line(std::int64_t ls, std::int64_t regionEnd, bool asUtf8) {
        const SourceBytes<Reader>& bytes = *bytes_;
        const auto [contentEnd, next] = lineEndOf(bytes, ls, ls, regionEnd);
        lineNumber_ = 0;
        lineStart_ = ls;
        while (nextBlock_ < endBlock_ && job_.blocks[nextBlock_].position < next) {
            open_.push_back({nextBlock_, true, ls, 0});
            if (hitOf_[nextBlock_] >= 0) {
                countLines();
                hits_[static_cast<std::size_t>(hitOf_[nextBlock_])].line = open_.back().line;
            }
            ++nextBlock_;
        }
        if (open_.empty()) return next;
        std::string_view text(bytes.at(ls), static_cast<std::size_t>(contentEnd - ls));
        if (asUtf8 && !cp866::isAscii(text)) {
            converted_ = cp866::fromUtf8Text(text);
            text = converted_;
            readAsUtf8_ = true;
        }
        // The pieces the reader hands out; an empty line is one piece.
        for (std::size_t from = 0; from < text.size() || (from == 0 && text.empty());) {
            const std::size_t n = std::min<std::size_t>(text.size() - from, descriptionLineMax);
            piece(text.substr(from, n));
            from += n;
            if (n == 0) break;
        }
        return next;
    }

    void piece(std::string_view piece) {
        // The text the reader's buffer holds ends at a NUL.
        const std::string_view shown = piece.substr(0, piece.find('\0'));
        const bool marked = shown.find(mark_) != std::string_view::npos;
        shownSpans_.clear();
        bool shownMatched = false;
        for (std::size_t i = 0; i < open_.size();) {
            Open& o = open_[i];
            const BlockJob& block = job_.blocks[o.block];
            DescriptionLine kind = DescriptionLine::body;
            std::string_view kept = shown;
            if (marked) {
                char buffer[descriptionLineMax + 1];
                std::memcpy(buffer, shown.data(), shown.size());
                buffer[shown.size()] = 0;
                kind = classifyDescriptionLine(job_.spec, false, buffer, block.keyword);
                if (kind == DescriptionLine::found) kept = shown.substr(0, std::strlen(buffer));
            }
            if (kind == DescriptionLine::dropped) {
                ++i;
                continue;
            }
            if (kind == DescriptionLine::body && o.waiting) {
                // No declaration where the link points: the reader shows nothing.
                open_.erase(open_.begin() + static_cast<long>(i));
                continue;
            }
            if (kept.size() == shown.size()) {
                if (!shownMatched) {
                    matcher_.findAll(shown, shownSpans_);
                    shownMatched = true;
                }
                take(o, shown, shownSpans_);
            } else {
                cutSpans_.clear();
                matcher_.findAll(kept, cutSpans_);
                take(o, kept, cutSpans_);
            }
            if (kind == DescriptionLine::found && !o.waiting) {
                open_.erase(open_.begin() + static_cast<long>(i));
                continue;
            }
            o.waiting = false;
            ++i;
        }
    }

    void take(const Open& block, std::string_view text, const std::vector<MatchSpan>& spans) {
        if (spans.empty()) return;
        BlockHit* hit = hitFor(block.block, true);
        hit->matches += static_cast<std::uint32_t>(spans.size());
        if (!hit->line) {
            countLines();
            hit->line = block.line;
        }
        if (!hit->kept || (budget_ && budget_->perResult && hit->lines.size() >= budget_->perResult)) return;
        countLines();
        const std::size_t bytes = sizeof(MatchedLine) + text.size() + spans.size() * sizeof(MatchSpan);
        if (budget_ && !budget_->take(bytes)) {
            hit->kept = false;
            hit->lines.clear();
            hit->lines.shrink_to_fit();
            return;
        }
        hit->lines.push_back(MatchedLine{lineNumber_, std::string(text), spans});
    }

    // The hit of a block, made when its name matches or (always) a match is to be kept.
    BlockHit* hitFor(std::size_t block, bool always) {
        if (hitOf_[block] >= 0) return &hits_[static_cast<std::size_t>(hitOf_[block])];
        BlockHit hit;
        hit.block = block;
        hit.named = matcher_.rankName(std::string_view(job_.blocks[block].keyword, job_.blocks[block].length), hit.rank);
        if (!hit.named && !always) return nullptr;
        hitOf_[block] = static_cast<std::int64_t>(hits_.size());
        hits_.push_back(std::move(hit));
        return &hits_.back();
    }

    const SourceJob& job_;
    Reader& file_;
    std::vector<char>& buffer_;
    SearchPattern::Matcher& matcher_;
    const SearchPattern& pattern_;
    LineBudget* budget_;
    bool asCp866_;
    std::string mark_, utf8Mark_;
    SourceBytes<Reader>* bytes_ = nullptr;
    std::size_t nextBlock_ = 0, endBlock_ = 0;
    std::vector<Open> open_;
    std::vector<BlockHit> hits_;
    std::vector<std::int64_t> hitOf_;  // index into hits_, -1 when none
    PieceCounter<Reader>* counter_ = nullptr;
    std::int64_t lineStart_ = 0;
    std::uint32_t lineNumber_ = 0;  // of the line at lineStart_, 0 until asked for
    bool readAsUtf8_ = false, utf8_ = false;
    std::string converted_;
    std::vector<MatchSpan> shownSpans_, cutSpans_;
};

// Reads one source's blocks: again in CP866 when a first reading took lines as UTF-8 text of
// a source that is not. False when the source cannot be read; hits then hold the blocks
// whose names match.
bool searchSource(SourceJob& job, std::vector<char>& buffer, SearchPattern::Matcher& matcher,
                  const SearchPattern& pattern, LineBudget* budget, std::vector<BlockHit>& hits) {
    HostFile file;
    const bool opened = (!job.hostPath.empty() || dosResolve(job.name.c_str(), job.hostPath)) && file.open(job.hostPath);
    if (job.check && (!opened || !recordsState(job.record, file.time, file.date, file.size))) {
        job.changed = true;
        return false;
    }
    const std::int64_t limit = opened ? file.size : 0;
    BlockSearch<HostFile> first(job, file, buffer, matcher, pattern, budget, false);
    if (!opened) {
        first.run(0);
        hits = std::move(first.hits());
        return false;
    }
    if (first.run(limit)) {
        job.utf8 = first.utf8();
        hits = std::move(first.hits());
        return true;
    }
    BlockSearch<HostFile> again(job, file, buffer, matcher, pattern, budget, true);
    again.run(limit);
    job.utf8 = false;
    hits = std::move(again.hits());
    return true;
}

// The sources of the set's keywords, each with its blocks; the blocks' order is the index's.
std::vector<SourceJob> makeJobs(LibrarySet& set) {
    std::vector<SourceJob> jobs;
    // Job of each source, by library (in opening order) and source index; -1 until met.
    std::vector<std::vector<std::int32_t>> jobOf(set.libraries.count());
    std::vector<std::uint16_t> numbers(set.libraries.count());
    for (std::uint16_t l = 0; l < set.libraries.count(); ++l) {
        auto* library = static_cast<Library*>(set.libraries.itemAt(l));
        numbers[l] = library->number;
        jobOf[l].assign(library->header.sourceCount, -1);
    }
    std::size_t l = 0;
    const std::span<void* const> items = set.keywords.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto* entry = static_cast<const KeywordEntry*>(items[i]);
        if (l >= numbers.size() || numbers[l] != entry->libraryNumber)
            l = static_cast<std::size_t>(std::find(numbers.begin(), numbers.end(), entry->libraryNumber) - numbers.begin());
        if (l >= numbers.size() || entry->sourceIndex >= jobOf[l].size()) continue;  // no such source: nothing to read
        std::int32_t& job = jobOf[l][entry->sourceIndex];
        if (job < 0) {
            job = static_cast<std::int32_t>(jobs.size());
            SourceJob made;
            auto* library = static_cast<Library*>(set.libraries.itemAt(static_cast<std::uint16_t>(l)));
            SourceEntry& record = made.record;
            // A name stored relative to the library is opened from the library's directory.
            if (library->readSource(entry->sourceIndex, record)) made.name = library->sourceName(record);
            static_cast<void>(library->takeStatus());  // a table that cannot be read is reported there
            made.library = library->fileName;
            made.spec = library->header.spec;
            jobs.push_back(std::move(made));
        }
        jobs[static_cast<std::size_t>(job)].blocks.push_back({entry->position, static_cast<std::uint32_t>(i), entry->text, entry->length, entry});
    }
    for (SourceJob& job : jobs)
        std::sort(job.blocks.begin(), job.blocks.end(), [](const BlockJob& a, const BlockJob& b) {
            return a.position != b.position ? a.position < b.position : a.order < b.order;
        });
    return jobs;
}

SearchResult resultOf(const SourceJob& job, const std::shared_ptr<const SearchSource>& source, BlockHit& hit) {
    const BlockJob& block = job.blocks[hit.block];
    SearchResult r;
    r.entry = block.entry;
    r.keyword.assign(block.keyword, block.length);
    r.source = source;
    r.line = hit.line;
    r.rank = hit.named ? hit.rank : SearchRank::text;
    r.matches = hit.matches;
    r.lines = std::move(hit.lines);
    r.linesKept = hit.kept;
    r.order = block.order;
    r.position = block.position;
    return r;
}

// What a thread keeps from one reading to the next.
struct Worker {
    std::vector<char> buffer;
    std::unique_ptr<SearchPattern::Matcher> matcher;
};

// Runs work(i, state) for i below count on a pool of threads, this one among them; each
// thread has a State of its own.
template <class State, class Work>
void onThreads(std::size_t count, unsigned wanted, Work work) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        State state;
        for (std::size_t i; (i = next++) < count;) work(i, state);
    };
    const std::size_t threads = std::min<std::size_t>(wanted ? wanted : usableProcessors(), count);
    std::vector<std::thread> pool;
    {
        // The threads leave a stop to the thread that holds it back while it writes to the terminal.
        JobSignalsHeld held;
        try {
            for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(run);
        } catch (const std::system_error&) {
            // The threads there do all the work.
        }
    }
    run();
    for (std::thread& t : pool) t.join();
}

}  // namespace

namespace {

// One search over the links as they stand. With check, a source found changed since its scan
// stops it: true then, with nothing in out.
bool searchPass(LibrarySet& set, const SearchPattern& pattern, SearchOutcome& out, const SearchLimits& limits,
                bool check) {
    out = SearchOutcome{};
    std::vector<SourceJob> jobs = makeJobs(set);
    for (SourceJob& job : jobs) job.check = check;
    std::vector<std::vector<BlockHit>> hits(jobs.size());
    std::vector<char> failed(jobs.size(), 0);
    LineBudget budget;
    budget.limit = limits.keptLineBytes;
    budget.perResult = limits.linesPerResult;
    // Each thread keeps its buffer and matcher from one source to the next.
    onThreads<Worker>(jobs.size(), limits.threads, [&](std::size_t i, Worker& w) {
        try {
            if (!w.matcher) w.matcher = std::make_unique<SearchPattern::Matcher>(pattern);
            if (!searchSource(jobs[i], w.buffer, *w.matcher, pattern, &budget, hits[i])) failed[i] = 1;
        } catch (const std::bad_alloc&) {
            failed[i] = 1;
        }
    });
    if (std::any_of(jobs.begin(), jobs.end(), [](const SourceJob& job) { return job.changed; })) return true;
    std::size_t found = 0;
    for (const auto& h : hits) found += h.size();
    out.results.reserve(found);  // not grown by doubling: a common word makes a result of nearly every keyword
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (failed[i]) out.unreadable.push_back(jobs[i].name.empty() ? jobs[i].library : jobs[i].name);
        if (hits[i].empty()) continue;
        auto source = std::make_shared<SearchSource>();
        source->library = jobs[i].library;
        source->name = jobs[i].name;
        source->hostPath = jobs[i].hostPath;
        source->utf8 = jobs[i].utf8;
        source->spec = jobs[i].spec;
        for (BlockHit& hit : hits[i]) out.results.push_back(resultOf(jobs[i], source, hit));
        std::vector<BlockHit>().swap(hits[i]);  // what memory holds at once stays small
        std::vector<BlockJob>().swap(jobs[i].blocks);
    }
    std::sort(out.results.begin(), out.results.end(), [](const SearchResult& a, const SearchResult& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.rank == SearchRank::text && a.matches != b.matches) return a.matches > b.matches;
        return a.order < b.order;
    });
    return false;
}

bool refused(const SearchPattern& pattern, SearchOutcome& out) {
    if (pattern.valid()) return false;
    out = SearchOutcome{};
    out.error = pattern.error().empty() ? std::string(localText(errorText(ErrBadParameter))) : pattern.error();
    return true;
}

}  // namespace

bool searchLoadedUnchanged(LibrarySet& set, const SearchPattern& pattern, SearchOutcome& out,
                           const SearchLimits& limits) {
    return refused(pattern, out) || !searchPass(set, pattern, out, limits, true);
}

void searchLoaded(LibrarySet& set, const SearchPattern& pattern, SearchOutcome& out, const SearchLimits& limits) {
    if (!refused(pattern, out)) searchPass(set, pattern, out, limits, false);
}

void searchDescriptions(LibrarySet& set, const SearchPattern& pattern, SearchOutcome& out, const SearchLimits& limits) {
    if (refused(pattern, out)) return;
    // The rescan replaces links in the whole index, so a part of it is loaded whole first.
    if (set.partialLoad()) set.loadAll();
    // Every source is compared with its entry as it is opened: only when one changed are the
    // changed ones rescanned, as a lookup would, and the search made again.
    if (!searchPass(set, pattern, out, limits, true)) return;
    set.rescanChangedSources();
    searchPass(set, pattern, out, limits, false);
}

namespace {

// The source of result, open; false when it cannot be opened.
bool openSource(const SearchResult& result, HostFile& file) {
    std::string hostPath = result.source->hostPath;
    return (!hostPath.empty() || dosResolve(result.source->name.c_str(), hostPath)) && file.open(hostPath);
}

// The matched lines of result read again from its open source: only its block, from its
// position (of its line), in the encoding found before.
void rereadLines(const SearchPattern& pattern, SearchResult& result, HostFile& file, Worker& w) {
    if (!w.matcher) w.matcher = std::make_unique<SearchPattern::Matcher>(pattern);
    SourceJob job;
    job.name = result.source->name;
    job.library = result.source->library;
    job.spec = result.source->spec;
    job.blocks.push_back({result.position, static_cast<std::uint32_t>(result.order), result.keyword.c_str(),
                          static_cast<std::uint8_t>(result.keyword.size()), nullptr});
    BlockSearch<HostFile> block(job, file, w.buffer, *w.matcher, pattern, nullptr, !result.source->utf8);
    block.run(file.size, 0, true, result.line);
    result.lines.clear();
    for (BlockHit& hit : block.hits()) result.lines = std::move(hit.lines);
    result.linesKept = true;
}

}  // namespace

bool readResultLines(const SearchPattern& pattern, SearchResult& result) {
    if (!pattern.valid() || !result.source) return false;
    HostFile file;
    if (!openSource(result, file)) return false;
    Worker w;
    rereadLines(pattern, result, file, w);
    return true;
}

void readResultLines(const SearchPattern& pattern, const std::vector<SearchResult*>& results) {
    if (!pattern.valid()) return;
    // By source and in the order of the file: each source opened once for all its results.
    std::vector<SearchResult*> sorted;
    for (SearchResult* r : results)
        if (r->source) sorted.push_back(r);
    std::sort(sorted.begin(), sorted.end(), [](const SearchResult* a, const SearchResult* b) {
        return a->source != b->source ? std::less<>()(a->source.get(), b->source.get()) : a->position < b->position;
    });
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (i == 0 || sorted[i]->source != sorted[i - 1]->source) starts.push_back(i);
    starts.push_back(sorted.size());
    onThreads<Worker>(starts.size() - 1, 0, [&](std::size_t g, Worker& w) {
        HostFile file;
        if (!openSource(*sorted[starts[g]], file)) return;
        for (std::size_t i = starts[g]; i < starts[g + 1]; ++i) {
            try {
                rereadLines(pattern, *sorted[i], file, w);
            } catch (const std::bad_alloc&) {
                // Left unread: written without its lines.
            }
        }
    });
}
