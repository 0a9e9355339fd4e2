// Advisory file locks taken in one order per process, and file identities.
#include "platform/host/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/dosfs.h"
#include "platform/terminal/terminal.h"

namespace {

struct HeldLock {
    int fd = -1;
    std::string host;
    std::string dosName;
    bool exclusive = false;
    bool changed = false;
    int users = 1;          // opens of the file in this process that share the lock
    FileIdentity identity;  // of the descriptor when taken
};

std::vector<HeldLock> locks;
// The holders lockFile was given, with their locks, in the order they took them.
std::vector<std::pair<int, LockHolder*>> holders;
bool waiting = true;  // setLockWaiting

void identityOf(const struct stat& st, FileIdentity& identity) {
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    identity.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool fdIdentity(int fd, FileIdentity& identity) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    identityOf(st, identity);
    return true;
}

bool before(const FileIdentity& a, const FileIdentity& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

bool tryLock(int fd, bool exclusive) {
    int r;
    do r = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

// Blocks until the lock is had; after about a second the notice is given once.
bool waitLock(HeldLock& held, const LockNotice& notice) {
    if (tryLock(held.fd, held.exclusive)) return true;
    if (errno != EWOULDBLOCK) return false;
    const timespec step{0, 20 * 1000 * 1000};
    for (int i = 0; i < 50; ++i) {
        nanosleep(&step, nullptr);
        if (tryLock(held.fd, held.exclusive)) return true;
        if (errno != EWOULDBLOCK) return false;
    }
    // On the viewer's screen a line would only spoil the picture.
    if (notice && !terminalTaken()) notice(held.dosName.c_str());
    int r;
    do r = flock(held.fd, held.exclusive ? LOCK_EX : LOCK_SH);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

// True when the name still names the descriptor's file.
bool nameFollows(const HeldLock& held) {
    struct stat byName, byFd;
    return stat(held.host.c_str(), &byName) == 0 && fstat(held.fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

bool active(const HeldLock& held) { return held.fd >= 0; }

}  // namespace

bool handleIdentity(int handle, FileIdentity& identity) { return handle >= 0 && fdIdentity(handle, identity); }

bool nameIdentity(const char* dosName, FileIdentity& identity) {
    std::string host;
    struct stat st;
    if (!dosResolve(dosName, host) || stat(host.c_str(), &st) != 0) return false;
    identityOf(st, identity);
    return true;
}

namespace {

// Opens the file the name names now and notes its identity.
bool openForLock(HeldLock& held) {
    if (!dosResolve(held.dosName.c_str(), held.host)) return false;
    // Never waits at the open: a FIFO put in the library's place is no library.
    do held.fd = open(held.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (held.fd < 0 && errno == EINTR);
    if (held.fd < 0) return false;
    if (!fdIdentity(held.fd, held.identity)) {
        close(held.fd);
        return false;
    }
    return true;
}

// The lock this process holds on the same file already, or -1.
int heldAlready(const HeldLock& held) {
    for (std::size_t i = 0; i < locks.size(); ++i)
        if (active(locks[i]) && locks[i].identity.sameFile(held.identity)) return static_cast<int>(i);
    return -1;
}

// True when the new lock comes after every lock held, so waiting for it closes no circle.
bool inOrder(const HeldLock& held) {
    for (const HeldLock& other : locks)
        if (active(other) && !before(other.identity, held.identity)) return false;
    return true;
}

// Waiting out of order could close a circle with another process: every lock is let go and
// all are taken again in order. A held lock whose file changed meanwhile is marked changed.
bool retakeInOrder(HeldLock& held, const LockNotice& notice) {
    std::vector<HeldLock*> order;
    for (HeldLock& other : locks) {
        if (!active(other)) continue;
        fdIdentity(other.fd, other.identity);
        flock(other.fd, LOCK_UN);
        order.push_back(&other);
    }
    order.push_back(&held);
    std::sort(order.begin(), order.end(),
              [](const HeldLock* a, const HeldLock* b) { return before(a->identity, b->identity); });
    bool ok = true;
    for (HeldLock* lock : order) {
        const FileIdentity was = lock->identity;
        if (!waitLock(*lock, notice)) ok = false;
        if (lock == &held) continue;
        FileIdentity now;
        if (!fdIdentity(lock->fd, now) || !(now == was) || !nameFollows(*lock)) lock->changed = true;
    }
    return ok;
}

// Locks the opened file: 0 when had, else what takeLock returns (-1 or lockHeldElsewhere).
int acquire(HeldLock& held, const LockNotice& notice, bool wait) {
    if (!wait) {
        // Without a wait no circle can close: the order does not matter.
        if (tryLock(held.fd, held.exclusive)) return 0;
        return errno == EWOULDBLOCK ? lockHeldElsewhere : -1;
    }
    if (inOrder(held)) return waitLock(held, notice) ? 0 : -1;
    return tryLock(held.fd, held.exclusive) || retakeInOrder(held, notice) ? 0 : -1;
}

// Keeps the lock in the first free place.
int keep(const HeldLock& held) {
    for (std::size_t i = 0; i < locks.size(); ++i)
        if (!active(locks[i])) {
            locks[i] = held;
            return static_cast<int>(i);
        }
    locks.push_back(held);
    return static_cast<int>(locks.size() - 1);
}

// lockFile, waiting or not.
int takeLock(const char* dosName, bool exclusive, const LockNotice& notice, bool wait) {
    HeldLock held;
    held.dosName = dosName;
    held.exclusive = exclusive;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!openForLock(held)) return -1;
        // A file this process holds already: its own opens never wait for each other.
        if (const int shared = heldAlready(held); shared >= 0) {
            close(held.fd);
            ++locks[shared].users;
            return shared;
        }
        if (const int failed = acquire(held, notice, wait); failed != 0) {
            close(held.fd);
            return failed;
        }
        if (nameFollows(held)) {
            fdIdentity(held.fd, held.identity);
            return keep(held);
        }
        // Replaced while it was waited for: the lock goes to the file the name names now.
        close(held.fd);
        held.fd = -1;
    }
    return -1;
}

}  // namespace

namespace {

// True once when the lock was let go and taken again, and its file changed meanwhile.
bool lockChanged(int lock) {
    if (lock < 0 || static_cast<std::size_t>(lock) >= locks.size() || !active(locks[lock])) return false;
    const bool changed = locks[lock].changed;
    locks[lock].changed = false;
    return changed;
}

// The other holders whose locks were let go, taken out of order, while their files changed.
void tellChanged(const LockHolder* taker) {
    const auto held = holders;  // a holder told may take or let go of locks
    for (const auto& [lock, holder] : held)
        if (holder != taker && lockChanged(lock)) holder->changedWhileLetGo();
}

}  // namespace

int lockFile(const char* dosName, bool exclusive, const LockNotice& notice, LockHolder* holder) {
    const int lock = takeLock(dosName, exclusive, notice, waiting);
    if (lock < 0) return -1;
    if (holder) {
        holders.emplace_back(lock, holder);
        tellChanged(holder);
    }
    return lock;
}

int tryLockFile(const char* dosName, bool exclusive, int waitMs) {
    const timespec step{0, 20 * 1000 * 1000};
    for (int waited = 0;; waited += 20) {
        const int lock = takeLock(dosName, exclusive, nullptr, false);
        if (lock != lockHeldElsewhere || waited >= waitMs) return lock;
        nanosleep(&step, nullptr);
    }
}

void setLockWaiting(bool wait) { waiting = wait; }

bool lockIdentity(int lock, FileIdentity& identity) {
    if (lock < 0 || static_cast<std::size_t>(lock) >= locks.size() || !active(locks[lock])) return false;
    return fdIdentity(locks[lock].fd, identity);
}

void unlockFile(int lock, LockHolder* holder) {
    if (holder)
        holders.erase(std::remove(holders.begin(), holders.end(), std::pair<int, LockHolder*>(lock, holder)),
                      holders.end());
    if (lock < 0 || static_cast<std::size_t>(lock) >= locks.size() || !active(locks[lock])) return;
    if (--locks[lock].users > 0) return;
    close(locks[lock].fd);  // the lock goes with its only descriptor
    locks[lock] = HeldLock{};
}
