// Another process holding a file's lock, for tests of what waits for a lock and what not.
#pragma once
#include <string>

namespace vxtest {

// Another process holding the exclusive lock of a file, as a vxbuild -u stopped with Ctrl-Z
// holds its library's, until letGo or the end of the object.
class LockedElsewhere {
public:
    explicit LockedElsewhere(const std::string& path);
    ~LockedElsewhere() { letGo(); }
    LockedElsewhere(const LockedElsewhere&) = delete;
    LockedElsewhere& operator=(const LockedElsewhere&) = delete;
    bool held() const { return held_; }
    void letGo();

private:
    int pid_ = -1;
    int release_ = -1;  // closed to let go
    bool held_ = false;
};

}  // namespace vxtest
