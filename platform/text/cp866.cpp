// Conversions between CP866 and UTF-8 over the glyph table.
#include "platform/text/cp866.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace cp866 {

namespace {

constexpr char ctrlZ = 0x1A;  // the end of a text file's data
constexpr char32_t byteOrderMark = 0xFEFF;

// Nearest CP866 forms of characters CP866 lacks, or whose glyph is a control byte. Sorted by
// code point; no form is longer than its character's UTF-8 sequence.
struct Nearest {
    char32_t cp;
    const char* form;
};
constexpr Nearest nearest[] = {
    {0x00A0, " "},                                  // no-break space: a blank separates words
    {0x00AB, "\""}, {0x00AD, ""},  {0x00B1, "+-"}, {0x00B4, "'"}, {0x00BB, "\""},
    {0x00D7, "x"},
    {0x0406, "I"},  {0x0456, "i"},                  // Belarusian and Ukrainian I
    {0x0490, "\x83"}, {0x0491, "\xA3"},             // Ґ ґ as Г г
    {0x2000, " "},  {0x2001, " "}, {0x2002, " "}, {0x2003, " "}, {0x2004, " "}, {0x2005, " "},
    {0x2006, " "},  {0x2007, " "}, {0x2008, " "}, {0x2009, " "}, {0x200A, " "},
    {0x200B, ""},   {0x200C, ""},  {0x200D, ""},                    // zero-width characters
    {0x2010, "-"},  {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"}, {0x2015, "-"},
    {0x2018, "'"},  {0x2019, "'"}, {0x201A, "'"}, {0x201B, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""},
    {0x2022, "\xF9"},                               // bullet as CP866's bullet operator
    {0x2026, "..."},
    {0x202F, " "},
    {0x2032, "'"},  {0x2033, "\""},
    {0x2039, "<"},  {0x203A, ">"},
    {0x205F, " "},  {0x2060, ""},
    {0x2190, "<-"}, {0x2192, "->"}, {0x2194, "<->"},
    {0x2212, "-"},
    {0x2260, "!="}, {0x2264, "<="}, {0x2265, ">="},
    {0x3000, " "},
    {0xFEFF, ""},                                   // byte order mark
};

constexpr std::size_t utf8Length(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

static_assert(std::ranges::is_sorted(nearest, {}, &Nearest::cp));
static_assert(std::ranges::all_of(nearest, [](const Nearest& n) {
    std::size_t size = std::char_traits<char>::length(n.form);
    return size <= utf8Length(n.cp) && size <= sizeof TextForm{}.bytes;
}));

// The length of the sequence a byte starts, 1 for ASCII; 0 for a byte that starts none.
std::size_t sequenceLength(char lead) {
    const auto c = static_cast<unsigned char>(lead);
    return c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : (c >> 4) == 0xE ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
}

// Decodes one valid UTF-8 sequence at s[i], advancing i past it; false (i unchanged) for a
// broken, overlong or surrogate sequence or one past U+10FFFF.
bool decodeStrict(std::string_view s, std::size_t& i, char32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    }
    std::size_t len = sequenceLength(s[i]);
    if (len == 0 || i + len > s.size()) return false;
    char32_t v = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        v = (v << 6) | (d & 0x3F);
    }
    if (utf8Length(v) != len || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    cp = v;
    i += len;
    return true;
}

// Where the ASCII bytes from s[i] on end. Most of most sources is ASCII: eight bytes are
// looked at a time while none has its high bit set.
std::size_t asciiEnd(std::string_view s, std::size_t i) {
    for (std::uint64_t word = 0; i + sizeof word <= s.size(); i += sizeof word) {
        std::memcpy(&word, s.data() + i, sizeof word);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < s.size() && static_cast<signed char>(s[i]) >= 0) ++i;
    return i;
}

// Checks UTF-8 from s[i] on, noting a multi-byte sequence in multiByte: false at a sequence
// that is no character; else true with i at the end, or at the lead byte of a sequence that
// the end of s cuts (its bytes so far fit).
bool validUtf8(std::string_view s, std::size_t& i, bool& multiByte) {
    static_assert(std::endian::native == std::endian::little, "the word tests take byte 0 as the lowest");
    constexpr std::uint64_t high = 0x8080808080808080ull, ones = 0x0101010101010101ull;
    const std::size_t n = s.size();
    for (;;) {
        // Eight bytes at a time while they hold ASCII and two-byte sequences only (Cyrillic
        // among them): each continuation byte follows a lead byte C2-DF, and each such lead
        // is followed by one. A lead in the last byte is looked at again with its follower.
        for (std::uint64_t word = 0; i + sizeof word <= n;) {
            std::memcpy(&word, s.data() + i, sizeof word);
            const std::uint64_t top = word & high;
            if (top == 0) {
                i += sizeof word;
                // Where ASCII goes on, thirty-two bytes at a glance.
                for (std::uint64_t words[4]; i + sizeof words <= n; i += sizeof words) {
                    std::memcpy(words, s.data() + i, sizeof words);
                    if (((words[0] | words[1] | words[2] | words[3]) & high) != 0) break;
                }
                continue;
            }
            const std::uint64_t bit6 = (word << 1) & high, bit5 = (word << 2) & high;
            const std::uint64_t lead = top & bit6, continuation = top & ~bit6;
            // Leads C0 and C1 (overlong forms) have bits 1-4 clear.
            const std::uint64_t overlong = lead & ~(((word & 0x1E * ones) + 0x7F * ones) & high);
            if ((lead & bit5) != 0 || overlong != 0 || continuation != lead << 8) break;
            multiByte = true;
            i += lead >> 63 ? sizeof word - 1 : sizeof word;
        }
        if (i == n) return true;
        // One character byte by byte: the end of s, or a sequence of three or four bytes.
        const std::size_t length = sequenceLength(s[i]);
        if (length == 0) return false;
        if (i + length > n) {
            for (std::size_t k = i + 1; k < n; ++k)
                if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
            return true;
        }
        char32_t cp = 0;
        if (!decodeStrict(s, i, cp)) return false;
        multiByte = multiByte || length > 1;
    }
}

// Calls visit(start, length, form) for each character of UTF-8 text until it returns false;
// a byte that starts no valid sequence counts as one substituted character.
template <class Visit>
void eachCharacter(std::string_view utf8, Visit visit) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t start = i;
        char32_t cp = 0;
        TextForm form{{substitute}, 1, true};
        if (decodeStrict(utf8, i, cp)) form = textForm(cp);
        else ++i;
        if (!visit(start, i - start, form)) return;
    }
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string toUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        if (b == '\n' || b == '\t') out += static_cast<char>(b);
        else out += glyphs[b];
    }
    return out;
}

