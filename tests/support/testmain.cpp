// Test entry: the standard descriptors are guarded as in the programs.
#include <gtest/gtest.h>

#include "platform/console.h"

int main(int argc, char** argv) {
    guardStandardHandles();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
