// The controlling terminal: raw mode and the alternate screen, their restore, input bytes, signals.
#include "platform/terminal/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

int ttyFd = -1;
bool openTried = false;
termios savedModes{};
bool modesSaved = false;
int wakeRead = -1, wakeWrite = -1;  // self-pipe: signals wake the key wait

volatile std::sig_atomic_t taken = 0;
volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t sizeChanged = 0;
bool mouseWanted = false;

bool mouseReported() { return mouseWanted && terminalReportsMouse(std::getenv("TERM")); }

// Input read ahead from the terminal.
unsigned char inBuf[512];
int inPos = 0, inLen = 0;

// clang-format off
constexpr char takeOverSequence[] =
    "\x1b[?1049h"   // alternate screen (saves the cursor)
    "\x1b[?7l"      // no autowrap: the last column never scrolls
    "\x1b[?25l"     // cursor hidden until the screen places it
    "\x1b[>4;2m"    // modifyOtherKeys level 2: Ctrl-Enter, Shift-Backspace distinct
    "\x1b[>1u";     // "CSI u" keys (disambiguate flag) where the terminal offers them
constexpr char mouseOnSequence[] =
    "\x1b[?1002h"   // presses, releases, drags and the wheel
    "\x1b[?1006h";  // in the SGR form
constexpr char mouseOffSequence[] = "\x1b[?1006l\x1b[?1002l";
constexpr char restoreSequence[] =
    "\x1b[?1006l"   // no mouse reports
    "\x1b[?1002l"
    "\x1b[<u"       // pop the "CSI u" flags
    "\x1b[>4m"      // modifyOtherKeys back to the terminal's default
    "\x1b[0 q"      // default cursor shape
    "\x1b[0m"       // default colours
    "\x1b[?7h"      // autowrap on
    "\x1b[?25h"     // cursor shown
    "\x1b[?1049l";  // main screen (restores the cursor)
// clang-format on

void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;  // a terminal that is gone takes nothing more
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void wake() {
    if (wakeWrite >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t r = ::write(wakeWrite, &c, 1);
    }
}

void onTermination(int sig) {
    if (pendingSignal != 0) {  // asked twice: the program is not listening, end it now
        terminalRestore();
        _exit(128 + sig);
    }
    pendingSignal = sig;
    wake();
}

void onResize(int) {
    sizeChanged = 1;
    wake();
}

void installStop();

// Stopped from outside (Ctrl-Z is a key in raw mode): the shell gets its terminal back as it
// was, and the process stops as it would have without a handler.
void onStop(int) {
    const int saved = errno;
    terminalRestore();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    installStop();
    // Continued, or never stopped: the stop is dropped where no shell could continue the
    // process (no job control). Either way the key wait ends and the terminal is taken again.
    sizeChanged = 1;
    wake();
    errno = saved;
}

// Continued: the key wait ends as after a resize, and the next screen update takes the
// terminal again and repaints all of it.
void onContinue(int) {
    // Stopped by any means, the shell may have set its own modes meanwhile.
    terminalRestore();
    sizeChanged = 1;
    wake();
}

// A fatal signal: the terminal is put back, then the signal does what it would have done.
void onFatal(int sig) {
    terminalRestore();
    raise(sig);  // the handler was reset: delivered once this returns
}

// One handler for a signal, with nothing masked beyond the signal itself.
void handle(int sig, void (*handler)(int), int flags) {
    struct sigaction sa{};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

void installStop() { handle(SIGTSTP, onStop, SA_RESTART); }

// Every signal that ends the process by default and can be caught, where nothing else (the
// start-up's ignored ones, a sanitizer's) has claimed it.
void installFatal() {
    const int fatal[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR,
                         SIGSTKFLT, SIGSYS, SIGTRAP, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                         SIGPIPE, SIGXFSZ};
    std::vector<int> all(std::begin(fatal), std::end(fatal));
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) all.push_back(sig);
    for (int sig : all) {
        struct sigaction old{};
        if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
            continue;
        handle(sig, onFatal, SA_RESETHAND);
    }
}

void installHandlers() {
    // No SA_RESTART: a blocked read ends at once.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) handle(sig, onTermination, 0);
    handle(SIGWINCH, onResize, SA_RESTART);
    handle(SIGCONT, onContinue, SA_RESTART);
    installStop();
    installFatal();
}

void drainWake() {
    char buf[64];
    while (::read(wakeRead, buf, sizeof buf) > 0) {
    }
}

}  // namespace

bool terminalOpen() {
    if (openTried) return ttyFd >= 0;
    openTried = true;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!::isatty(fd) || ::tcgetattr(fd, &savedModes) != 0) {
        ::close(fd);
        return false;
    }
    modesSaved = true;
    ttyFd = fd;
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = p[0];
        wakeWrite = p[1];
    }
    installHandlers();
    return true;
}

