// The site of vx html: its pages made from the loaded libraries, written through the site's
// directory (vx/sitedir.h), the script and style of vx/siteassets.cpp beside them.
#include "vx/site.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/charset.h"
#include "common/fmgr/filemgr.h"
#include "common/messages.h"
#include "engine/description.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/markup.h"
#include "lsp/uri.h"
#include "platform/files/dosfs.h"
#include "platform/files/hostfile.h"
#include "platform/text/cp866.h"
#include "vx/lookup.h"
#include "vx/run.h"
#include "vx/sitedir.h"

namespace fs = std::filesystem;

// The script and the style of every site.
extern const char* const siteScript;
extern const char* const siteStyle;

namespace {

constexpr const char* scriptFile = "vx.js";
constexpr const char* styleFile = "vx.css";
constexpr const char* keywordsFile = "keywords.js";
constexpr const char* fullTextFile = "fulltext.js";

std::string hex2(unsigned char c) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", c);
    return s;
}

// A string literal of a script: quotes, backslashes, control characters, '<' (no text of a
// keyword can close a script) and the two line separators escaped.
void appendJsString(std::string& out, std::string_view utf8) {
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == 0x7F) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", c);
            out += e;
        } else if (c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 || static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// The entity of each byte that has one in a page, else null.
constexpr auto entities = [] {
    std::array<const char*, 256> table{};
    table['&'] = "&amp;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    table['"'] = "&quot;";
    table['\''] = "&#39;";
    return table;
}();

// Not zero when some byte of x is c (or, past such a byte, one more).
constexpr std::uint64_t hasByte(std::uint64_t x, unsigned char c) {
    const std::uint64_t v = x ^ (0x0101010101010101ull * c);
    return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

void appendEscaped(std::string& out, std::string_view utf8) {
    std::size_t from = 0, i = 0;
    for (;;) {
        // Eight bytes at a time past those that need no entity.
        for (; i + 8 <= utf8.size(); i += 8) {
            std::uint64_t x;
            std::memcpy(&x, utf8.data() + i, 8);
            if (hasByte(x, '&') | hasByte(x, '<') | hasByte(x, '>') | hasByte(x, '"') | hasByte(x, '\'')) break;
        }
        const std::size_t stop = std::min(utf8.size(), i + 8);
        for (; i < stop; ++i) {
            const char* entity = entities[static_cast<unsigned char>(utf8[i])];
            if (!entity) continue;
            out.append(utf8.substr(from, i - from));
            out += entity;
            from = i + 1;
        }
        if (i >= utf8.size()) break;
    }
    out.append(utf8.substr(from));
}

// CP866 text in UTF-8, each byte as its glyph but the line feed and the tab (cp866::toUtf8).
void appendGlyphs(std::string& out, std::string_view cp866Text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < cp866Text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(cp866Text[i]);
        if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t') continue;
        out.append(cp866Text.substr(from, i - from));
        out += cp866::glyphs[c];
        from = i + 1;
    }
    out.append(cp866Text.substr(from));
}

// CP866 text as the pages show it: UTF-8, each control character but the tab as its glyph.
void appendShown(std::string& out, std::string_view cp866Text) {
    std::size_t i = 0;
    // Eight bytes at a time while they are printable ASCII or tabs.
    for (; i + 8 <= cp866Text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, cp866Text.data() + i, 8);
        if (x & 0x8080808080808080ull) break;
        // Per byte below 0x80: 0x80 from 0x20 to 0x7E, or for a tab.
        const std::uint64_t tab = ~((x ^ 0x0909090909090909ull) + 0x7F7F7F7F7F7F7F7Full);
        const std::uint64_t printable = ((x + 0x6060606060606060ull) & ~(x + 0x0101010101010101ull)) | tab;
        if ((printable & 0x8080808080808080ull) != 0x8080808080808080ull) break;
    }
    for (; i < cp866Text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(cp866Text[i]);
        if (c >= 0x80 || (c < 0x20 && c != '\t') || c == 0x7F) {
            appendGlyphs(out, cp866Text);
            return;
        }
    }
    out.append(cp866Text);
}

constexpr char hexDigits[] = "0123456789ABCDEF";

// The bytes an anchor keeps as they are.
constexpr auto anchorBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                             (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    return table;
}();

// anchorId, added to out.
void appendAnchorId(std::string& out, std::string_view utf8Keyword) {
    out += "k-";
    std::size_t from = 0;
    for (std::size_t i = 0; i < utf8Keyword.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8Keyword[i]);
        if (anchorBytes[c]) continue;
        out.append(utf8Keyword.substr(from, i - from));
        out += '.';
        out += hexDigits[c >> 4];
        out += hexDigits[c & 15];
        from = i + 1;
    }
    out.append(utf8Keyword.substr(from));
}

// The link of SOURCE:LINE by a pattern, the path already URL-encoded, added to out.
void appendPatternLink(std::string& out, const std::string& pattern, std::string_view encodedPath, long line) {
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 6, "{path}") == 0) {
            out += encodedPath;
            i += 6;
        } else if (pattern.compare(i, 6, "{line}") == 0) {
            out += std::to_string(line);
            i += 6;
        } else {
            out += pattern[i++];
        }
    }
}

void appendBase36(std::string& out, std::uint32_t value) {
    char digits[8];
    int n = 0;
    do {
        const std::uint32_t d = value % 36;
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= 36;
    } while (value);
    while (n) out += digits[--n];
}

// The words of the full-text search: runs of Latin letters, digits, '_', and the letters of
// the Latin, Greek and Cyrillic blocks beyond ASCII, folded to lower case for ASCII and
// Cyrillic (as the page's script folds what is typed).
constexpr bool wordCharacter(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F);
}

