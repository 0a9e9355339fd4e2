// Advisory locks between processes, each on a descriptor of its own, and the identity of a file.
#pragma once
#include <functional>
#include <cstdint>

// What tells one file from another, and one state of a file from a later one.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;
};

// Identity of the file behind an open handle, or of the file a DOS name names now.
bool handleIdentity(int handle, FileIdentity& identity);
bool nameIdentity(const char* dosName, FileIdentity& identity);

// Called once when a lock has been waited for about a second; the name as passed.
using LockNotice = std::function<void(const char* dosName)>;

// One that holds a lock of this process, told when the lock was let go and taken again and
// its file changed meanwhile.
class LockHolder {
public:
    virtual void changedWhileLetGo() = 0;

protected:
    ~LockHolder() = default;
};

// Locks the file a DOS name names (flock on a descriptor the lock keeps for itself, so
// closing other descriptors of the file never drops it). Waits as long as it takes. A
// process takes its locks in the order of the files' device and inode: a lock that would be
// waited for out of that order makes the process let go of the locks it holds and take them
// all again in order. The holders of the locks this process holds are kept with them: once
// the lock is had, each other holder whose file changed while its lock was let go is told,
// in the order they took their locks (holder, when given, is this lock's until unlockFile).
// A name that names another file once the lock is had is followed. Returns the lock, -1 when
// the file cannot be opened.
int lockFile(const char* dosName, bool exclusive, const LockNotice& notice, LockHolder* holder = nullptr);
// Takes the lock at once, or after at most about waitMs milliseconds of looking again, or
// not at all; it never lets go of the locks held. Returns the lock, lockHeldElsewhere while
// another process holds one that stands in the way, -1 when the file cannot be opened.
inline constexpr int lockHeldElsewhere = -2;
int tryLockFile(const char* dosName, bool exclusive, int waitMs = 0);
// A process that must never wait for another (a server) turns waiting off: every lockFile is
// then a tryLockFile, and a lock held elsewhere fails as a file that cannot be opened.
void setLockWaiting(bool wait);
// Identity of the locked file now.
bool lockIdentity(int lock, FileIdentity& identity);
// Lets go of the lock and its descriptor; holder, when lockFile was given one, is no longer kept.
void unlockFile(int lock, LockHolder* holder = nullptr);
