// Standard output and error as DOS text streams, the bell, the abnormal end.
#include "platform/terminal/console.h"

#include <fcntl.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text/cp866.h"

namespace {

void (*terminalRestore)() = nullptr;
bool outputFailed = false;

bool writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// What fd takes now: a terminal its own UTF-8 form, a file or pipe CP866 with CR LF unless
// VXCHARSET names UTF-8. fd is looked at every time: the builder may have redirected it.
enum class Stream { Terminal, Utf8, Cp866 };

Stream streamOf(int fd) {
    if (::isatty(fd) == 1) return Stream::Terminal;
    const char* charset = std::getenv("VXCHARSET");
    if (charset && (::strcasecmp(charset, "UTF-8") == 0 || ::strcasecmp(charset, "UTF8") == 0))
        return Stream::Utf8;
    return Stream::Cp866;
}

// The bytes for fd, line by line, as they must reach it; utf8 tells the bytes are UTF-8
// text (a source's own line) rather than CP866.
std::string streamForm(int fd, const char* bytes, std::size_t length, bool utf8) {
    const Stream stream = streamOf(fd);
    const char* lineEnd = stream == Stream::Utf8 ? "\n" : "\r\n";
    std::string out;
    out.reserve(length + length / 8 + 16);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        if (i < length && bytes[i] != '\n') continue;
        std::string_view piece(bytes + start, i - start);
        switch (stream) {
        case Stream::Terminal: out += utf8 ? cp866::terminalForm(piece) : cp866::toUtf8(piece); break;
        case Stream::Utf8: utf8 ? out.append(piece) : out += cp866::toUtf8Text(piece); break;
        case Stream::Cp866: utf8 ? out += cp866::fromUtf8Text(piece) : out.append(piece); break;
        }
        if (i < length) out += lineEnd;
        start = i + 1;
    }
    return out;
}

int writeStream(int fd, const char* bytes, std::size_t length, bool utf8 = false) {
    if (length == 0) return 1;
    std::string out = streamForm(fd, bytes, length, utf8);
    return writeAll(fd, out.data(), out.size()) ? 1 : 0;
}

}  // namespace

void guardStandardHandles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool standardOutputFailed() { return outputFailed; }

int writeStdout(const char* bytes, std::size_t length) {
    const int ok = writeStream(1, bytes, length);
    if (!ok) outputFailed = true;
    return ok;
}
int writeStdout(const char* text) { return writeStdout(text, std::strlen(text)); }
int writeStderr(const char* bytes, std::size_t length) { return writeStream(2, bytes, length); }
int writeStdoutUtf8(const char* bytes, std::size_t length) { return writeStream(1, bytes, length, true); }
bool stdoutTakesUtf8() { return streamOf(1) != Stream::Cp866; }
int writeStderr(const char* text) { return writeStderr(text, std::strlen(text)); }

void soundBell() {
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    // A background job would be stopped by the write when the terminal has TOSTOP set.
    termios modes{};
    pid_t foreground = ::tcgetpgrp(fd);
    bool background = foreground >= 0 && foreground != ::getpgrp();
    if (background && ::tcgetattr(fd, &modes) == 0 && (modes.c_lflag & TOSTOP)) {
        ::close(fd);
        return;
    }
    writeAll(fd, "\a", 1);
    ::close(fd);
}

void setTerminalRestore(void (*restore)()) { terminalRestore = restore; }

void restoreTerminal() {
    if (terminalRestore) terminalRestore();
}

void checkFailed(const char* text, const char* file, int line) {
    // Restored first: written into the viewer's alternate screen, the lines would vanish.
    restoreTerminal();
    int n = std::snprintf(nullptr, 0, "Check failed: %s, file %s, line %d\n", text, file, line);
    std::string message(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::snprintf(message.data(), message.size() + 1,
                             "Check failed: %s, file %s, line %d\n", text, file, line);
    message += "Abnormal program termination\n";
    writeStderr(message.data(), message.size());
    // No exit handlers: the state that failed the check must not be written anywhere.
    ::_exit(3);
}

const char* programName(const char* argv0) {
    const char* name = argv0;
    for (const char* p = argv0; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}
