// The clipboard service: the terminal's clipboard through OSC 52, or an in-memory one for tests.
#include "platform/terminal/clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/text/cp866.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"

namespace {

// Serves clipboard reads and writes from one of two places, chosen by memoryMode: a string in
// memory, or the terminal through OSC 52 sequences. A read goes in steps: clipboardPresent fetches
// the text into held, clipboardSize and clipboardCopy work on that snapshot, and clipboardClose
// drops it. Fetching from the terminal sends a query, gathers the reply up to its terminator,
// decodes the base64 and turns UTF-8 into CP866. An offer to the terminal is encoded the other way
// and needs no presence test first.
constexpr const char* clipboardQuery = "\x1b]52;c;?\x07";  // ESC ] 52 ; c ; ? BEL
constexpr int answerTimeoutMs = 300;

bool memoryMode = false;
std::optional<std::string> memoryText;  // nullopt: the in-memory service is absent

std::string held;       // what the last presence test obtained, until close
// Tells a clipboard that is present but empty from an absent one, which held alone cannot.
bool holding = false;

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard base64; '=' ends the data, blanks and line ends are passed over.
bool decodeBase64(std::string_view in, std::string& out) {
    out.clear();
    unsigned bits = 0;
    int nbits = 0;
    for (unsigned char c : in) {
        if (c == '=') break;
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        int v = base64Value(c);
        if (v < 0) return false;
        // Bits already written out stay above the lowest nbits until later shifts push them off;
        // the 0xFF mask hides them. For "aGk=" the values 26 and 6 make 12 bits, giving 0x68 with
        // 4 left over; 36 makes 10, giving 0x69 with 2 left over, which are dropped: "hi".
        bits = (bits << 6) | static_cast<unsigned>(v);
        nbits += 6;
        if (nbits >= 8) {
            nbits -= 8;
            out += static_cast<char>((bits >> nbits) & 0xFF);
        }
    }
    return true;
}

std::string encodeBase64(std::string_view in) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
        // n input bytes fill n + 1 digits and '=' fills the rest: "hi" makes v 0x686900, so digits
        // 26, 6, 36 and one '=', "aGk=".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// The answer is complete once its terminator (BEL or ESC \) follows the OSC introducer.
bool answerComplete(const std::string& s) {
    std::size_t start = s.find("\x1b]");
    if (start == std::string::npos) return false;
    return s.find('\x07', start) != std::string::npos ||
           s.find("\x1b\\", start + 2) != std::string::npos;
}

bool askTerminal(std::string& text) {
    std::string reply;
    // While the viewer holds the terminal, its key reader takes the answer, so no key is lost.
    bool answered = screenTerminalActive()
                        ? terminalQuery(clipboardQuery, reply, answerTimeoutMs)
                        : queryTerminalDevice("/dev/tty", reply, answerTimeoutMs);
    return answered && parseClipboardReply(reply, text);
}

}  // namespace

bool parseClipboardReply(std::string_view reply, std::string& text) {
    std::size_t start = reply.find("\x1b]52;");
    if (start == std::string::npos) return false;
    std::size_t pc = start + 5;
    std::size_t semi = reply.find(';', pc);
    if (semi == std::string::npos) return false;
    for (std::size_t i = pc; i < semi; ++i)  // Pc: selection letters only
        if (!std::strchr("cpqs01234567", reply[i])) return false;
    std::size_t dataStart = semi + 1;
    std::size_t end = reply.find('\x07', dataStart);
    std::size_t st = reply.find("\x1b\\", dataStart);
    // Whichever terminator comes first ends the data, so that whatever follows it in the reply is
    // not decoded as base64.
    if (end == std::string::npos || (st != std::string::npos && st < end)) end = st;
    if (end == std::string::npos) return false;
    std::string utf8;
    // Decoded into a local string, so a reply that fails leaves the caller's text as it was.
    if (!decodeBase64(reply.substr(dataStart, end - dataStart), utf8)) return false;
    text = cp866::fromUtf8(utf8);
    return true;
}

std::string clipboardSetSequenceOfUtf8(std::string_view utf8) {
    return "\x1b]52;c;" + encodeBase64(utf8) + "\x07";
}

std::string clipboardSetSequence(std::string_view text) { return clipboardSetSequenceOfUtf8(cp866::toUtf8(text)); }

void clipboardOffer(std::string_view text, std::string_view utf8) {
    if (memoryMode) {
        memoryText = std::string(text);
        return;
    }
    // Only the viewer's own screen may carry it: before and after, the terminal is the shell's.
    if (screenTerminalActive()) terminalWrite(clipboardSetSequenceOfUtf8(utf8));
}

void clipboardOffer(std::string_view text) { clipboardOffer(text, cp866::toUtf8(text)); }

bool queryTerminalDevice(const char* ttyPath, std::string& reply, int timeoutMs) {
    reply.clear();
    int fd = ::open(ttyPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios saved{};
    // A job in the background would be stopped by its first write or mode change.
    pid_t foreground = ::tcgetpgrp(fd);
    if ((foreground >= 0 && foreground != ::getpgrp()) || ::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return false;
    }
    termios raw = saved;
    // The answer ends in no newline, so with ICANON on read would not get it; ECHO off keeps it
    // from being shown on the screen.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    // With both at zero read returns at once with what is there; poll alone does the waiting.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    bool ok = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    std::size_t len = std::strlen(clipboardQuery);
    if (ok) ok = ::write(fd, clipboardQuery, len) == static_cast<ssize_t>(len);
    // One deadline covers all the reads, so an answer in pieces cannot stretch the wait: if the
    // first takes 200 of 300 ms, the next poll gets at most 100.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ok && !answerComplete(reply)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r <= 0) break;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    ::tcsetattr(fd, TCSANOW, &saved);
    ::close(fd);
    // After a timeout reply may still hold a partial answer, but the result is false.
    return ok && answerComplete(reply);
}

bool clipboardPresent() {
    held.clear();
    holding = false;
    if (memoryMode) {
        if (!memoryText) return false;
        held = *memoryText;
    } else if (!askTerminal(held)) {
        held.clear();
        return false;
    }
    holding = true;
    return true;
}

void clipboardOpen() {}

std::uint32_t clipboardSize(int format) {
    if (!holding || format != clipboardOemText) return 0;
    return static_cast<std::uint32_t>(held.size());
}

// A short buffer cuts the text: with 10 bytes held and a capacity of 4, it copies 4 and returns 4.
// A second call starts again from the first byte.
std::size_t clipboardCopy(int format, char* buffer, std::size_t capacity) {
    if (!holding || format != clipboardOemText) return 0;
    std::size_t n = held.size() < capacity ? held.size() : capacity;
    std::memcpy(buffer, held.data(), n);
    return n;
}

void clipboardClose() {
    held.clear();
    holding = false;
}

// An empty text differs from null: clipboardPresent then succeeds with size 0, while after null it
// returns false.
void setMemoryClipboard(const char* text) {
    memoryMode = true;
    if (text) memoryText = std::string(text);
    else memoryText.reset();
}

void setMemoryClipboard(std::string_view text) {
    memoryMode = true;
    memoryText = std::string(text);
}

// A text already held by a presence test stays readable until clipboardClose or the next test.
void useTerminalClipboard() {
    memoryMode = false;
    memoryText.reset();
}
