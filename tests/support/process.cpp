// Child processes for the benchmark: fork, exec, wait with resource usage.
#include "support/process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

ChildRun runChild(const std::vector<std::string>& argv, const std::string& outPath, const std::vector<int>& cpus) {
    ChildRun run;
    if (argv.empty()) return run;
    std::vector<char*> args;
    // The pointers lead into argv's own strings, so argv must stay unchanged until the exec; the
    // array is built before the fork and ends in the null that execvp requires.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDWR);
        // _exit leaves the copied process without running the parent's exit handlers or flushing
        // its buffered output a second time.
        if (out < 0 || null < 0) _exit(127);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        if (!cpus.empty()) {
            // Set in the child, so the program inherits the restriction through exec while the
            // benchmark itself keeps its processors.
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c : cpus) CPU_SET(c, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this child alone; RUSAGE_CHILDREN would mix in the peak of earlier
    // runs.
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal gives -1, yet its time and peak are still filled in.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

TerminalChild::~TerminalChild() {
    // With a timeout of 0 the child gets one short drain and one check before SIGKILL. This
    // precedes the close because finish still reads from master_.
    if (pid_ > 0) finish(0);
    if (master_ >= 0) close(master_);
}

bool TerminalChild::start(const std::vector<std::string>& argv, int rows, int columns,
                          const std::vector<std::string>& environment, const std::string& directory) {
    if (argv.empty() || pid_ > 0) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The child gets the terminal as its standard streams and controlling terminal, already sized,
    // so its first size query sees these rows and columns.
    const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
    if (pid < 0) return false;
    if (pid == 0) {
        // putenv keeps the pointer, not a copy; the strings live on in the child's memory until
        // exec copies the environment.
        for (const auto& e : environment) putenv(const_cast<char*>(e.c_str()));
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    pid_ = pid;
    return true;
}

bool TerminalChild::read(std::string& out, double timeout) {
    if (master_ < 0) return false;
    struct pollfd p {master_, POLLIN, 0};
    int wait = static_cast<int>(timeout * 1000);
    char buffer[65536];
    bool got = false;
    for (;;) {
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        // A hangup alone ends the reading, but output still pending at the hangup sets POLLIN too
        // and is taken first.
        if (ready <= 0 || !(p.revents & POLLIN)) return got;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        // Once the child's side is closed, Linux fails the read with EIO, so an error here is also
        // the normal end of output.
        if (n <= 0) return got;
        out.append(buffer, static_cast<std::size_t>(n));
        got = true;
        wait = 0;  // the rest that is already there
    }
}

bool TerminalChild::write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // The terminal may accept only part of the bytes; the next round goes on after them.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int TerminalChild::finish(double timeout) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    int status = 0;
    for (;;) {
        // The child's output is drained, or a child that writes at its end would never end.
        std::string discard;
        read(discard, 0.01);
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        // The child is polled with WNOHANG so that draining and the deadline both get their turn.
        // After the kill a blocking waitpid reaps it, leaving no zombie.
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
    }
    // Forgetting the pid keeps the destructor from signalling a number the system may have given
    // to another process.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
