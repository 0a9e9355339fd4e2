// DOS-like handles over host descriptors, with text mode and a read-ahead that keeps true offsets.
#include "platform/files/doshandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/dosfs.h"
#include "platform/files/hostfile.h"

namespace {

constexpr unsigned char CtrlZ = 0x1A;
constexpr std::size_t ReadAhead = 16384;

// Per-descriptor state. The host offset runs ahead of the handle's position by what the
// read-ahead holds; every operation but a read first gives that back (sync), so duplicated
// descriptors, which share the host offset, always see the true position.
struct Handle {
    bool known = false;
    bool text = false;
    bool seekable = false;
    bool ended = false;         // a pipe or device gave its end: no size tells it otherwise
    std::vector<unsigned char> buffer;
    std::size_t length = 0;     // bytes held
    std::size_t position = 0;   // next byte to hand out
    std::int64_t start = 0;     // file offset of buffer[0]
    unsigned generation = 0;    // writes seen when the buffer was filled
};

std::vector<Handle> handles;
// Counts writes through any handle, so a read-ahead of the same file elsewhere is dropped.
unsigned writeGeneration = 0;

// The state of a descriptor; nullptr when it is not open. Pre: descriptors are closed
// through dosClose, so a known one is still open.
Handle* entry(int fd) {
    if (fd < 0) return nullptr;
    if (static_cast<std::size_t>(fd) < handles.size() && handles[fd].known) return &handles[fd];
    if (fcntl(fd, F_GETFD) < 0) return nullptr;
    if (static_cast<std::size_t>(fd) >= handles.size()) handles.resize(fd + 1);
    Handle& h = handles[fd];
    {
        h = Handle{};
        h.known = true;
        struct stat st;
        h.seekable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    }
    return &h;
}

void forget(int fd) {
    if (fd >= 0 && static_cast<std::size_t>(fd) < handles.size()) handles[fd] = Handle{};
}

// Gives the unread part of the read-ahead back to the host offset.
bool sync(int fd, Handle& h) {
    if (!h.seekable || h.length == 0) return true;
    const std::int64_t at = h.start + static_cast<std::int64_t>(h.position);
    h.length = h.position = 0;
    return lseek(fd, at, SEEK_SET) == at;
}

// One read of the host, repeated when a signal cut it short.
ssize_t readHost(int fd, unsigned char* at, std::size_t size) {
    ssize_t n;
    do n = read(fd, at, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool fill(int fd, Handle& h) {
    if (h.seekable && h.generation != writeGeneration) {
        if (!sync(fd, h)) return false;
        h.generation = writeGeneration;
    }
    if (h.position < h.length) return true;
    if (h.seekable) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at < 0) return false;
        h.start = at;
    }
    h.buffer.resize(ReadAhead);
    const ssize_t n = readHost(fd, h.buffer.data(), h.buffer.size());
    h.position = 0;
    h.length = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (!h.seekable && n >= 0) h.ended = n == 0;
    if (h.seekable) h.start = lseek(fd, 0, SEEK_CUR) - static_cast<off_t>(h.length);
    return n >= 0;
}

// Next byte without taking it: the byte, -1 at the end, -2 on failure.
int peekByte(int fd, Handle& h) {
    if (h.position >= h.length || (h.seekable && h.generation != writeGeneration)) {
        if (!fill(fd, h)) return -2;
        if (h.length == 0) return -1;
    }
    return h.buffer[h.position];
}

int readRaw(int fd, Handle& h, unsigned char* out, unsigned count) {
    unsigned done = 0;
    while (done < count) {
        if (h.seekable && h.position >= h.length && count - done >= ReadAhead) {
            // Nothing held and a read-ahead or more wanted: straight into the caller's memory.
            h.length = h.position = 0;
            h.generation = writeGeneration;
            const ssize_t n = readHost(fd, out + done, count - done);
            if (n < 0) return done ? static_cast<int>(done) : -1;
            if (n == 0) break;
            done += static_cast<unsigned>(n);
            continue;
        }
        int c = peekByte(fd, h);
        if (c == -2) return done ? static_cast<int>(done) : -1;
        if (c == -1) break;
        std::size_t take = std::min<std::size_t>(count - done, h.length - h.position);
        std::memcpy(out + done, h.buffer.data() + h.position, take);
        h.position += take;
        done += static_cast<unsigned>(take);
        if (!h.seekable) break;  // a pipe or terminal gives what it has
    }
    return static_cast<int>(done);
}

int readText(int fd, Handle& h, unsigned char* out, unsigned count) {
    unsigned done = 0;
    while (done < count) {
        int c = peekByte(fd, h);
        if (c == -2) return done ? static_cast<int>(done) : -1;
        if (c < 0 || c == CtrlZ) break;  // the Ctrl-Z stays where it is
        ++h.position;
        if (c == '\r') {
            int next = peekByte(fd, h);
            if (next == '\n') continue;  // the LF is taken by the next round
        }
        out[done++] = static_cast<unsigned char>(c);
        if (!h.seekable && h.position >= h.length) break;
    }
    return static_cast<int>(done);
}

FileEventHook eventHook = nullptr;

void tell(FileEvent event, int handle, std::int64_t offset = 0, const void* bytes = nullptr, unsigned count = 0) {
    if (eventHook != nullptr) eventHook(event, handle, offset, bytes, count);
}

// Test hook: VX_CRASH_AT_WRITE=n ends the process, as a kill would, just before its n-th
// change of a file.
void aboutToWrite() {
    static const long crashAt = [] {
        const char* value = std::getenv("VX_CRASH_AT_WRITE");
        return value ? std::strtol(value, nullptr, 10) : 0L;
    }();
    static long writes = 0;
    if (crashAt > 0 && ++writes == crashAt) _exit(137);
}

bool writeAll(int fd, const unsigned char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        ssize_t n = write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int dosOpen(const char* name, std::uint16_t flags, std::uint16_t permission) {
    std::string host;
    const bool create = (flags & OpenCreate) != 0;
    if (!dosResolve(name, host, create)) return -1;
    int mode = O_RDONLY;
    if (flags & OpenWriteOnly) mode = O_WRONLY;
    if (flags & OpenReadWrite) mode = O_RDWR;
    if (create) mode |= O_CREAT;
    if (flags & OpenTruncate) mode |= O_TRUNC;
    if ((flags & OpenExclusive) && create) mode |= O_EXCL;
    const unsigned access = (permission == 0 || (permission & PermWrite)) ? 0666 : 0444;
    const int fd = openHostFile(host.c_str(), mode, access, (flags & OpenRegular) != 0);
    if (fd < 0) return -1;
    if (create) dosForgetListings();
    forget(fd);
    Handle* h = entry(fd);
    h->text = (flags & OpenBinary) == 0;
    return fd;
}

int dosRead(int handle, void* buffer, unsigned count) {
    Handle* h = entry(handle);
    if (h == nullptr) return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    return h->text ? readText(handle, *h, out, count) : readRaw(handle, *h, out, count);
}

int dosReadRaw(int handle, void* buffer, unsigned count) {
    Handle* h = entry(handle);
    if (h == nullptr) return -1;
    return readRaw(handle, *h, static_cast<unsigned char*>(buffer), count);
}

int dosPeek(int handle, void* buffer, unsigned count) {
    Handle* h = entry(handle);
    if (h == nullptr) return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    if (h->seekable) {
        const std::int32_t at = dosTell(handle);
        if (at < 0) return -1;
        const int n = readRaw(handle, *h, out, count);
        return dosSeek(handle, at, SeekStart) == at ? n : -1;
    }
    // A pipe or device cannot go back: what is looked at stays in the read-ahead.
    if (h->position > 0) {
        h->buffer.erase(h->buffer.begin(), h->buffer.begin() + static_cast<std::ptrdiff_t>(h->position));
        h->length -= h->position;
        h->position = 0;
    }
    while (h->length < count && !h->ended) {
        h->buffer.resize(std::max(h->buffer.size(), h->length + ReadAhead));
        const ssize_t n = readHost(handle, h->buffer.data() + h->length, h->buffer.size() - h->length);
        if (n < 0) return h->length ? static_cast<int>(std::min<std::size_t>(h->length, count)) : -1;
        h->ended = n == 0;
        h->length += static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min<std::size_t>(h->length, count);
    std::memcpy(out, h->buffer.data(), n);
    return static_cast<int>(n);
}

int dosWrite(int handle, const void* buffer, unsigned count) {
    Handle* h = entry(handle);
    if (h == nullptr || !sync(handle, *h)) return -1;
    aboutToWrite();
    ++writeGeneration;
    h->generation = writeGeneration;
    if (eventHook != nullptr) tell(FileEvent::write, handle, lseek(handle, 0, SEEK_CUR), buffer, count);
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t written = 0;
    if (!h->text) {
        bool ok = writeAll(handle, in, count, written);
        return ok || written ? static_cast<int>(written) : -1;
    }
    std::vector<unsigned char> out;
    out.reserve(count + count / 16 + 1);
    for (unsigned i = 0; i < count; ++i) {
        if (in[i] == '\n') out.push_back('\r');
        out.push_back(in[i]);
    }
    if (writeAll(handle, out.data(), out.size(), written)) return static_cast<int>(count);
    // A short write: count the caller's bytes that went out whole.
    unsigned taken = 0;
    for (std::size_t o = 0; taken < count; ++taken) {
        o += in[taken] == '\n' ? 2 : 1;
        if (o > written) break;
    }
    return taken ? static_cast<int>(taken) : -1;
}

std::int32_t dosSeek(int handle, std::int32_t offset, int origin) {
    Handle* h = entry(handle);
    if (h == nullptr) return -1;
    std::int64_t target;
    if (origin == SeekStart) {
        target = offset;
    } else if (origin == SeekCurrent) {
        std::int32_t now = dosTell(handle);
        if (now < 0) return -1;
        target = static_cast<std::int64_t>(now) + offset;
    } else if (origin == SeekEnd) {
        std::int32_t size = dosLength(handle);
        if (size < 0) return -1;
        target = static_cast<std::int64_t>(size) + offset;
    } else {
        return -1;
    }
    if (target < 0 || target > INT32_MAX) return -1;
    if (h->seekable && h->length > 0 && h->generation == writeGeneration && target >= h->start &&
        target <= h->start + static_cast<std::int64_t>(h->length)) {
        h->position = static_cast<std::size_t>(target - h->start);
        return static_cast<std::int32_t>(target);
    }
    h->length = h->position = 0;
    off_t at = lseek(handle, target, SEEK_SET);
    return at < 0 ? -1 : static_cast<std::int32_t>(at);
}

std::int32_t dosTell(int handle) {
    Handle* h = entry(handle);
    if (h == nullptr) return -1;
    if (h->seekable && h->length > 0)
        return static_cast<std::int32_t>(h->start + static_cast<std::int64_t>(h->position));
    off_t at = lseek(handle, 0, SEEK_CUR);
    return at < 0 || at > INT32_MAX ? -1 : static_cast<std::int32_t>(at);
}

std::int32_t dosLength(int handle) {
    struct stat st;
    if (entry(handle) == nullptr || fstat(handle, &st) != 0 || st.st_size > INT32_MAX) return -1;
    return static_cast<std::int32_t>(st.st_size);
}

int dosChangeSize(int handle, std::int32_t size) {
    Handle* h = entry(handle);
    if (h == nullptr || size < 0 || !sync(handle, *h)) return -1;
    aboutToWrite();
    ++writeGeneration;
    tell(FileEvent::changeSize, handle, size);
    return ftruncate(handle, size) == 0 ? 0 : -1;
}

int dosFlush(int handle) {
    Handle* h = entry(handle);
    if (h == nullptr) return -1;
    tell(FileEvent::flush, handle);
    // A file system that keeps nothing to flush says so with EINVAL.
    return fdatasync(handle) == 0 || errno == EINVAL ? 0 : -1;
}

void setFileEventHook(FileEventHook hook) { eventHook = hook; }

int dosEof(int handle) {
    Handle* h = entry(handle);
    if (h == nullptr) return -1;
    if (!h->seekable && h->position >= h->length) {
        // Only a read can tell; it waits as the next read would have waited. Whatever it
        // leaves unread is held in the read-ahead; nothing held means the end.
        unsigned char next;
        if (dosPeek(handle, &next, 1) < 0) return -1;
        if (h->position >= h->length) return 1;
    }
    // Unread bytes in the read-ahead answer without asking the host for the size.
    if (h->position < h->length && (!h->seekable || h->generation == writeGeneration))
        return h->text && h->buffer[h->position] == CtrlZ ? 1 : 0;
    std::int32_t at = dosTell(handle), size = dosLength(handle);
    if (at < 0 || size < 0) return -1;
    if (at >= size) return 1;
    if (h->text) {
        int c = peekByte(handle, *h);
        if (c == -2) return -1;
        return c < 0 || c == CtrlZ ? 1 : 0;
    }
    return 0;
}

bool dosIsText(int handle) {
    Handle* h = entry(handle);
    return h != nullptr && h->text;
}

bool dosSetMode(int handle, std::uint16_t mode) {
    Handle* h = entry(handle);
    if (h == nullptr || (mode != OpenText && mode != OpenBinary)) return false;
    h->text = mode == OpenText;
    return true;
}

int dosClose(int handle) {
    Handle* h = entry(handle);
    if (h == nullptr) return -1;
    sync(handle, *h);
    forget(handle);
    return close(handle) == 0 ? 0 : -1;
}

namespace {

// The directory of a host path, opened only to flush it: a rename is on the disk only once
// its directory is. False when the flush failed.
bool flushDirectoryOf(const std::string& host) {
    const std::size_t slash = host.rfind('/');
    const std::string dir = slash == 0 ? "/" : host.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    tell(FileEvent::flushDirectory, fd);
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

// A temporary file beside host holding exactly these bytes, on the disk, with the given
// mode; its name in temp. False (and nothing left behind) on failure.
bool writeTemporary(const std::string& host, const void* bytes, unsigned count, mode_t mode, std::string& temp) {
    const std::size_t slash = host.rfind('/');
    temp = host.substr(0, slash + 1) + "." + host.substr(slash + 1) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    fchmod(fd, mode);
    aboutToWrite();
    tell(FileEvent::write, fd, 0, bytes, count);
    std::size_t written = 0;
    bool ok = writeAll(fd, static_cast<const unsigned char*>(bytes), count, written);
    tell(FileEvent::flush, fd);
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(temp.c_str());
    return ok;
}

mode_t createdMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int dosCreateWhole(const char* name, const void* bytes, unsigned count) {
    std::string host;
    if (!dosResolve(name, host, true)) return -1;
    if (access(host.c_str(), F_OK) == 0) return 0;
    std::string temp;
    if (!writeTemporary(host, bytes, count, createdMode(), temp)) return -1;
    aboutToWrite();
    int result;
    // A link fails for a name that exists: two creators never take each other's file.
    // A file system without hard links still renames without replacing.
    if (link(temp.c_str(), host.c_str()) == 0) result = 1;
    else if (errno == EEXIST) result = 0;
    else if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) == 0) result = 1;
    else result = errno == EEXIST ? 0 : -1;
    unlink(temp.c_str());
    if (result == 1 && !flushDirectoryOf(host)) result = -1;
    dosForgetListings();
    return result;
}

int dosReplaceWhole(const char* name, const void* bytes, unsigned count) {
    std::string host;
    if (!dosResolve(name, host, true)) return -1;
    // A name that is a link is kept a link: the file it leads to is replaced.
    if (char* target = realpath(host.c_str(), nullptr)) {
        host = target;
        std::free(target);
    }
    struct stat st;
    const mode_t mode = stat(host.c_str(), &st) == 0 ? st.st_mode & 07777 : createdMode();
    std::string temp;
    if (!writeTemporary(host, bytes, count, mode, temp)) return -1;
    aboutToWrite();
    if (rename(temp.c_str(), host.c_str()) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    dosForgetListings();
    return flushDirectoryOf(host) ? 1 : -1;
}

int dosDelete(const char* name) {
    std::string host;
    if (!dosResolve(name, host)) return -1;
    const int result = unlink(host.c_str()) == 0 ? 0 : -1;
    dosForgetListings();
    return result;
}

int dosDup(int handle) {
    Handle* h = entry(handle);
    if (h == nullptr || !sync(handle, *h)) return -1;
    const bool text = h->text;
    int fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    forget(fd);
    entry(fd)->text = text;
    return fd;
}

int dosDup2(int handle, int handle2) {
    Handle* h = entry(handle);
    if (h == nullptr || handle2 < 0 || !sync(handle, *h)) return -1;
    if (handle == handle2) return handle2;
    const bool text = h->text;
    if (Handle* old = entry(handle2)) sync(handle2, *old);
    int fd;
    do fd = dup2(handle, handle2);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    forget(fd);
    entry(fd)->text = text;
    return fd;
}