bool terminalIsOpen() { return ttyFd >= 0; }

JobSignalsHeld::JobSignalsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_ && alignof(sigset_t) <= 8);
    sigset_t hold;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTSTP);
    sigaddset(&hold, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &hold, new (saved_) sigset_t);
}

JobSignalsHeld::~JobSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, std::launder(reinterpret_cast<sigset_t*>(saved_)), nullptr);
}

void terminalTakeOver() {
    if (ttyFd < 0 || taken) return;
    termios raw = savedModes;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    JobSignalsHeld held;
    taken = 1;  // first: a fatal signal from here on puts back whatever was changed
    ::tcsetattr(ttyFd, TCSADRAIN, &raw);
    writeAll(ttyFd, takeOverSequence, sizeof takeOverSequence - 1);
    if (mouseReported()) writeAll(ttyFd, mouseOnSequence, sizeof mouseOnSequence - 1);
}

bool terminalReportsMouse(const char* term) {
    if (!terminalTypeUsable(term)) return false;
    const std::string_view t = term;
    for (std::string_view family : {"xterm", "tmux", "screen", "vte", "gnome", "konsole", "kitty", "alacritty",
                                    "foot", "wezterm", "rxvt-unicode", "st-", "mintty", "iterm", "contour"})
        if (t.starts_with(family)) return true;
    return false;
}

void terminalSetMouse(bool on) {
    const bool before = mouseReported();
    mouseWanted = on;
    if (taken && before != mouseReported())
        on ? terminalWrite(mouseOnSequence) : terminalWrite(mouseOffSequence);
}

bool terminalTaken() { return taken != 0; }

int terminalRunCommand(const char* command) {
    if (ttyFd < 0) return -1;
    terminalRestore();
    // While it runs, the interrupt and quit keys are the command's, not ours (system ignores
    // SIGINT and SIGQUIT here for as long as it waits).
    const int status = std::system(command);
    sizeChanged = 1;  // the command may have left the terminal another size
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void terminalRestore() {
    JobSignalsHeld held;
    if (!taken) return;
    writeAll(ttyFd, restoreSequence, sizeof restoreSequence - 1);
    if (modesSaved) ::tcsetattr(ttyFd, TCSADRAIN, &savedModes);
    taken = 0;  // last: a fatal signal before it puts everything back once more
}

void terminalWrite(std::string_view bytes) {
    JobSignalsHeld held;
    // Given back by a stop, the terminal is the shell's: nothing more of ours goes there.
    if (taken && !bytes.empty()) writeAll(ttyFd, bytes.data(), bytes.size());
}

bool terminalSize(int& rows, int& columns) {
    winsize ws{};
    if (ttyFd < 0 || ::ioctl(ttyFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    rows = ws.ws_row;
    columns = ws.ws_col;
    return true;
}

bool terminalResized() {
    if (!sizeChanged) return false;
    sizeChanged = 0;
    return true;
}

int terminalReadByte(int timeoutMs) {
    if (inPos < inLen) return inBuf[inPos++];
    if (ttyFd < 0) return -2;
    for (;;) {
        if (pendingSignal) return -2;
        pollfd fds[2] = {{ttyFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        int n = ::poll(fds, wakeRead >= 0 ? 2 : 1, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -2;
        }
        if (n == 0) return -1;
        if (wakeRead >= 0 && (fds[1].revents & POLLIN)) {
            drainWake();
            if (pendingSignal) return -2;
            // Given back by a stop (its flag may have been taken by an update since), the
            // terminal is taken again by the update that follows, as after a resize.
            if (sizeChanged || !taken) return terminalReadResize;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t r = ::read(ttyFd, inBuf, sizeof inBuf);
            if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (r <= 0) {  // the terminal hung up: end as on SIGHUP
                pendingSignal = SIGHUP;
                return -2;
            }
            inPos = 1;
            inLen = static_cast<int>(r);
            return inBuf[0];
        }
    }
}

int terminalEraseByte() {
    if (!modesSaved) return 0x7F;
    int e = savedModes.c_cc[VERASE];
    return e == 0x08 ? 0x08 : 0x7F;
}

bool terminalTerminationPending() { return pendingSignal != 0; }

void terminalRequestTermination() {
    if (!pendingSignal) pendingSignal = SIGTERM;
    wake();
}

void terminalClearTermination() { pendingSignal = 0; }

bool terminalTypeUsable(const char* term) {
    return term && *term && std::strcmp(term, "dumb") != 0;
}

bool terminalUsable() {
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1 &&
           terminalTypeUsable(std::getenv("TERM")) && terminalOpen();
}

void terminalShowMainScreen(bool shown) {
    if (!taken) return;
    if (shown)
        terminalWrite("\x1b[0m\x1b[0 q\x1b[?1049l\x1b[?25h");  // main screen, its cursor back
    else
        terminalWrite("\x1b[?1049h\x1b[?25l");
}