std::string toUtf8Text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        if (b < 0x80) out += static_cast<char>(b);
        else out += glyphs[b];
    }
    return out;
}

std::string fromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        int b = fromUnicode(decodeUtf8(utf8.data(), utf8.size(), i));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

bool isUtf8Text(std::string_view text) {
    std::size_t i = 0;
    bool multiByte = false;
    return validUtf8(text, i, multiByte) && i == text.size() && multiByte;
}

bool isAscii(std::string_view text) { return asciiEnd(text, 0) == text.size(); }

bool SourceEncoding::take(std::string_view bytes) {
    if (bom_ || invalid_ || ended_) return false;
    if (const void* z = std::memchr(bytes.data(), ctrlZ, bytes.size())) {
        bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(z) - bytes.data()));
        ended_ = true;
    }
    std::size_t i = 0;
    if (cutLength_ > 0) {
        // The rest of the sequence the last piece ended inside.
        const std::size_t length = sequenceLength(cut_[0]);
        while (cutLength_ < length && i < bytes.size()) cut_[cutLength_++] = bytes[i++];
        std::size_t at = 0;
        char32_t cp = 0;
        if (cutLength_ == length) {
            invalid_ = !decodeStrict(std::string_view(cut_, length), at, cp);
            bom_ = !invalid_ && cp == byteOrderMark && cutAt_ == 0;
            multiByte_ = true;
            cutLength_ = 0;
        }
    }
    bom_ = bom_ || (taken_ == 0 && bytes.starts_with("\xEF\xBB\xBF"));
    if (!invalid_ && !bom_ && cutLength_ == 0) {
        if (!validUtf8(bytes, i, multiByte_)) {
            invalid_ = true;
        } else if (i < bytes.size()) {
            cutLength_ = bytes.size() - i;
            std::memcpy(cut_, bytes.data() + i, cutLength_);
            cutAt_ = taken_ + i;
        }
    }
    taken_ += bytes.size();
    // A sequence cut by the end of the text is no character.
    if (ended_ && cutLength_ > 0) invalid_ = true;
    return !(bom_ || invalid_ || ended_);
}

