// Terminals, the environment, other programs and the pager, over POSIX.
#include "platform/host/process.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Runs other programs and moves bytes over POSIX calls, beside small queries of the terminal,
// environment and directories. runShellCommand goes through runProgram, which forks, execs and
// waits, while replaceProcess execs without a fork. PagerProcess::start puts a pipe to the pager
// on standard output, so later writes to descriptor 1 reach it until finish takes the pipe away
// and waits.
extern char** environ;

namespace {

// The pointers borrow the strings' own storage, so argv must outlive the result and stay
// unchanged; exec needs the closing null.
std::vector<char*> argumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Gives a status as a shell does: the exit code, or 128 plus the signal number, so an end by
// SIGINT (2) gives 130.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 127;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

// The child gets the signals a shell's child has: a pipe closed on it ends it.
void childSignals() {
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

int terminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

std::string environmentValue(const char* name, bool* set) {
    const char* value = std::getenv(name);
    if (set) *set = value != nullptr;
    return value ? value : "";
}

std::string workingDirectory() {
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return {};
        // ERANGE means the path did not fit, so the call is repeated with twice the room.
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string programDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero; the length it returned bounds the string.
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

int runProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return 127;
    std::vector<char*> args = argumentVector(argv);
    pid_t pid = ::fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        childSignals();
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // The child has the terminal now: an interrupt there is its to take.
    struct sigaction ignore{}, savedInt{}, savedQuit{};
    // Set only after the fork, because an ignored signal stays ignored through exec and the child
    // would inherit that.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &savedInt);
    ::sigaction(SIGQUIT, &ignore, &savedQuit);
    const int status = waitFor(pid);
    ::sigaction(SIGINT, &savedInt, nullptr);
    ::sigaction(SIGQUIT, &savedQuit, nullptr);
    return status;
}

int runShellCommand(const std::string& command, const std::vector<std::string>& args) {
    // The second "sh" becomes $0, so the first of args is $1 in the command.
    std::vector<std::string> argv{"sh", "-c", command, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

// Returns only when argv is empty or the exec failed; after a failed exec both signals are left
// ignored.
void replaceProcess(const std::vector<std::string>& argv) {
    if (argv.empty()) return;
    std::vector<char*> args = argumentVector(argv);
    childSignals();
    ::execvp(args[0], args.data());
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

bool PagerProcess::start(const std::string& command, const std::vector<std::string>& environment) {
    int ends[2];
    // Close-on-exec keeps the write end out of the pager, which would otherwise hold its own input
    // open and never see its end. The copies dup2 makes lose the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::dup2(ends[0], 0);
        childSignals();
        for (const std::string& e : environment) ::putenv(const_cast<char*>(e.c_str()));
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[0]);
    ::dup2(ends[1], 1);
    ::close(ends[1]);
    pid_ = pid;
    return true;
}

void PagerProcess::finish() {
    if (pid_ < 0) return;
    // The pager sees the end of its input; standard output goes nowhere after it.
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 1);
        ::close(null);
    } else {
        ::close(1);
    }
    // Waiting must come after descriptor 1 is replaced, or a pager still reading for more input
    // would never end.
    waitFor(pid_);
    pid_ = -1;
}

WriteEnd writeBytes(int fd, const char* bytes, std::size_t length, std::string* why) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Seen only while SIGPIPE is ignored, blocked or handled; by default the signal ends
            // the process first.
            if (errno == EPIPE) return WriteEnd::brokenPipe;
            if (why) *why = std::strerror(errno);
            return WriteEnd::failed;
        }
        bytes += n;
        // A write may take only part of the bytes; the loop goes on with the rest.
        length -= static_cast<std::size_t>(n);
    }
    return WriteEnd::done;
}

bool readStandardInput(std::string& bytes) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Bytes read before the failure stay appended.
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}
