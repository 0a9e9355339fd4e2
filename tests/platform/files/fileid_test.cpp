// File identities: another file, or another state of the same one, is told apart.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/dosfs.h"
#include "platform/host/filelock.h"
#include "support/tempdir.h"

namespace {

TEST(FileIdentity, TellsFilesAndTheirStatesApart) {
    vxtest::TempDir dir;
    const std::string name = dosFormOf(dir.write("lib.qz", "0123456789"));
    FileIdentity first, again, rewritten, replaced;
    ASSERT_TRUE(nameIdentity(name.c_str(), first));
    ASSERT_TRUE(nameIdentity(name.c_str(), again));
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.size, 10);

    // The same size, written again at once: only the time in nanoseconds tells it.
    dir.write("lib.qz", "9876543210");
    std::filesystem::last_write_time(dir.file("lib.qz"),
                                     std::filesystem::last_write_time(dir.file("lib.qz")) + std::chrono::nanoseconds(1));
    ASSERT_TRUE(nameIdentity(name.c_str(), rewritten));
    EXPECT_TRUE(rewritten.sameFile(first));
    EXPECT_NE(rewritten, first);

    // Replaced by a rename, as a program that writes a new copy does.
    dir.write("new.qz", "9876543210");
    std::filesystem::rename(dir.file("new.qz"), dir.file("lib.qz"));
    ASSERT_TRUE(nameIdentity(name.c_str(), replaced));
    EXPECT_FALSE(replaced.sameFile(first));

    FileIdentity untouched = first;
    EXPECT_FALSE(nameIdentity(dosFormOf(dir.file("missing.qz")).c_str(), untouched));
    EXPECT_EQ(untouched, first);
}

}  // namespace