bool isUtf8Source(std::string_view bytes) {
    SourceEncoding encoding;
    encoding.take(bytes);
    return encoding.utf8();
}

TextForm textForm(char32_t cp) {
    if (cp < 0x80) return {{static_cast<char>(cp)}, 1, false};
    auto n = std::ranges::lower_bound(nearest, cp, {}, &Nearest::cp);
    if (n != std::end(nearest) && n->cp == cp) {
        TextForm form{{}, static_cast<unsigned char>(std::char_traits<char>::length(n->form)), false};
        std::copy_n(n->form, form.size, form.bytes);
        return form;
    }
    if (cp >= 0x300 && cp <= 0x36F) return {{}, 0, false};  // combining marks: the accent goes
    int b = fromUnicode(cp);
    if (b >= 0x80) return {{static_cast<char>(b)}, 1, false};
    return {{substitute}, 1, true};
}

void forEachCharacter(std::string_view utf8, const std::function<bool(char32_t cp, const TextForm& form)>& visit) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        TextForm form{{substitute}, 1, true};
        if (decodeStrict(utf8, i, cp)) form = textForm(cp);
        else cp = 0, ++i;
        if (!visit(cp, form)) return;
    }
}

std::string fromUtf8Text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    eachCharacter(utf8, [&](std::size_t, std::size_t, const TextForm& form) {
        out.append(form.bytes, form.size);
        return true;
    });
    return out;
}

std::size_t lineFromUtf8(char* line, std::size_t length) {
    std::string_view text(line, length);
    // Each form is written behind the character it replaces, never ahead of the reading.
    std::size_t o = 0;
    eachCharacter(text, [&](std::size_t, std::size_t, const TextForm& form) {
        std::copy_n(form.bytes, form.size, line + o);
        o += form.size;
        return true;
    });
    line[o] = 0;
    return o;
}

std::size_t formOffset(std::string_view utf8, std::size_t offset) {
    std::size_t at = 0;
    eachCharacter(utf8, [&](std::size_t start, std::size_t length, const TextForm& form) {
        if (offset < start + length) return false;
        at += form.size;
        return true;
    });
    return at;
}

std::size_t textLength(std::string_view utf8, std::size_t formLength) {
    std::size_t at = 0, taken = 0;
    eachCharacter(utf8, [&](std::size_t start, std::size_t length, const TextForm& form) {
        if (at + form.size > formLength) return false;
        at += form.size;
        taken = start + length;
        return true;
    });
    return taken;
}

std::string terminalForm(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            out += glyphs[c];
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += substitute;  // U+0080-U+009F: the C1 controls, CSI among them
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string fromArgument(std::string_view argument) {
    if (!isUtf8Text(argument)) return std::string(argument);
    std::string out;
    bool complete = true;
    eachCharacter(argument, [&](std::size_t, std::size_t, const TextForm& form) {
        complete = !form.substituted;
        out.append(form.bytes, form.size);
        return complete;
    });
    return complete ? out : std::string(argument);
}

}  // namespace cp866
