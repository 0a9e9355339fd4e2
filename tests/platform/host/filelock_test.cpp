// Locks between processes, file identities, whole creation and opens that never wait.
#include "platform/host/filelock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files/doshandle.h"
#include "support/locked.h"
#include "support/tempdir_fixture.h"

namespace fs = std::filesystem;

namespace {

// The tests check locks, file identities, whole-file writes and opens in a temporary directory,
// mostly naming files in upper case while they lie on disk in lower case. A lock is judged from
// outside: otherProcessGets forks a child that tries to take it. replaceWithin also forks, so that
// a size limit binds the child alone, and both hand the result back as an exit status. A
// successful lockFile or tryLockFile is paired with one unlockFile, and setLockWaiting is a switch
// that stays set until it is turned back.
class FileLockTest : public vxtest::InTempDir {};

// Whether another process can take the lock now, without waiting.
bool otherProcessGets(const std::string& path, int how) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The child opens the file itself because an flock lock belongs to the open file: a
        // descriptor inherited through fork would share the parent's lock and be granted it.
        const int fd = ::open(path.c_str(), O_RDONLY);
        // LOCK_NB turns a conflict into a failure instead of a wait. A lock won here ends with the
        // child, so the probe leaves nothing held.
        _exit(fd >= 0 && ::flock(fd, how | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FileLockTest, ALockOutlivesTheClosingOfOtherDescriptorsOfItsFile) {
    put("lib.qz", "VX");
    const int lock = lockFile("LIB.QZ", true, nullptr);
    ASSERT_GE(lock, 0);
    // What the file manager does when it keeps within its handles.
    const int handle = dosOpen("LIB.QZ", OpenReadWrite | OpenBinary);
    ASSERT_GT(handle, 0);
    // With fcntl record locks this close would drop the process's locks on the file; the probe
    // below shows that the lock stays.
    EXPECT_EQ(dosClose(handle), 0);
    EXPECT_FALSE(otherProcessGets(root + "/lib.qz", LOCK_SH));
    unlockFile(lock);
    EXPECT_TRUE(otherProcessGets(root + "/lib.qz", LOCK_EX));
}

TEST_F(FileLockTest, ReadersShareAndTwoOpensOfOneProcessNeverWaitForEachOther) {
    put("lib.qz", "VX");
    const int shared = lockFile("LIB.QZ", false, nullptr);
    ASSERT_GE(shared, 0);
    EXPECT_TRUE(otherProcessGets(root + "/lib.qz", LOCK_SH));
    EXPECT_FALSE(otherProcessGets(root + "/lib.qz", LOCK_EX));
    const int again = lockFile("lib.qz", true, nullptr);
    // The same file under another spelling gives the same lock, even when the second call asks for
    // exclusive use.
    EXPECT_EQ(again, shared);
    unlockFile(again);
    // Two calls took the lock, so one unlock must leave it held; only the second frees it.
    EXPECT_FALSE(otherProcessGets(root + "/lib.qz", LOCK_EX));
    unlockFile(shared);
    EXPECT_TRUE(otherProcessGets(root + "/lib.qz", LOCK_EX));
}

TEST_F(FileLockTest, IdentityTellsAReplacedFileAndAChangedOne) {
    put("lib.qz", "VX");
    FileIdentity first, same, grown, replaced;
    ASSERT_TRUE(nameIdentity("LIB.QZ", first));
    ASSERT_TRUE(nameIdentity("lib.qz", same));
    EXPECT_TRUE(first == same);
    // The text grows from 2 to 11 bytes under the same name: still the same file, but no longer
    // equal to its first identity.
    put("lib.qz", "VX and more");
    ASSERT_TRUE(nameIdentity("LIB.QZ", grown));
    EXPECT_TRUE(grown.sameFile(first));
    EXPECT_FALSE(grown == first);
    put("notes", "text of the user");
    // Both files exist until the rename, so they cannot share an inode number.
    fs::rename(root + "/notes", root + "/lib.qz");
    ASSERT_TRUE(nameIdentity("LIB.QZ", replaced));
    EXPECT_FALSE(replaced.sameFile(first));
}

TEST_F(FileLockTest, AWholeCreationNeverTakesAnExistingName) {
    EXPECT_EQ(dosCreateWhole("NEW.QZ", "VXab", 4), 1);
    EXPECT_EQ(get("new.qz"), "VXab");
    // 0 means the name was taken, 1 that the file was made, and -1 below that creation failed.
    EXPECT_EQ(dosCreateWhole("NEW.QZ", "other", 5), 0);
    EXPECT_EQ(get("new.qz"), "VXab");
    // Nothing else is left in the directory.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(dosCreateWhole("NOSUCHDIR/NEW.QZ", "VX", 2), -1);
}

// Replaced in a child whose files may not grow past limit bytes, as on a full disk; its status.
int replaceWithin(const char* name, const std::string& bytes, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // A lowered hard limit cannot be raised again by an ordinary process, hence the child.
        // With SIGXFSZ ignored, a write past the limit fails instead of killing it.
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        _exit(dosReplaceWhole(name, bytes.data(), static_cast<unsigned>(bytes.size())) == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 marks a child that died, apart from 1 for a refused replacement.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileLockTest, AWholeReplacementIsAllOrNothingAndKeepsTheFilesModeAndLink) {
    put("p.vxp", "old project");
    ::chmod((root + "/p.vxp").c_str(), 0640);
    ASSERT_EQ(::symlink("p.vxp", (root + "/link.vxp").c_str()), 0);
    // 4096 bytes do not fit in 100, so the old text must survive; the 11 bytes of the next attempt
    // do fit.
    EXPECT_EQ(replaceWithin("LINK.VXP", std::string(4096, 'x'), 100), 1);
    EXPECT_EQ(get("p.vxp"), "old project");
    EXPECT_EQ(replaceWithin("LINK.VXP", "new project", 100), 0);
    EXPECT_EQ(get("p.vxp"), "new project");
    EXPECT_TRUE(fs::is_symlink(root + "/link.vxp"));
    struct stat st;
    ASSERT_EQ(::stat((root + "/p.vxp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dosReplaceWhole("NEW.VXP", "made", 4), 1);
    EXPECT_EQ(get("new.vxp"), "made");
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++entries;
    // The three are p.vxp, the link and new.vxp, which was made because no file had that name.
    EXPECT_EQ(entries, 3);
}

// What a server does, which must never wait for another process.
TEST_F(FileLockTest, WithoutWaitingALockHeldElsewhereFailsAtOnceAndTheLocksHeldStay) {
    put("lib.qz", "VX");
    put("mine.qz", "VX");
    vxtest::LockedElsewhere holder(root + "/lib.qz");
    ASSERT_TRUE(holder.held());
    const int mine = lockFile("MINE.QZ", true, nullptr);
    ASSERT_GE(mine, 0);
    EXPECT_EQ(tryLockFile("LIB.QZ", false), lockHeldElsewhere);
    EXPECT_EQ(tryLockFile("LIB.QZ", true, 60), lockHeldElsewhere);
    EXPECT_EQ(tryLockFile("NONE.QZ", true), -1);
    // The holder lets go only further down in this same thread, so a lockFile that waited here
    // would never return.
    setLockWaiting(false);
    EXPECT_EQ(lockFile("LIB.QZ", true, nullptr), -1);
    setLockWaiting(true);
    // The failed attempts on the other file must not have cost this process the lock it already
    // had.
    EXPECT_FALSE(otherProcessGets(root + "/mine.qz", LOCK_SH));
    holder.letGo();
    const int lock = tryLockFile("LIB.QZ", true);
    ASSERT_GE(lock, 0);
    EXPECT_FALSE(otherProcessGets(root + "/lib.qz", LOCK_SH));
    unlockFile(lock);
    unlockFile(mine);
    EXPECT_TRUE(otherProcessGets(root + "/mine.qz", LOCK_EX));
}

TEST_F(FileLockTest, AnOpenForRegularFilesRefusesAFifoAndADeviceAtOnce) {
    ASSERT_EQ(::mkfifo((root + "/f.asm").c_str(), 0644), 0);
    // No writer: an open that waited would never return.
    EXPECT_EQ(dosOpen("F.ASM", OpenReadOnly | OpenText | OpenRegular), -1);
    // The DOS path stands for /dev/null, which opens without waiting but is not a regular file.
    EXPECT_EQ(dosOpen("C:\\DEV\\NULL", OpenReadOnly | OpenText | OpenRegular), -1);
    put("s.asm", "text");
    const int h = dosOpen("S.ASM", OpenReadOnly | OpenText | OpenRegular);
    ASSERT_GT(h, 0);
    char buffer[8];
    EXPECT_EQ(dosRead(h, buffer, sizeof buffer), 4);
    EXPECT_EQ(dosClose(h), 0);
}

}  // namespace
