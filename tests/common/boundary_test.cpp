// Only platform/ may include POSIX or terminal headers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Scans the code folders outside platform/ for includes of POSIX headers and fails with a list of
// those it finds. posixIncludes reads the files line by line and asks isPosixHeader about each
// included name, which matches sys/ as a prefix and the other headers by exact name. One test runs
// the scan on a small made-up tree, to show that it does find something, and the other runs it on
// the real sources.
bool isPosixHeader(const std::string& name) {
    static const char* const headers[] = {
        "unistd.h", "termios.h", "dirent.h", "fcntl.h", "poll.h", "pwd.h", "grp.h",
        "pty.h", "fnmatch.h", "glob.h", "libgen.h", "utime.h", "spawn.h", "dlfcn.h",
    };
    if (name.rfind("sys/", 0) == 0) return true;
    for (const char* h : headers)
        if (name == h) return true;
    return false;
}

// "file: header" for every POSIX include in the code folders under root.
std::vector<std::string> posixIncludes(const fs::path& root) {
    // The anchor at the line start keeps a header named in a // comment from matching; blanks may
    // stand on either side of the #. Group 1 is the bare name.
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> found;
    for (const char* dir : {"common", "engine", "builder", "viewer", "tui", "lsp"}) {
        fs::path top = root / dir;
        // The iterator would throw on a folder that does not exist, and the made-up tree has only
        // some of them.
        if (!fs::is_directory(top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".cc"))
                continue;
            std::ifstream in(entry.path());
            std::smatch m;
            for (std::string line; std::getline(in, line);)
                if (std::regex_search(line, m, include) && isPosixHeader(m[1]))
                    found.push_back(fs::relative(entry.path(), root).string() + ": " + m[1].str());
        }
    }
    return found;
}

}  // namespace

TEST(Boundary, TheScanFindsAPosixIncludeOutsidePlatform) {
    vxtest::TempDir dir;
    const fs::path& root = dir.path();
    vxtest::writeFileWithDirs(root / "platform/files/dosfs.cpp", "#include <unistd.h>\n");
    vxtest::writeFileWithDirs(root / "common/paths.cpp", "// needs no unistd.h\n#include <cstdio>\n");
    vxtest::writeFileWithDirs(root / "engine/deep/x.h", "  #  include <sys/stat.h>\n");
    vxtest::writeFileWithDirs(root / "viewer/y.cpp", "#include \"termios.h\"\n#include <string>\n");
    auto found = posixIncludes(root);
    // Directory iteration has no defined order, so the result is sorted before comparing.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"engine/deep/x.h: sys/stat.h", "viewer/y.cpp: termios.h"}));
}

TEST(Boundary, NoPosixHeaderOutsidePlatform) {
    auto found = posixIncludes(VX_SOURCE_DIR);
    std::string list;
    for (const auto& f : found) list += "\n  " + f;
    EXPECT_TRUE(found.empty()) << "POSIX headers outside platform/:" << list;
}
