// Test entry: the standard descriptors are guarded as in the programs, and the programs the
// tests run speak the system's own language whatever the developer's locale; a test that wants
// another language sets it for its child.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/terminal/console.h"

int main(int argc, char** argv) {
    guardStandardHandles();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
    ::setenv("LANG", "C.UTF-8", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
