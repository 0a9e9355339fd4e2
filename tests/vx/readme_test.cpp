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
    ASSERT_NE(block.find("vx add *.c"), std::string::npos) << block;
    VxProject p;
    p.write("ring.c", vxtest::ringSource);
    std::filesystem::create_directories(p.work() / "sub");
    VxRan r = p.shell("set -e\n" + block);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ring_init (" + (p.work() / "ring.c").string() +
                         ":1)\n/* \n   void ring_init(struct ring *r);\n\n"
                         "   Sets a ring up; see @ring_put@ and @the free@$ring_free$.\n   \n");
}

}  // namespace
