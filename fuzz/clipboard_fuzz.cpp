// Arbitrary bytes as clipboard answers of the terminal: parsed as they come, parsed out of the
// key input, wrapped round a base64 text, and as the clipboard word of a lookup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/inputs.h"
#include "common/messages.h"
#include "fuzz/fuzz_support.h"
#include "platform/terminal/clipboard.h"
#include "platform/text/cp866.h"
#include "platform/terminal/keyboard.h"

namespace {

std::string base64(std::string_view bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::uint32_t group = 0;
        const std::size_t n = bytes.size() - at < 3 ? bytes.size() - at : 3;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[at + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// A text taken from an answer is never longer than the answer.
void parse(std::string_view reply) {
    std::string text;
    if (parseClipboardReply(reply, text) && text.size() > reply.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    parse(input);

    // The answers among the input's keys, as the viewer's key reader hands them over.
    StringByteSource keys(input);
    for (;;) {
        KeyEvent event;
        std::string reply;
        DecodeResult result = decodeInput(keys, event, reply);
        if (result == DecodeResult::rejected) break;
        if (result == DecodeResult::reply) parse(reply);
    }

    // The input as the clipboard's UTF-8, sent back with either terminator: the same text.
    for (const char* end : {"\x07", "\x1b\\"}) {
        const std::string reply = "\x1b]52;c;" + base64(input) + end;
        std::string text;
        if (!parseClipboardReply(reply, text) || text != cp866::fromUtf8(input)) std::abort();
    }

    // The input as the clipboard's text: the word is its first line, or an error text, and it
    // always fits.
    setMemoryClipboard(input);
    char word[66];
    const int limit = size ? 1 + data[0] % 65 : 65;
    std::memset(word, 'x', sizeof word);
    if (!clipboardWord(word, limit) || std::memchr(word, 0, static_cast<std::size_t>(limit)) == nullptr ||
        std::strpbrk(word, "\r\n"))
        std::abort();
    if (!input.empty() && input.size() < static_cast<std::size_t>(limit) && input.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos &&
        input != word)
        std::abort();
    return 0;
}
