// Options against names on a real temporary tree, the whole-word options, the version line.
#include "common/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/shell.h"
#include "support/tempdir_fixture.h"
#include "support/version.h"

namespace {

class CmdlineTest : public vxtest::InTempDir {};

TEST_F(CmdlineTest, ASlashArgumentNamingAnExistingPathIsAName) {
    put("lib.qz", "");
    put("h", "");  // a file named like an option letter, in the current directory
    struct Case {
        std::string arg;
        bool option;
    } cases[] = {
        {"-h", true},     {"/h", true},  // "/h" is not the relative "h"
        {"/?", true},     {"/kWord", true},  {"/s" + root + "/lib.qz", true},
        {"-", true},      {"/", true},       // the empty option, though the root exists
        {"//", false},
        {root + "/lib.qz", false},           {root, false},
        {root + "/", false},                 {root + "/none.qz", true},
        {"-" + root + "/lib.qz", true},      // "-" forms are options whatever exists
        {"lib.qz", false},                   {"LIB.QZ", false},
        {"--help", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isOptionArgument(c.arg.c_str()), c.option) << c.arg;
}

TEST(Cmdline, OnlyTheWholeWordsAreLongOptions) {
    struct Case {
        const char* arg;
        LongOption option;
    } cases[] = {
        {"--help", LongOption::help},      {"--version", LongOption::version},
        {"--HELP", LongOption::none},      {"--help=x", LongOption::none},
        {"-help", LongOption::none},       {"--versio", LongOption::none},
        {"/help", LongOption::none},       {"--", LongOption::none},
    };
    for (const Case& c : cases) EXPECT_EQ(longOption(c.arg), c.option) << c.arg;
}

TEST(Cmdline, VersionLineNamesProgramVersionAndTheBuildsId) {
    EXPECT_EQ(versionLine("vxview"), vxtest::expectedVersionLine("vxview"));
    EXPECT_EQ(std::string(VX_VERSION), "1.04");
    const std::string id = VX_VCS_ID;
    EXPECT_EQ(id.find_first_of(" \n()"), std::string::npos) << id;
    // In a git checkout the id is known.
    const std::string isCheckout = "git -C " + vxtest::shellQuote(VX_SOURCE_DIR) + " rev-parse >/dev/null 2>&1";
    if (std::system(isCheckout.c_str()) == 0) {
        EXPECT_FALSE(id.empty());
    }
}

}  // namespace