constexpr char32_t folded(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// The UTF-8 bytes of c into out (room for 4); their count.
std::size_t encodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

constexpr std::uint32_t noOrdinal = 0xFFFFFFFF;

// The folded form of each ASCII byte of a word (wordCharacter, folded), 0 for the others.
constexpr auto asciiWordFolded = [] {
    std::array<char, 128> table{};
    for (int c = 0; c < 128; ++c)
        if (wordCharacter(static_cast<char32_t>(c))) table[static_cast<std::size_t>(c)] = static_cast<char>(folded(static_cast<char32_t>(c)));
    return table;
}();

// A word as the tables compare it: its first 16 bytes as two numbers (zero past its end:
// no word holds a NUL, so they tell a word of up to 16 bytes), and for a longer word a hash
// of its length and the bytes after them (0 for a shorter one).
struct WordKey {
    std::uint64_t head0 = 0, head1 = 0, rest = 0;
};

std::uint64_t mixed(std::uint64_t h) {
    h ^= h >> 32;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
}

// The rest of the key of a word whose head is known.
std::uint64_t restOf(std::string_view word) {
    if (word.size() <= 16) return 0;
    std::uint64_t h = word.size();
    for (std::size_t i = 16; i < word.size(); i += 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, word.data() + i, std::min<std::size_t>(8, word.size() - i));
        h = mixed(h ^ chunk);
    }
    return h | 1;
}

// Words in one buffer, each found by its key in a table of its own: a worker's words, or
// the words of all workers. The keys stand in the table itself, so that a word is found
// in one look.
class WordTable {
public:
    WordTable() : slots_(1024) {}

    // The index of the word of this key, added when it is new. (The key comes in registers:
    // one read back from memory in another width waits for the stores.)
    std::uint32_t index(std::string_view word, std::uint64_t head0, std::uint64_t head1, std::uint64_t rest) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = slotOf(head0, head1, rest);; slot = (slot + 1) & mask) {
            const Slot& s = slots_[slot];
            if (!s.held) return add(word, {head0, head1, rest}, slot);
            if (s.key.head0 == head0 && s.key.head1 == head1 && s.key.rest == rest && (!rest || text(s.held - 1) == word))
                return s.held - 1;
        }
    }
    std::string_view text(std::uint32_t i) const {
        return std::string_view(bytes_).substr(entries_[i].at, entries_[i].size);
    }
    const WordKey& key(std::uint32_t i) const { return entries_[i].key; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }

private:
    struct Entry {
        WordKey key;
        std::uint32_t at, size;
    };
    struct Slot {
        WordKey key;
        std::uint32_t held = 0;  // index + 1 of the word there; 0 for none
    };
    std::size_t slotOf(std::uint64_t head0, std::uint64_t head1, std::uint64_t rest) const {
        const std::uint64_t h = (head0 ^ rest) * 0x9E3779B97F4A7C15ull ^ head1 * 0xC2B2AE3D27D4EB4Full;
        return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47)) & (slots_.size() - 1);
    }
    [[gnu::noinline]] std::uint32_t add(std::string_view word, const WordKey& key, std::size_t slot) {
        const auto added = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back({key, static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(word.size())});
        bytes_.append(word);
        if (2 * entries_.size() <= slots_.size()) {
            slots_[slot] = {key, added + 1};
            return added;
        }
        slots_.assign(slots_.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (std::uint32_t i = 0; i < entries_.size(); ++i) {
            const WordKey& k = entries_[i].key;
            std::size_t at = slotOf(k.head0, k.head1, k.rest);
            while (slots_[at].held) at = (at + 1) & mask;
            slots_[at] = {entries_[i].key, i + 1};
        }
        return added;
    }
    std::string bytes_;
    std::vector<Entry> entries_;
    std::vector<Slot> slots_;
};

// Eight bytes at once, all of them ASCII: which ones are letters, digits or '_' (0x80 in
// each), the upper-case letters folded.
constexpr std::uint64_t byteOnes = 0x0101010101010101ull, byteHighs = 0x8080808080808080ull;
constexpr std::uint64_t bytesFrom(std::uint64_t x, unsigned lo, unsigned hi) {
    return (x + byteOnes * (0x80 - lo)) & ~(x + byteOnes * (0x7F - hi)) & byteHighs;
}
constexpr std::uint64_t wordBytes(std::uint64_t x) {
    const std::uint64_t underscore = ~((x ^ byteOnes * '_') + byteOnes * 0x7F) & byteHighs;
    return bytesFrom(x | byteOnes * 0x20, 'a', 'z') | bytesFrom(x, '0', '9') | underscore;
}
constexpr std::uint64_t foldedBytes(std::uint64_t x) { return x | bytesFrom(x, 'A', 'Z') >> 2; }
// One bit a byte, from the 0x80 of each.
constexpr unsigned byteBits(std::uint64_t highs) {
    return static_cast<unsigned>(((highs >> 7) * 0x0102040810204080ull) >> 56);
}
std::uint64_t load8(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}
// The bytes that the full text reads past the end of a text.
constexpr std::size_t fullTextPadding = 64;

// Word -> the keywords (ordinals in the index) whose descriptions hold it, as one worker
// found them: a word's keywords a list in the order met, or, once the word is common, a
// bitmap of all keywords, which then takes less room and no sort.
class FullText {
public:
    explicit FullText(std::uint32_t keywords) : keywords_(keywords), common_(std::max<std::uint32_t>(64, keywords / 32)) {}

    // The words of keyword ordinal's description, utf8, after which fullTextPadding more
    // bytes can be read.
    void add(std::string_view utf8, std::uint32_t ordinal) {
        // A word takes two bytes at least and a byte apart from the next.
        if (pending_.size() < utf8.size() / 3 + 2) pending_.resize(utf8.size() / 3 + 2);
        held_ = 0;
        if (cp866::isAscii(utf8)) addAscii(utf8, ordinal);
        else addAny(utf8, ordinal);
        for (std::size_t p = 0; p < held_; ++p) record(pending_[p], ordinal);
    }

