// A lock held by a child process.
#include "support/locked.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vxtest {

LockedElsewhere::LockedElsewhere(const std::string& path) {
    int ready[2], release[2];
    // Closed on exec: a program the test starts meanwhile must not keep the lock's release open.
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        // Nothing else of the test is kept open here: the pipes of a server started before.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != ready[1] && fd != release[0]) close(fd);
        const int fd = open(path.c_str(), O_RDONLY);
        char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? '1' : '0';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        _exit(read(release[0], &c, 1) == 0 ? 0 : 1);  // until the test lets go
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = 0;
    held_ = read(ready[0], &c, 1) == 1 && c == '1';
    close(ready[0]);
}

void LockedElsewhere::letGo() {
    if (release_ < 0) return;
    close(release_);
    release_ = -1;
    waitpid(pid_, nullptr, 0);
}

}  // namespace vxtest
