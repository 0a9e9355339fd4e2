// Standard output and error as DOS text streams, the bell, the abnormal end.
#include "platform/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp866.h"

namespace {

void (*terminalRestore)() = nullptr;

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

// The DOS form of the bytes for fd, as they must reach it; fd is looked at now because the
// builder may have redirected it since the last call.
std::string streamForm(int fd, const char* bytes, std::size_t length) {
    bool terminal = ::isatty(fd) == 1;
    std::string out;
    out.reserve(length + length / 8 + 16);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        if (i < length && bytes[i] != '\n') continue;
        std::string_view piece(bytes + start, i - start);
        if (terminal) out += cp866::toUtf8(piece);
        else out.append(piece);
        if (i < length) out += "\r\n";
        start = i + 1;
    }
    return out;
}

int writeStream(int fd, const char* bytes, std::size_t length) {
    if (length == 0) return 1;
    std::string out = streamForm(fd, bytes, length);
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

int writeStdout(const char* bytes, std::size_t length) { return writeStream(1, bytes, length); }
int writeStdout(const char* text) { return writeStdout(text, std::strlen(text)); }
int writeStderr(const char* bytes, std::size_t length) { return writeStream(2, bytes, length); }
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

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