    struct Keywords {
        std::vector<std::uint32_t> list;  // as met
        std::vector<std::uint64_t> bits;  // or all, once common
    };
    const WordTable& words() const { return words_; }
    const Keywords& keywordsOf(std::uint32_t word) const { return keywords_of_[word]; }

private:
    // ASCII text 64 bytes a step: the bits of the bytes of words, the words between their
    // changes.
    void addAscii(std::string_view text, std::uint32_t ordinal) {
        const char* const base = text.data();
        const std::size_t n = text.size();
        bool inWord = false;
        std::size_t start = 0;
        std::uint64_t before = 0;  // the bit of the byte before the block
        for (std::size_t block = 0; block < n; block += 64) {
            std::uint64_t bits = 0;
            for (unsigned k = 0; k < 8; ++k)
                bits |= std::uint64_t{byteBits(wordBytes(load8(base + block + 8 * k)))} << (8 * k);
            if (n - block < 64) bits &= (std::uint64_t{1} << (n - block)) - 1;
            for (std::uint64_t changes = bits ^ ((bits << 1) | before); changes; changes &= changes - 1) {
                const std::size_t at = block + static_cast<unsigned>(__builtin_ctzll(changes));
                if (!inWord) start = at;
                else if (at - start >= 2) foundAscii(base + start, at - start, ordinal);
                inWord = !inWord;
            }
            before = bits >> 63;
        }
        if (inWord && n - start >= 2) foundAscii(base + start, n - start, ordinal);
    }

    void foundAscii(const char* at, std::size_t size, std::uint32_t ordinal) {
        static constexpr std::uint64_t low[9] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFull,
                                                 0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFull, ~std::uint64_t{0}};
        if (size <= 16) {
            const std::uint64_t head0 = foldedBytes(load8(at) & low[std::min<std::size_t>(size, 8)]);
            const std::uint64_t head1 = foldedBytes(load8(at + 8) & low[size > 8 ? size - 8 : 0]);
            // The word's bytes for a new word only: its head as they stand in memory.
            char bytes[16];
            std::memcpy(bytes, &head0, 8);
            std::memcpy(bytes + 8, &head1, 8);
            found(std::string_view(bytes, size), head0, head1, ordinal);
            return;
        }
        if (word_.size() < size + 8) word_.resize(size + 8);
        for (std::size_t i = 0; i < size; i += 8) {
            const std::uint64_t x = foldedBytes(load8(at + i) & low[std::min<std::size_t>(size - i, 8)]);
            std::memcpy(word_.data() + i, &x, 8);
        }
        const std::string_view word(word_.data(), size);
        found(word, load8(word_.data()), load8(word_.data() + 8), ordinal);
    }

    // Any UTF-8 text, a character at a time.
    void addAny(std::string_view utf8, std::uint32_t ordinal) {
        // A folded character takes at most twice the bytes it came in (a broken byte, 2).
        if (word_.size() < 2 * utf8.size() + 8) word_.resize(2 * utf8.size() + 8);
        char* const word = word_.data();
        std::size_t n = 0, characters = 0;
        auto end = [&] {
            if (characters >= 2) {
                std::uint64_t head[2] = {0, 0};
                std::memcpy(head, word, std::min<std::size_t>(n, 16));
                found(std::string_view(word, n), head[0], head[1], ordinal);
            }
            n = 0;
            characters = 0;
        };
        for (std::size_t i = 0; i < utf8.size();) {
            const unsigned char b = static_cast<unsigned char>(utf8[i]);
            if (b < 0x80) {
                ++i;
                if (const char f = asciiWordFolded[b]) {
                    word[n++] = f;
                    ++characters;
                } else if (characters) {
                    end();
                }
                continue;
            }
            const char32_t c = cp866::decodeUtf8(utf8.data(), utf8.size(), i);
            if (wordCharacter(c)) {
                n += encodeUtf8(folded(c), word + n);
                ++characters;
            } else if (characters) {
                end();
            }
        }
        if (characters) end();
    }

    // A word of the description of ordinal; each counts once for a description, however
    // often it holds it.
    void found(std::string_view word, std::uint64_t head0, std::uint64_t head1, std::uint32_t ordinal) {
        const std::uint32_t i = words_.index(word, head0, head1, restOf(word));
        if (i == last_.size()) {
            last_.push_back(noOrdinal);
            keywords_of_.emplace_back();
        }
        pending_[held_] = i;
        held_ += last_[i] != ordinal;
        last_[i] = ordinal;
    }

    void record(std::uint32_t word, std::uint32_t ordinal) {
        Keywords& k = keywords_of_[word];
        if (!k.bits.empty()) {
            k.bits[ordinal / 64] |= std::uint64_t{1} << (ordinal % 64);
            return;
        }
        k.list.push_back(ordinal);
        if (k.list.size() < common_) return;
        k.bits.assign(keywords_ / 64 + 1, 0);
        for (std::uint32_t o : k.list) k.bits[o / 64] |= std::uint64_t{1} << (o % 64);
        std::vector<std::uint32_t>().swap(k.list);
    }

    std::uint32_t keywords_;
    std::uint32_t common_;  // a list this long becomes a bitmap
    WordTable words_;
    std::vector<Keywords> keywords_of_;  // by word
    std::vector<std::uint32_t> last_;     // by word: the keyword whose description last held it
    std::vector<std::uint32_t> pending_;  // the words new to the description being read
    std::size_t held_ = 0;
    std::string word_;                    // a word being read, folded
};

// The keywords of a word, ascending, as the runs of VX_FULLTEXT: each run "GAP" or
// "GAP.MORE" in base 36, GAP from the end of the run before, MORE the ordinals after its first.
class Runs {
public:
    explicit Runs(std::string& out) : out_(out) {}
    ~Runs() { flush(); }
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;
    void take(std::uint32_t k) {
        if (any_ && k == last_ + 1) {
            last_ = k;
            return;
        }
        flush();
        first_ = last_ = k;
        any_ = true;
    }

private:
    void flush() {
        if (!any_) return;
        if (runs_++) out_ += ',';
        appendBase36(out_, first_ - next_);
        if (last_ > first_) {
            out_ += '.';
            appendBase36(out_, last_ - first_);
        }
        next_ = last_ + 1;
        any_ = false;
    }
    std::string& out_;
    bool any_ = false;
    std::uint32_t first_ = 0, last_ = 0, next_ = 0;
    std::size_t runs_ = 0;
};

