// Percent-encoding of file URIs.
#include "lsp/uri.h"

#include <cctype>

namespace {

// Converts between file URIs and host paths byte by byte; a hex digit's value is -1 for any other
// character, which lets decoding tell an escape from a stray percent sign.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string pathOfUri(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return {};
    std::string rest = uri.substr(scheme.size());
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        int hi, lo;
        // %20 gives 2 * 16 + 0 = 32, a space; a % without two hex digits after it is kept as it
        // stands.
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = hexValue(rest[i + 1])) >= 0 &&
            (lo = hexValue(rest[i + 2])) >= 0) {
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            // Only a raw ? or # ends the path: %3F is decoded above and stays in it.
            break;
        } else {
            path += rest[i];
        }
    }
    return path;
}

std::string percentEncoded(const std::string& path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up: 0xE9 becomes %E9.
    for (unsigned char c : path) {
        // ASCII letters and digits only, whatever the locale says of other bytes.
        if ((c < 0x80 && std::isalnum(c)) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string uriOfPath(const std::string& path) { return "file://" + percentEncoded(path); }
