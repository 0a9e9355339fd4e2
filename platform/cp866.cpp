// Conversions between CP866 and UTF-8 over the glyph table.
#include "platform/cp866.h"

namespace cp866 {

std::string toUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        if (b == '\n' || b == '\t') out += static_cast<char>(b);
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

}  // namespace cp866