// Runs work(i, thread) for each i below count on up to `threads` threads, this one among
// them; thread is the number of the one that runs it.
template <class Work>
void onThreads(std::size_t count, unsigned threads, Work work) {
    std::atomic<std::size_t> next{0};
    auto run = [&](unsigned thread) {
        for (std::size_t i; (i = next++) < count;) work(i, thread);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads && t < count; ++t) pool.emplace_back(run, t);
    run(0);
    for (std::thread& t : pool) t.join();
}

// VX_FULLTEXT from the words the workers found: the words in code point order, and for each
// its keywords as runs.
// The script of the full text: the words in their order, and the keywords of each as runs.
std::string fullTextText(const WordTable& all, const std::vector<std::uint32_t>& order,
                         const std::vector<std::string>& lists) {
    std::size_t size = 64;
    for (std::uint32_t i = 0; i < order.size(); ++i) size += all.text(order[i]).size() + 4 + lists[i].size() + 3;
    std::string out;
    out.reserve(size);
    out += "window.VX_FULLTEXT={words:[";
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i) out += ',';
        appendJsString(out, all.text(order[i]));
    }
    out += "],lists:[";
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i) out += ',';
        out += '"';
        out += lists[i];
        out += '"';
    }
    return out + "]};\n";
}

std::string fullTextScript(const std::vector<const FullText*>& parts, std::uint32_t keywords, unsigned threads) {
    WordTable all;
    std::vector<std::vector<const FullText::Keywords*>> found;  // by word of all
    for (const FullText* part : parts) {
        const WordTable& words = part->words();
        for (std::uint32_t w = 0; w < words.size(); ++w) {
            const WordKey& key = words.key(w);
            const std::uint32_t i = all.index(words.text(w), key.head0, key.head1, key.rest);
            if (i == found.size()) found.emplace_back();
            found[i].push_back(&part->keywordsOf(w));
        }
    }
    std::vector<std::uint32_t> order(all.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return all.text(a) < all.text(b); });
    std::vector<std::string> lists(order.size());
    onThreads(order.size(), threads, [&](std::size_t i, unsigned) {
        const auto& pieces = found[order[i]];
        std::size_t listed = 0;
        bool bitmap = false;
        for (const FullText::Keywords* k : pieces) {
            listed += k->list.size();
            bitmap = bitmap || !k->bits.empty();
        }
        std::string& out = lists[i];
        Runs runs(out);
        if (!bitmap && (listed < 4096 || 32 * listed < keywords)) {
            std::vector<std::uint32_t> sorted;
            sorted.reserve(listed);
            for (const FullText::Keywords* k : pieces) sorted.insert(sorted.end(), k->list.begin(), k->list.end());
            std::sort(sorted.begin(), sorted.end());
            for (std::uint32_t k : sorted) runs.take(k);
            return;
        }
        std::vector<std::uint64_t> bits(keywords / 64 + 1);
        for (const FullText::Keywords* k : pieces) {
            for (std::size_t w = 0; w < k->bits.size(); ++w) bits[w] |= k->bits[w];
            for (std::uint32_t o : k->list) bits[o / 64] |= std::uint64_t{1} << (o % 64);
        }
        for (std::size_t w = 0; w < bits.size(); ++w)
            for (std::uint64_t b = bits[w]; b; b &= b - 1)
                runs.take(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(__builtin_ctzll(b))));
    });
    return fullTextText(all, order, lists);
}

// The system's texts the pages show, in the run's language.
struct Labels {
    std::string index = VxRun::text("Указатель"_866);
    std::string search = VxRun::text("Поиск ключевого слова"_866);
    std::string fullText = VxRun::text("Полный текст"_866);
    std::string nothing = VxRun::text("ничего не найдено"_866);
    std::string needsScripts = VxRun::text("Поиск работает со скриптами; указатель по буквам:"_866);
    std::string keywords = VxRun::text("ключевых слов"_866);
};

// A report of the description reader, kept to be said in the order of the pages.
struct Report {
    ErrorCode code;
    std::string subject;
};

// A page of one source of one library.
struct Page {
    Library* library = nullptr;
    std::uint16_t sourceIndex = 0;
    std::string sourceDos;      // as the library stores it
    std::string sourcePath;     // absolute host path
    std::string path;           // as the library names it (sourcePathInLibrary)
    std::string shownPath;      // path, HTML-escaped
    std::string libraryName;    // the library's file name
    std::string file;           // of the page in the site
    std::vector<std::uint32_t> ordinals;  // its keywords
    bool resolved = false;      // its source's DOS name was found on the host, as sourcePath
    bool unreadable = false;    // its source could not be opened
    std::vector<Report> reports;  // of the reading of its descriptions, in their order
};

// A group of the index: the keywords from first on, under one initial.
struct Group {
    std::string label;  // UTF-8
    std::string file;   // its page, readable without scripts
    std::uint32_t first = 0;
};

// Keeps the reports of a page's reading for the thread that says them.
class ReportKeeper : public MessageSink {
public:
    ReportKeeper(std::vector<Report>& reports, NameForm form) : reports_(reports) { nameForm = form; }
    int putLine(const char*) override { return 1; }
    int putEntry(const KeywordEntry&) override { return 1; }
    int show() override { return 1; }
    bool putReport(ErrorCode code, const char* subject) override {
        reports_.push_back({code, subject});
        return true;
    }

private:
    std::vector<Report>& reports_;
};

// The whole file as it is now (up to a failure of its reading).
void readWhole(HostFile& file, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(file.size) + 4096);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(2 * have);
        const int n = file.readAt(static_cast<std::int64_t>(have), bytes.data() + have,
                                  static_cast<unsigned>(std::min<std::size_t>(bytes.size() - have, 1u << 30)));
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
}

void appendNumber(std::string& out, unsigned long value) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lu", value);
    out.append(digits, static_cast<std::size_t>(n));
}

