// Host files read by offset from any thread, and the processors a pool of scanners may use.
#include "platform/files/hostfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/dosfs.h"

// Opens host files for reading at explicit offsets, stamps them with times and identity, replaces
// or removes them by path, and counts the processors open to the process. Both ways of opening
// drop the descriptor held before and keep a new one in fd_ only for a regular file, so a failed
// open leaves nothing to read. Reads use that descriptor until it is closed, at the latest on
// destruction. A successful replacement or removal also makes the name layer forget its directory
// listings.
HostFile::~HostFile() { close(); }

int openHostFile(const char* hostPath, int flags, unsigned access, bool regularOnly, std::int64_t* size,
                 std::int64_t* modified) {
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    if (regularOnly) flags |= O_NONBLOCK | O_NOCTTY;
    int fd;
    do fd = ::open(hostPath, flags | O_CLOEXEC, static_cast<mode_t>(access));
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    // Asked of the descriptor, not the path, so the answer concerns the very file opened. A
    // directory opens without error for reading and has to be refused here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    // Non-blocking was wanted for the open alone; the caller gets an ordinary blocking descriptor.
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

namespace {

void stampOf(const struct stat& st, FileStamp& stamp) {
    stamp.identity.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.identity.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.identity.size = static_cast<std::int64_t>(st.st_size);
    // Nanoseconds since the epoch in one integer: 2 s and 5 ns give 2000000005.
    stamp.identity.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

}  // namespace

// Unlike open, leaves time and date as they were; stamp is written only on success.
bool HostFile::openStamped(const std::string& hostPath, FileStamp& stamp) {
    close();
    int fd;
    do fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    stampOf(st, stamp);
    size = static_cast<std::uint32_t>(st.st_size);
    return true;
}

bool handleStamp(int handle, FileStamp& stamp) {
    struct stat st;
    if (handle < 0 || fstat(handle, &st) != 0) return false;
    stampOf(st, stamp);
    return true;
}

bool handleHostPath(int handle, std::string& hostPath) {
    if (handle < 0) return false;
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    char target[PATH_MAX + 1];
    const ssize_t n = readlink(link.c_str(), target, PATH_MAX);
    // A pipe or socket links to a text such as "pipe:[123]", which has no leading slash. readlink
    // adds no terminator, so n alone gives the length.
    if (n <= 0 || target[0] != '/') return false;
    hostPath.assign(target, static_cast<std::size_t>(n));
    // A file deleted while open is named so by the host; it has no place to stand beside.
    static const std::string gone = " (deleted)";
    if (hostPath.size() > gone.size() && hostPath.compare(hostPath.size() - gone.size(), gone.size(), gone) == 0)
        return false;
    return true;
}

bool hostReplaceUnflushed(const std::string& hostPath, const void* bytes, std::size_t count, bool makeDirectory,
                          bool* stampsMove) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return false;
    // For "/a/b/f" this makes "/a", then "/a/b"; one that exists already is passed over.
    if (makeDirectory && slash > 0) {
        // Each missing directory on the way, as mkdir -p.
        for (std::size_t at = hostPath.find('/', 1); at != std::string::npos && at <= slash; at = hostPath.find('/', at + 1))
            if (mkdir(hostPath.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // In the same directory, so the rename stays within one file system and swaps the name in one
    // step.
    std::string temp = hostPath.substr(0, slash + 1) + "." + hostPath.substr(slash + 1) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    const mode_t mask = umask(0);
    umask(mask);
    // mkstemp creates with mode 0600; this gives what a plain creation would, 0644 under a mask of
    // 022.
    fchmod(fd, 0666 & ~mask);
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    bool ok = true;
    // Resumes at done and does nothing after a failure, so calls can follow one another.
    auto writeUpTo = [&](std::size_t end) {
        while (ok && done < end) {
            const ssize_t n = write(fd, data + done, end - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
    };
    // Holds back the last byte to learn whether two writes in quick succession get different
    // modification times; empty content reports false.
    if (stampsMove) {
        *stampsMove = false;
        struct stat first, second;
        writeUpTo(count > 0 ? count - 1 : 0);
        const bool looked = fstat(fd, &first) == 0;
        writeUpTo(count);
        if (looked && count > 0 && fstat(fd, &second) == 0)
            *stampsMove = second.st_mtim.tv_sec > first.st_mtim.tv_sec ||
                          (second.st_mtim.tv_sec == first.st_mtim.tv_sec && second.st_mtim.tv_nsec > first.st_mtim.tv_nsec);
    }
    writeUpTo(count);
    // The close comes first in the expression so that it happens even after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), hostPath.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    if (ok) dosForgetListings();
    return ok;
}

// Same unit as the stamps of stampOf, so the two compare directly; 0 when the clock cannot be
// read.
std::int64_t coarseStampNow() {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return 0;
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool hostRemove(const std::string& hostPath) {
    const bool removed = unlink(hostPath.c_str()) == 0;
    if (removed) dosForgetListings();
    return removed;
}

void HostFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// pread leaves the descriptor's offset alone, so concurrent reads do not disturb each other. Fewer
// bytes than count mean the end, or an error after some were read.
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

// The affinity mask counts first, since the process may be confined to some processors; the online
// count is the fallback, and the result is at least 1.
unsigned usableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}
