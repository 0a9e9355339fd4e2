// File identities from the host's stat.
#include "platform/fileid.h"

#include <sys/stat.h>

#include <string>

#include "platform/dosfs.h"

// Resolves a DOS name and fills the identity from the host's stat, which follows symbolic links;
// on failure identity is left untouched.
bool nameIdentity(const char* dosName, FileIdentity& identity) {
    std::string host;
    struct stat st;
    if (!dosResolve(dosName, host) || ::stat(host.c_str(), &st) != 0) return false;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    // Whole nanoseconds, so changes within one second can still differ.
    identity.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}
