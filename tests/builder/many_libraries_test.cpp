// vxbuild over more libraries than the file manager holds handles: a lookup writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "builder/vxbuild_support.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;
using vxtest::shellQuote;

struct FileState {
    std::string bytes;
    fs::file_time_type time;
    bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> librariesOf(const TempDir& dir) {
    std::map<std::string, FileState> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() == ".qz") out[e.path().filename()] = {dir.read(e.path().filename()), e.last_write_time()};
    return out;
}

// The host files the run opened, as strace saw them; with whole set, the whole line of each
// open (its flags too).
std::vector<std::string> filesOpenedBy(const TempDir& dir, const std::vector<std::string>& args, std::string& out,
                                       bool whole = false) {
    const std::string log = dir.file("strace.log");
    // LeakSanitizer cannot work under a tracer: a sanitizer build leaves the leak check out.
    std::string cmd = "cd " + shellQuote(dir.path().string()) +
                      " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -e trace=open,openat -o " +
                      shellQuote(log) + " " + shellQuote(VXBUILD_PATH);
    for (const auto& a : args) cmd += " " + shellQuote(a);
    cmd += " </dev/null >" + shellQuote(dir.file("out"));
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    out = dir.read("out");
    std::vector<std::string> opened;
    std::istringstream lines(dir.read("strace.log"));
    static const std::regex call(R"re(open(at)?\([^"]*"([^"]+)".*= [0-9]+)re");
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, m, call)) opened.push_back(whole ? line : std::string(m[2]));
    fs::remove(log);
    return opened;
}

// count libraries l1.qz ... of a source each, s1.c declaring kw1 ..., all listed in all.lst.
void makeLibraries(const TempDir& dir, int count) {
    std::string list;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        dir.write("s" + n + ".c", "/* <!-- ~kw" + n + "~\r\n text " + n + "\r\n <!-- #kw" + n + "# */\r\n");
        ASSERT_EQ(runVxbuild(dir.path(), {"-a", "l" + n + ".qz", "-u", "-ss" + n + ".c"}).status, 0);
        list += "l" + n + ".qz\n";
    }
    dir.write("all.lst", list);
}

class ManyLibraries : public ::testing::TestWithParam<int> {};

TEST_P(ManyLibraries, ALookupOpensOnlyTheSourceItShowsAndWritesNoLibrary) {
    TempDir dir;
    const int count = GetParam();
    makeLibraries(dir, count);
    const auto before = librariesOf(dir);
    // The last library's word: every library is read before it is found.
    const std::string last = std::to_string(count);
    std::string out;
    const std::vector<std::string> opened = filesOpenedBy(dir, {"-!all.lst", "-kkw" + last}, out);
    EXPECT_NE(out.find(" text " + last + "\r\n"), std::string::npos) << readable(out);
    std::vector<std::string> sources;
    for (const std::string& name : opened)
        if (fs::path(name).extension() == ".c") sources.push_back(fs::path(name).filename());
    EXPECT_EQ(sources, std::vector<std::string>{"s" + last + ".c"});
    EXPECT_TRUE(librariesOf(dir) == before) << "a library was written";
}

// The file manager holds ten handles: past them a library is opened again only when its
// handle had to go to make room, never once more for each look at it.
TEST_P(ManyLibraries, ALookupOpensEachLibraryAgainOnlyPastTheHandleLimit) {
    TempDir dir;
    const int count = GetParam();
    makeLibraries(dir, count);
    std::string out;
    std::map<std::string, int> opens;  // of each library's data; its lock keeps a descriptor of its own
    for (const std::string& line : filesOpenedBy(dir, {"-!all.lst", "-kkw" + std::to_string(count)}, out, true))
        if (line.find(".qz\"") != std::string::npos && line.find("O_RDWR") != std::string::npos)
            ++opens[fs::path(line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1)).filename()];
    EXPECT_EQ(static_cast<int>(opens.size()), count);
    int total = 0;
    for (const auto& [name, times] : opens) {
        EXPECT_LE(times, 2) << name;
        total += times;
    }
    // Those past the ten handles, and the one whose entry is shown, which is read last.
    EXPECT_LE(total, count + (count - 10) + 1) << readable(out);
}

INSTANTIATE_TEST_SUITE_P(PastTheHandleLimit, ManyLibraries, ::testing::Values(11, 18, 35));

}  // namespace