// Entry -> its ordinal in the index, in one table.
class Ordinals {
public:
    explicit Ordinals(std::size_t count = 0) {
        std::size_t size = 16;
        while (size < 2 * count) size *= 2;
        slots_.assign(size, {nullptr, noOrdinal});
    }
    void add(const KeywordEntry* entry, std::uint32_t ordinal) {
        std::size_t slot = first(entry);
        for (; slots_[slot].first; slot = (slot + 1) & (slots_.size() - 1))
            if (slots_[slot].first == entry) return;
        slots_[slot] = {entry, ordinal};
    }
    std::uint32_t of(const KeywordEntry* entry) const {
        for (std::size_t slot = first(entry); slots_[slot].first; slot = (slot + 1) & (slots_.size() - 1))
            if (slots_[slot].first == entry) return slots_[slot].second;
        return noOrdinal;
    }

private:
    std::size_t first(const KeywordEntry* entry) const {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(entry) >> 3) * 0x9E3779B97F4A7C15ull >> 20) &
               (slots_.size() - 1);
    }
    std::vector<std::pair<const KeywordEntry*, std::uint32_t>> slots_;
};

class Site {
public:
    Site(VxRun& run, const SiteOptions& options) : run_(run), options_(options), directory_(run) {}

    int write() {
        if (!directory_.open(options_.directory)) return statusError;
        LibrarySet& set = run_.set();
        set.rescanChangedSources();
        set.takeStatuses();
        const unsigned threads = std::max(1u, usableProcessors());
        collect(threads);
        const auto keywords = static_cast<std::uint32_t>(entries_.size());

        std::vector<std::unique_ptr<Worker>> workers;
        for (unsigned t = 0; t < threads; ++t) workers.push_back(std::make_unique<Worker>(keywords));
        // Every file but the full text at once: the index's files, and the pages of the
        // sources, each source read once by the thread that makes its page.
        const std::size_t others = groups_.size() + 4;
        onThreads(others + pages_.size(), threads, [&](std::size_t i, unsigned t) {
            if (i >= others) writePage(i - others, *workers[t]);
            else if (i == 0) directory_.put(keywordsFile, keywordsScript());
            else if (i <= groups_.size()) directory_.put(groups_[i - 1].file, groupPage(i - 1));
            else if (i == groups_.size() + 1) directory_.put("index.html", indexPage());
            else if (i == groups_.size() + 2) directory_.put(styleFile, siteStyle);
            else directory_.put(scriptFile, siteScript);
        });
        // What the reading had to say, in the order of the pages.
        for (const Page& page : pages_) {
            if (page.unreadable) run_.error(run_.shown(page.sourcePath), VxRun::text("не открывается"_866));
            for (const Report& r : page.reports) reportError(page.library->messages(), r.code, r.subject.c_str());
        }
        std::vector<const FullText*> parts;
        for (const auto& worker : workers) parts.push_back(&worker->fullText);
        directory_.put(fullTextFile, fullTextScript(parts, keywords, threads));
        const bool done = directory_.finish();
        return done ? statusDone : statusError;
    }

private:
    std::string_view name(std::uint32_t ordinal) const {
        const std::uint32_t from = ordinal ? nameEnds_[ordinal - 1] : 0;
        return std::string_view(nameBytes_).substr(from, nameEnds_[ordinal] - from);
    }

    // Pages, ordinals and groups from the sorted collection.
    // The page of a source met for the first time; its number. A name stored relative to the
    // library stands for the full name it resolves to.
    std::int32_t newPage(LibrarySet& set, const KeywordEntry& entry,
                         std::vector<std::pair<const Library*, std::string>>& libraryPaths,
                         std::vector<std::string>& libraryPathOf) {
        const auto number = static_cast<std::int32_t>(pages_.size());
        Page& made = pages_.emplace_back();
        made.library = set.libraryByNumber(entry.libraryNumber);
        made.sourceIndex = entry.sourceIndex;
        SourceEntry record{};
        if (made.library && made.library->readSource(entry.sourceIndex, record))
            made.sourceDos = made.library->sourceName(record);
        auto known = std::find_if(libraryPaths.begin(), libraryPaths.end(),
                                  [&](const auto& l) { return l.first == made.library; });
        if (known == libraryPaths.end())
            known = libraryPaths.insert(known, {made.library, made.library ? run_.absolute(run_.shownLibrary(*made.library)) : ""});
        libraryPathOf.push_back(known->second);
        return number;
    }

    // A new group of the index where the initial changes (letters alone; the rest under "#").
    void noteGroup(const KeywordEntry& entry, std::uint32_t ordinal, unsigned char& heading) {
        const unsigned char initial = static_cast<unsigned char>(toUpper866(entry.text[0]));
        if (isWordLetter(static_cast<char>(initial)) && initial != heading) {
            heading = initial;
            groups_.push_back({cp866::toUtf8(std::string(1, static_cast<char>(initial))),
                               "i-" + hex2(initial) + ".html", ordinal});
        } else if (groups_.empty()) {
            groups_.push_back({"#", "i-00.html", ordinal});
        }
    }

    void collect(unsigned threads) {
        LibrarySet& set = run_.set();
        const auto items = set.keywords.items();
        entries_.reserve(items.size());
        pageOfEntry_.reserve(items.size());
        nameEnds_.reserve(items.size());
        nameBytes_.reserve(items.size() * 12);
        // The page of each source: by library number, by source index; -1 until made.
        std::vector<std::pair<std::uint16_t, std::vector<std::int32_t>>> pageOf;
        std::vector<std::pair<const Library*, std::string>> libraryPaths;
        std::vector<std::string> libraryPathOf;  // by page
        std::size_t table = 0;
        unsigned char heading = 0;
        for (std::size_t k = 0; k < items.size(); ++k) {
            // The entries lie in the order they were loaded, not in this one.
            if (k + 16 < items.size()) __builtin_prefetch(items[k + 16]);
            const auto& entry = *static_cast<const KeywordEntry*>(items[k]);
            const std::uint32_t ordinal = static_cast<std::uint32_t>(entries_.size());
            if (table >= pageOf.size() || pageOf[table].first != entry.libraryNumber) {
                table = 0;
                while (table < pageOf.size() && pageOf[table].first != entry.libraryNumber) ++table;
                if (table == pageOf.size()) pageOf.emplace_back(entry.libraryNumber, std::vector<std::int32_t>());
            }
            std::vector<std::int32_t>& pages = pageOf[table].second;
            if (entry.sourceIndex >= pages.size()) pages.resize(entry.sourceIndex + 1u, -1);
            std::int32_t& page = pages[entry.sourceIndex];
            if (page < 0) page = newPage(set, entry, libraryPaths, libraryPathOf);
            pages_[static_cast<std::size_t>(page)].ordinals.push_back(ordinal);
            entries_.push_back(&entry);
            pageOfEntry_.push_back(static_cast<std::uint32_t>(page));
            appendGlyphs(nameBytes_, entry.text);
            nameEnds_.push_back(static_cast<std::uint32_t>(nameBytes_.size()));
            noteGroup(entry, ordinal, heading);
        }
        // The host's names of the pages' files, each looked up by a thread of its own; their
        // pages' names in the order of the pages.
        onThreads(pages_.size(), threads, [&](std::size_t p, unsigned) { namePage(pages_[p], libraryPathOf[p]); });
        std::map<std::string, int> fileNames;
        for (Page& page : pages_) {
            if (const int n = fileNames[page.file]++) page.file += "-" + std::to_string(n + 1);
            page.file += ".html";
        }
    }

