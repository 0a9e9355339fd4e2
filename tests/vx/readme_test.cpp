// The README's first lines of use, taken from the README itself and run as a shell runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/readme.h"
#include "vx/vx_support.h"

namespace {

using vxtest::VxProject;
using vxtest::VxRan;

TEST(Readme, TheFirstLinesOfUseRunAsWritten) {
    const std::string block = vxtest::readmeBlocks("sh", "vx init ");
    // Stops here if the block lacks this command, since the checks below would then be about some
    // other text.
    ASSERT_NE(block.find("vx add *.c"), std::string::npos) << block;
    VxProject p;
    // Only sources and an empty sub are laid out, because the block runs vx init itself.
    p.write("ring.c", vxtest::ringSource);
    std::filesystem::create_directories(p.work() / "sub");
    // Without set -e the status would be that of the last command alone, and an earlier failure
    // could pass.
    VxRan r = p.shell("set -e\n" + block);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ring_init (" + (p.work() / "ring.c").string() +
                         ":1)\n/* \n   void ring_init(struct ring *r);\n\n"
                         "   Sets a ring up; see @ring_put@ and @the free@$ring_free$.\n   \n");
}

TEST(Readme, TheFullTextSearchRunsAsWritten) {
    const std::string block = vxtest::readmeBlocks("sh", "vx grep ");
    ASSERT_NE(block.find("vx grep -l"), std::string::npos) << block;
    VxProject p;
    p.makeProject();
    VxRan r = p.shell(block);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::string init = "    void ring_init(struct ring *r);\n", up = "    Sets a ring up; see @ring_put@ and @the free@$ring_free$.\n";
    EXPECT_EQ(r.out, "ring_free  ring.c:2:" + init + "ring_free  ring.c:4:" + up + "ring_init  ring.c:2:" + init +
                         "ring_init  ring.c:4:" + up + "ring_put  ring.c:8:    int ring_put(struct ring *r, int c);\n" +
                         "ring_free\nring_put\nring_init\n");
}

}  // namespace
