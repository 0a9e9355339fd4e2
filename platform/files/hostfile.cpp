// Host files read by offset from any thread, and the processors a pool of scanners may use.
#include "platform/files/hostfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/dosfs.h"

HostFile::~HostFile() { close(); }

int openHostFile(const char* hostPath, int flags, unsigned access, bool regularOnly, std::int64_t* size,
                 std::int64_t* modified) {
    if (regularOnly) flags |= O_NONBLOCK | O_NOCTTY;
    int fd;
    do fd = ::open(hostPath, flags | O_CLOEXEC, static_cast<mode_t>(access));
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    if (regularOnly) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size) *size = static_cast<std::int64_t>(st.st_size);
    if (modified) *modified = static_cast<std::int64_t>(st.st_mtime);
    return fd;
}

bool HostFile::open(const std::string& hostPath) {
    close();
    std::int64_t bytes = 0, modified = 0;
    // Only a regular file is read, and the open never waits.
    const int fd = openHostFile(hostPath.c_str(), O_RDONLY, 0, true, &bytes, &modified);
    if (fd < 0) return false;
    fd_ = fd;
    dosPackTime(static_cast<time_t>(modified), time, date);
    size = static_cast<std::uint32_t>(bytes);
    return true;
}

void HostFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int HostFile::readAt(std::int64_t offset, void* buffer, unsigned count) {
    if (fd_ < 0) return -1;
    auto* out = static_cast<char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? static_cast<int>(done) : -1;
        if (n == 0) break;
        done += static_cast<unsigned>(n);
    }
    return static_cast<int>(done);
}

unsigned usableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}