    // The paths of a page's source and its file's name in the site, but for the number that
    // tells pages of the same name apart.
    void namePage(Page& page, const std::string& libraryPath) const {
        std::string host;
        page.resolved = dosResolve(page.sourceDos.c_str(), host);
        page.sourcePath = run_.absolute(page.resolved ? host : run_.hostPathOf(page.sourceDos));
        page.libraryName = fs::path(libraryPath).filename().string();
        page.path = sourcePathInLibrary(libraryPath, page.sourcePath);
        page.shownPath = htmlEscaped(page.path);
        // Named by the library and the source's path in it, so that the page keeps its address
        // wherever the project is checked out.
        std::string slug;
        for (unsigned char c : page.path)
            slug += (std::isalnum(c) || c == '.' || c == '_' || c == '-') && c < 0x80 ? static_cast<char>(c) : '_';
        while (!slug.empty() && slug[0] == '_') slug.erase(0, 1);
        char hash[12];
        std::snprintf(hash, sizeof hash, "%06llx",
                      static_cast<unsigned long long>(siteHash(page.libraryName + "\n" + page.path) & 0xFFFFFF));
        page.file = "s-" + slug + "-" + hash;
    }

    std::string head(const std::string& title) const {
        return "<!DOCTYPE html>\n<html class=\"nojs\"><head><meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
               htmlEscaped(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + styleFile + "\">\n</head>\n";
    }

    std::string headerBar(const std::string& where) const {
        return "<header><a class=\"home\" href=\"index.html\">" + htmlEscaped(labels_.index) +
               "</a><span class=\"where\">" + htmlEscaped(where) + "</span></header>\n";
    }

    // The link to a keyword named in a reference, from the page at, added to out; false when
    // none is named so.
    bool appendReference(std::string& out, const std::string& word, std::size_t at) const {
        const KeywordEntry* entry = run_.set().findKeyword(word.c_str());
        // Made by the first page that has a reference: most sites hold few or none.
        std::call_once(ordinalsMade_, [this] {
            ordinals_ = Ordinals(entries_.size());
            for (std::uint32_t o = 0; o < entries_.size(); ++o) ordinals_.add(entries_[o], o);
        });
        const std::uint32_t ordinal = entry ? ordinals_.of(entry) : noOrdinal;
        if (ordinal == noOrdinal) return false;
        const std::size_t page = pageOfEntry_[ordinal];
        if (page != at) out += pages_[page].file;
        out += '#';
        appendAnchorId(out, name(ordinal));
        return true;
    }

    // The descriptions of a page as read from its source, all their lines in one buffer: a
    // line is CP866, or the source's own UTF-8 where it came with the line.
    struct Line {
        std::uint32_t from, size;
        bool utf8;
    };
    struct Described {
        std::uint32_t ordinal;
        std::size_t firstLine, lines;
    };
    struct Work {
        std::vector<Described> descriptions;
        std::string text;
        std::vector<Line> lines;
        bool read = false;  // the source was read (into the worker's source)
    };
    // Takes a description's lines into its page's work; the reports go to the page.
    class Capture : public MessageSink {
    public:
        explicit Capture(Work& work) : work_(work) {}
        int putLine(const char* text) override { return put(text, false); }
        int putSourceLine(const char* text, const char* sourceForm) override {
            return *sourceForm ? put(sourceForm, true) : put(text, false);
        }
        int putEntry(const KeywordEntry&) override { return 1; }
        int show() override { return 1; }

    private:
        int put(const char* text, bool utf8) {
            const std::size_t size = std::strlen(text);
            work_.lines.push_back({static_cast<std::uint32_t>(work_.text.size()), static_cast<std::uint32_t>(size), utf8});
            work_.text.append(text, size);
            return 1;
        }
        Work& work_;
    };
    // What each thread keeps of its own, from one page to the next.
    struct Worker {
        explicit Worker(std::uint32_t keywords) : fullText(keywords) {}
        FullText fullText;
        Markup markup;
        DescriptionLines lines;
        std::string source;  // the bytes of the page's source
        Work work;
        std::string page, shown, link, id, word;
    };

    void writePage(std::size_t at, Worker& worker) {
        readPage(pages_[at], worker);
        pageText(at, worker);
        directory_.put(pages_[at].file, worker.page);
    }

    // The descriptions of a page, cut from the bytes of its source, read once.
    void readPage(Page& page, Worker& worker) {
        Work& read = worker.work;
        read.descriptions.clear();
        read.text.clear();
        read.lines.clear();
        read.read = false;
        // In the order the source holds them.
        std::sort(page.ordinals.begin(), page.ordinals.end(), [&](std::uint32_t a, std::uint32_t b) {
            return entries_[a]->position < entries_[b]->position;
        });
        if (!page.library) return;
        HostFile file;
        if (page.resolved && file.open(page.sourcePath)) {
            readWhole(file, worker.source);
            read.read = true;
        } else {
            page.unreadable = true;
        }
        cp866::SourceEncoding encoding;
        if (read.read) encoding.take(worker.source);
        const bool utf8 = read.read && encoding.utf8();
        ReportKeeper reports(page.reports, page.library->messages().nameForm);
        for (std::uint32_t ordinal : page.ordinals) {
            Described d{ordinal, read.lines.size(), 0};
            if (read.read) {
                Capture capture(read);
                ErrorCode status = ErrOk;  // said where it failed; the next description is read afresh
                readDescriptionIn(page.library->header.spec, worker.source, utf8, page.sourceDos.c_str(), *entries_[ordinal],
                                  worker.lines, capture, reports, status, false);
            }
            d.lines = read.lines.size() - d.firstLine;
            read.descriptions.push_back(d);
        }
    }

    // One line of a description, shown as the viewer shows it: marks and reference parts
    // hidden, a closed mark a link to the keyword it names. text is CP866, or the source's own
    // UTF-8 when utf8; the line's text shown is added to worker.shown for the full text.
    void appendLine(std::string& out, std::string_view text, bool utf8, std::size_t at, Worker& worker) const {
        constexpr MarkChars chars;
        if (!std::memchr(text.data(), chars.mark, text.size()) && !std::memchr(text.data(), chars.reference, text.size())) {
            // No mark in the line: all of it is text.
            const std::size_t from = worker.shown.size();
            if (utf8) worker.shown.append(text);
            else appendShown(worker.shown, text);
            appendEscaped(out, std::string_view(worker.shown).substr(from));
            worker.shown += '\n';
            return;
        }
        Markup& markup = worker.markup;
        parseMarkup(text, chars, MarkReading::shown, markup);
        for (const MarkSpan& span : markup.spans) {
            if (!markup.isShown(span)) continue;
            const std::string_view piece = text.substr(span.from, span.to - span.from);
            const std::size_t from = worker.shown.size();
            if (utf8) worker.shown.append(piece);
            else appendShown(worker.shown, piece);
            const std::string_view u = std::string_view(worker.shown).substr(from);
            if (span.mark == noIndex || !markup.marks[span.mark].closed) {
                appendEscaped(out, u);
                continue;
            }
            const Mark& mark = markup.marks[span.mark];
            const std::string_view named = mark.hasTarget() ? markup.target(mark) : markup.keyword(mark);
            if (utf8) worker.word = cp866::fromUtf8Text(named);
            else worker.word.assign(named);
            worker.link.clear();
            if (!appendReference(worker.link, worker.word, at)) {
                out += "<span class=\"ref missing\">";
                appendEscaped(out, u);
                out += "</span>";
            } else {
                out += "<a class=\"ref\" href=\"";
                appendEscaped(out, worker.link);
                out += "\">";
                appendEscaped(out, u);
                out += "</a>";
            }
        }
        worker.shown += '\n';
    }

    // The page of pages_[at] from the descriptions read, into worker.page.
    // One description of a page: its anchor, its heading with the source line's link, its text
    // (and its words for the full text).
    void appendSection(const Page& page, Worker& worker, const Described& d, long line, const std::string& fileLink,
                       const std::string& encodedPath, std::size_t at) const {
        const Work& work = worker.work;
        std::string& out = worker.page;
        worker.id.clear();
        appendAnchorId(worker.id, name(d.ordinal));
        out += "<section class=\"kw\" id=\"";
        out += worker.id;
        out += "\"><h2><a class=\"self\" href=\"#";
        out += worker.id;
        out += "\">";
        appendEscaped(out, name(d.ordinal));
        out += "</a> <a class=\"src\" href=\"";
        if (options_.sourceUrl.empty()) {
            out += fileLink;
        } else {
            worker.link.clear();
            appendPatternLink(worker.link, options_.sourceUrl, encodedPath, line);
            appendEscaped(out, worker.link);
        }
        out += "\">";
        out += page.shownPath;
        out += ':';
        appendNumber(out, static_cast<unsigned long>(line));
        out += "</a></h2>\n<pre>";
        worker.shown.clear();
        for (std::size_t i = 0; i < d.lines; ++i) {
            if (i) out += '\n';
            const Line& piece = work.lines[d.firstLine + i];
            const std::string_view text = std::string_view(work.text).substr(piece.from, piece.size);
            if (!piece.utf8) appendLine(out, text, false, at, worker);
            else appendLine(out, cp866::terminalForm(text), true, at, worker);
        }
        const std::size_t shown = worker.shown.size();
        worker.shown.append(fullTextPadding, ' ');
        worker.fullText.add(std::string_view(worker.shown).substr(0, shown), d.ordinal);
        out += "</pre></section>\n";
    }

    void pageText(std::size_t at, Worker& worker) const {
        const Page& page = pages_[at];
        const Work& work = worker.work;
        std::string& out = worker.page;
        out.clear();
        out += head(page.path + " — " + page.libraryName);
        out += "<body>\n";
        out += headerBar(page.libraryName + " · " + page.path);
        out += "<main>\n<h1>";
        out += page.shownPath;
        out += "</h1>\n";
        const std::string encodedPath = percentEncoded(page.path);
        std::string fileLink;
        if (options_.sourceUrl.empty()) appendEscaped(fileLink, sourceLink("", page.path, page.sourcePath, 0));
        // The line of each declaration: counted in the bytes read, which come in the order of
        // the positions; a source not read is looked at by its host path.
        SourceTexts places(true);
        const std::string_view source = worker.source;
        std::size_t counted = 0;
        unsigned long lineFeeds = 0;
        for (const Described& d : work.descriptions) {
            const KeywordEntry& entry = *entries_[d.ordinal];
            long line = 1;
            if (!work.read) {
                long column = 0;
                places.place(page.sourcePath, entry.position, entry.text, page.library->header.spec.KeyWordON, line, column);
            } else if (entry.position >= 0) {
                const std::size_t to = std::min(source.size(), static_cast<std::size_t>(entry.position));
                if (to > counted) {
                    lineFeeds += static_cast<unsigned long>(std::count(source.begin() + static_cast<long>(counted),
                                                                       source.begin() + static_cast<long>(to), '\n'));
                    counted = to;
                }
                line = static_cast<long>(lineFeeds) + 1;
            }
            appendSection(page, worker, d, line, fileLink, encodedPath, at);
        }
        out += "</main>\n</body></html>\n";
    }

    // VX_INDEX: the keywords in the index order, the page of each, the pages and the groups.
    std::string keywordsScript() const {
        std::string out;
        out.reserve(nameBytes_.size() + 12 * nameEnds_.size() + 64 * pages_.size() + 4096);
        out += "window.VX_INDEX={names:[";
        for (std::uint32_t i = 0; i < nameEnds_.size(); ++i) {
            if (i) out += ',';
            appendJsString(out, name(i));
        }
        out += "],pages:[";
        for (std::size_t i = 0; i < pageOfEntry_.size(); ++i) {
            if (i) out += ',';
            appendNumber(out, pageOfEntry_[i]);
        }
        out += "],files:[";
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            if (i) out += ',';
            appendJsString(out, pages_[i].file);
        }
        out += "],labels:[";
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            if (i) out += ',';
            appendJsString(out, pages_[i].path);
        }
        out += "],groups:[";
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            if (g) out += ',';
            out += '[';
            appendJsString(out, groups_[g].label);
            out += ',' + std::to_string(groups_[g].first) + ',';
            appendJsString(out, groups_[g].file);
            out += ']';
        }
        return out + "]};\n";
    }

    std::string lettersBar() const {
        std::string out = "<nav class=\"letters\">";
        for (std::size_t g = 0; g < groups_.size(); ++g)
            out += "<a href=\"" + groups_[g].file + "\" data-group=\"" + std::to_string(g) + "\">" +
                   htmlEscaped(groups_[g].label) + "</a>";
        return out + "</nav>\n";
    }

    std::string summary() const {
        std::string libraries;
        for (std::uint16_t i = 0; i < run_.libraryCount(); ++i)
            libraries += (i ? ", " : "") + fs::path(run_.absolute(run_.shownLibrary(run_.library(i)))).filename().string();
        return "<p class=\"summary\">" + std::to_string(nameEnds_.size()) + " " + htmlEscaped(labels_.keywords) + " · " +
               htmlEscaped(libraries) + "</p>\n";
    }

    std::string indexPage() const {
        return head(labels_.index) + "<body class=\"index\">\n<header><a class=\"home\" href=\"index.html\">" +
               htmlEscaped(labels_.index) + "</a><span class=\"search\"><input id=\"q\" type=\"search\" placeholder=\"" +
               htmlEscaped(labels_.search) + "\" autocomplete=\"off\" spellcheck=\"false\" autofocus>" +
               "<label><input id=\"ft\" type=\"checkbox\"> " + htmlEscaped(labels_.fullText) +
               "</label><span id=\"count\"></span></span></header>\n<main>\n" + summary() +
               "<noscript><p>" + htmlEscaped(labels_.needsScripts) + "</p></noscript>\n" + lettersBar() +
               "<div id=\"list\" class=\"list\" data-nothing=\"" + htmlEscaped(labels_.nothing) + "\"></div>\n" +
               "</main>\n<script src=\"" + keywordsFile + "\"></script>\n<script src=\"" + scriptFile +
               "\"></script>\n</body></html>\n";
    }

    // The keywords of one group as a page of their own: the index read without scripts.
    std::string groupPage(std::size_t g) const {
        const std::uint32_t from = groups_[g].first;
        const std::uint32_t to = g + 1 < groups_.size() ? groups_[g + 1].first : static_cast<std::uint32_t>(nameEnds_.size());
        std::string out = head(labels_.index + " · " + groups_[g].label) + "<body>\n" + headerBar(groups_[g].label) +
                          "<main>\n" + lettersBar() + "<h1>" + htmlEscaped(groups_[g].label) + "</h1>\n<ul class=\"keywords\">\n";
        for (std::uint32_t i = from; i < to; ++i) {
            const Page& page = pages_[pageOfEntry_[i]];
            out += "<li><a href=\"";
            out += page.file;
            out += '#';
            appendAnchorId(out, name(i));
            out += "\">";
            appendEscaped(out, name(i));
            out += "</a> <span class=\"where\">";
            out += page.shownPath;
            out += "</span></li>\n";
        }
        return out + "</ul>\n</main>\n</body></html>\n";
    }

    VxRun& run_;
    const SiteOptions& options_;
    SiteDirectory directory_;
    Labels labels_;
    std::vector<Page> pages_;
    std::vector<Group> groups_;
    std::vector<const KeywordEntry*> entries_;  // by ordinal: the index order
    std::vector<std::uint32_t> pageOfEntry_;     // by ordinal
    std::string nameBytes_;                      // the keywords one after the other, UTF-8 with control glyphs
    std::vector<std::uint32_t> nameEnds_;        // by ordinal: where its name ends in nameBytes_
    mutable Ordinals ordinals_;  // made when first needed
    mutable std::once_flag ordinalsMade_;
};

}  // namespace

std::string htmlEscaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    appendEscaped(out, utf8);
    return out;
}

std::string anchorId(std::string_view utf8Keyword) {
    std::string out;
    appendAnchorId(out, utf8Keyword);
    return out;
}

std::string sourcePathInLibrary(const std::string& libraryHostPath, const std::string& sourceHostPath) {
    const fs::path directory = fs::path(libraryHostPath).parent_path().lexically_normal();
    const fs::path source = fs::path(sourceHostPath).lexically_normal();
    const fs::path relative = source.lexically_relative(directory);
    if (libraryHostPath.empty() || relative.empty() || *relative.begin() == "..") return source.string();
    return relative.string();
}

std::string sourceLink(const std::string& pattern, const std::string& path, const std::string& absolutePath, long line) {
    if (pattern.empty()) return uriOfPath(absolutePath);
    std::string out;
    appendPatternLink(out, pattern, percentEncoded(path), line);
    return out;
}

int writeSite(VxRun& run, const SiteOptions& options) { return Site(run, options).write(); }
