// Conversions between CP866 and UTF-8 over the glyph table.
#include "platform/cp866.h"

namespace cp866 {

// Converts text between CP866 and UTF-8 one character at a time, using the glyph table one way and
// decodeUtf8 with fromUnicode the other. fromUtf8 replaces what it cannot map, while fromArgument
// gives up and returns its input unchanged.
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
        // decodeUtf8 moves i forward by at least one byte even on broken input, so the loop ends.
        int b = fromUnicode(decodeUtf8(utf8.data(), utf8.size(), i));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::string fromArgument(std::string_view argument) {
    std::string out;
    bool beyondAscii = false;
    std::size_t i = 0;
    while (i < argument.size()) {
        unsigned char lead = static_cast<unsigned char>(argument[i]);
        std::size_t start = i;
        char32_t cp = decodeUtf8(argument.data(), argument.size(), i);
        // decodeUtf8 gives a broken sequence back as its first byte, one byte long.
        if (lead >= 0x80 && i == start + 1) return std::string(argument);
        // For example, the bytes D0 90 decode to U+0410, which becomes the single byte 0x80.
        int b = fromUnicode(cp);
        if (b < 0) return std::string(argument);
        beyondAscii = beyondAscii || lead >= 0x80;
        out += static_cast<char>(b);
    }
    return beyondAscii ? out : std::string(argument);
}

}  // namespace cp866
