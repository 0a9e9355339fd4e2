// Open documents and position arithmetic.
#include "lsp/document.h"

#include <algorithm>

namespace {

// Length of the UTF-8 sequence that begins with byte c; a stray continuation byte or an
// invalid lead counts as one byte.
std::size_t sequenceLength(unsigned char c) {
    // Covers ASCII and stray continuation bytes (0x80 to 0xBF) alike; the length is never 0, so
    // the loops that step by it always advance.
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    return 1;
}

// Units of one sequence of len bytes.
long units(std::size_t len, PositionEncoding encoding) {
    switch (encoding) {
    case PositionEncoding::utf8: return static_cast<long>(len);
    // Only four-byte sequences encode code points above U+FFFF, which UTF-16 writes as a surrogate
    // pair.
    case PositionEncoding::utf16: return len == 4 ? 2 : 1;
    case PositionEncoding::utf32: return 1;
    }
    return 1;
}

}  // namespace

const char* encodingName(PositionEncoding encoding) {
    switch (encoding) {
    case PositionEncoding::utf8: return "utf-8";
    case PositionEncoding::utf16: return "utf-16";
    case PositionEncoding::utf32: return "utf-32";
    }
    return "utf-16";
}

std::size_t offsetAt(std::string_view text, TextPosition position, PositionEncoding encoding) {
    std::size_t at = 0;
    for (long line = 0; line < position.line; ++line) {
        std::size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos) return text.size();
        at = lf + 1;
    }
    long left = position.character;
    // Stopping at CR as well as LF keeps an overlong character from landing between the two bytes
    // of a line end.
    while (left > 0 && at < text.size() && text[at] != '\n' && text[at] != '\r') {
        // A sequence cut off by the end of the text is clamped, so the offset cannot pass
        // text.size().
        std::size_t len = std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
        long u = units(len, encoding);
        // With UTF-16, character 1 on a line that starts with a four-byte sequence leaves 1 unit
        // against 2, so the offset stays at the sequence's first byte.
        if (u > left) break;  // inside a surrogate pair or a sequence: its start
        left -= u;
        at += len;
    }
    return at;
}

long unitsOf(std::string_view utf8, PositionEncoding encoding) {
    long n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = std::min(sequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        n += units(len, encoding);
        i += len;
    }
    return n;
}

std::string_view lineAround(std::string_view text, std::size_t offset, std::size_t& lineStart) {
    offset = std::min(offset, text.size());
    std::size_t start = 0;
    if (offset > 0) {
        // Searching from offset - 1 makes an offset on a LF belong to the line that LF ends: in
        // "ab\ncd", offset 2 gives "ab" and offset 3 gives "cd". Offset 0 is kept out because the
        // subtraction would wrap.
        std::size_t lf = text.rfind('\n', offset - 1);
        if (lf != std::string_view::npos) start = lf + 1;
    }
    std::size_t end = text.find('\n', offset);
    if (end == std::string_view::npos) end = text.size();
    if (end > start && text[end - 1] == '\r') --end;
    lineStart = start;
    return text.substr(start, end - start);
}

void Documents::open(const std::string& uri, std::string text, long version) {
    // Opening a uri that is already open replaces its text and version.
    documents_[uri] = Document{std::move(text), version};
}

void Documents::close(const std::string& uri) { documents_.erase(uri); }

bool Documents::replace(const std::string& uri, std::string text, long version) {
    auto it = documents_.find(uri);
    if (it == documents_.end()) return false;
    it->second.text = std::move(text);
    it->second.version = version;
    return true;
}

bool Documents::edit(const std::string& uri, TextPosition start, TextPosition end, std::string_view text,
                     PositionEncoding encoding) {
    auto it = documents_.find(uri);
    if (it == documents_.end()) return false;
    std::string& doc = it->second.text;
    // Both offsets are taken from the text before the change, since replacing would shift the
    // later one. The stored version stays as it was; open and replace set it.
    std::size_t from = offsetAt(doc, start, encoding), to = offsetAt(doc, end, encoding);
    if (to < from) std::swap(from, to);
    doc.replace(from, to - from, text);
    return true;
}

// The pointer stays valid while other documents come and go, as map nodes do not move, but closing
// this uri ends it.
const Document* Documents::find(const std::string& uri) const {
    auto it = documents_.find(uri);
    return it == documents_.end() ? nullptr : &it->second;
}
