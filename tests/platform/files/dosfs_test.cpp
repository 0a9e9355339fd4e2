// DOS names over a real temporary tree: resolution, find-first, directories, PATH search.
#include "platform/files/dosfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files/doshandle.h"
#include "support/tempdir_fixture.h"

namespace fs = std::filesystem;

namespace {

class DosFsTest : public vxtest::InTempDir {
protected:
    void TearDown() override {
        InTempDir::TearDown();
        std::error_code ec;
        fs::permissions(root, fs::perms::all, ec);  // so that the removal can go in
    }
    void touch(const std::string& rel, const std::string& content = "") {
        vxtest::writeFileWithDirs(fs::path(root) / rel, content);
    }
    // The DOS form of a path below the temporary root.
    std::string dos(const std::string& rel = "") {
        return dosFormOf(rel.empty() ? root : root + "/" + rel);
    }
    vxtest::SavedVariable savedPath{"PATH"};
};

TEST(DosForm, UpperCaseBackslashesAndRoot) {
    EXPECT_EQ(dosFormOf("/"), "C:\\");
    EXPECT_EQ(dosFormOf("/home/ann/src/io.asm"), "C:\\HOME\\ANN\\SRC\\IO.ASM");
    EXPECT_EQ(dosFormOf("/a//b/"), "C:\\A\\B");
    // CP866 letters fold too: а (0xA0) -> А (0x80), р (0xE0) -> Р (0x90), ё -> Ё.
    EXPECT_EQ(dosFormOf("/\xA0\xE0\xF1"), "C:\\\x80\x90\xF0");
}

TEST_F(DosFsTest, ResolvesExactSpellingFirstThenCaseFolded) {
    touch("mysrc.asm", "lower");
    touch("MySrc.asm", "mixed");
    touch("Only.Txt");
    touch("lib");
    touch("dot.");
    touch("sub/Deep/x.txt");
    struct Case {
        const char* name;
        const char* host;  // below root; nullptr: not resolved
    } cases[] = {
        {"mysrc.asm", "mysrc.asm"},
        {"MySrc.asm", "MySrc.asm"},
        {"MYSRC.ASM", "MySrc.asm"},  // first of the folded matches in byte order
        {"ONLY.TXT", "Only.Txt"},
        {"SUB\\DEEP\\X.TXT", "sub/Deep/x.txt"},
        {"sub/deep/X.TXT", "sub/Deep/x.txt"},
        {".\\SUB\\..\\SUB\\DEEP\\.\\X.TXT", "sub/Deep/x.txt"},
        {"SUB\\DEEP", "sub/Deep"},
        {"SUB\\DEEP\\", "sub/Deep"},
        {"C:SUB\\DEEP\\X.TXT", "sub/Deep/x.txt"},
        {"c:sub\\deep\\x.txt", "sub/Deep/x.txt"},
        {"LIB.", "lib"},  // a trailing dot ends the name, as on DOS
        {"DOT.", "dot."},  // unless the host name has it
        {"MISSING.", nullptr},
        {"MISSING.TXT", nullptr},
        {"SUB\\MISSING\\X.TXT", nullptr},
        {"ONLY.TXT\\X", nullptr},  // a file is no directory
        {"D:ONLY.TXT", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string host;
        bool ok = dosResolve(c.name, host);
        if (c.host == nullptr) {
            EXPECT_FALSE(ok) << c.name << " -> " << host;
        } else {
            EXPECT_TRUE(ok) << c.name;
            EXPECT_EQ(host, root + "/" + c.host) << c.name;
        }
    }
    std::string host;
    ASSERT_TRUE(dosResolve(dos("SUB\\DEEP\\X.TXT").c_str(), host));
    EXPECT_EQ(host, root + "/sub/Deep/x.txt");
    ASSERT_TRUE(dosResolve((root + "/SUB/DEEP/X.TXT").c_str(), host));
    EXPECT_EQ(host, root + "/sub/Deep/x.txt");
    ASSERT_TRUE(dosResolve("C:\\", host));
    EXPECT_EQ(host, "/");
    ASSERT_TRUE(dosResolve("\\..\\..", host));
    EXPECT_EQ(host, "/");
}

// The calls of the tool dosname resolving names, as strace saw them: the stats that name a
// path, and every directory read.
std::vector<std::string> resolvingCalls(const std::string& root, const std::vector<std::string>& names,
                                        std::string& printed) {
    const std::string log = root + "/strace.log", out = root + "/out";
    // The leak checker of a sanitizer build cannot run under a tracer.
    std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -e trace=stat,lstat,newfstatat,statx,getdents,getdents64 -o '" + log + "' '" +
                      std::string(VX_TEST_TOOLS_DIR) + "/dosname'";
    for (const std::string& n : names) cmd += " '" + n + "'";
    cmd += " >'" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream printedIn(out);
    printed.assign(std::istreambuf_iterator<char>(printedIn), std::istreambuf_iterator<char>());
    std::vector<std::string> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("getdents", 0) == 0 || line.find("\"/") != std::string::npos)
            calls.push_back(line.substr(0, line.find(", {")));
    fs::remove(log);
    fs::remove(out);
    return calls;
}

TEST_F(DosFsTest, ANameThatExistsAsSpelledTakesOneStatAndNoListing) {
    touch("Lib/deep/ring.h");
    touch("Lib/deep/RING.H");  // its case twin: the spelling given decides
    for (const std::string leaf : {"ring.h", "RING.H"}) {
        const std::string host = root + "/Lib/deep/" + leaf;
        std::string printed;
        const std::vector<std::string> calls = resolvingCalls(root, {"C:" + host}, printed);
        EXPECT_EQ(printed, host + "\n");
        ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
        EXPECT_NE(calls[0].find("\"" + host + "\""), std::string::npos) << calls[0];
    }
    // A spelling that does not exist as it is still finds its file, by reading directories.
    std::string printed;
    const std::vector<std::string> calls = resolvingCalls(root, {"C:" + root + "/LIB/DEEP/RING.H"}, printed);
    EXPECT_EQ(printed, root + "/Lib/deep/RING.H\n");
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("getdents", 0) == 0; }));
}

TEST_F(DosFsTest, CreatedNamesGetLowerCaseWhenAllCapitals) {
    touch("Keep.QZ");
    fs::create_directory(root + "/Dir");
    struct Case {
        const char* name;
        const char* host;
    } cases[] = {
        {"NEW.QZ", "new.qz"},
        {"New.QZ", "New.QZ"},
        {"DIR\\NEW_1.ASM", "Dir/new_1.asm"},
        {"KEEP.QZ", "Keep.QZ"},  // an existing file keeps its spelling
        {"DIR\\\x80\x81.TXT", "Dir/\x80\x81.txt"},
    };
    for (const Case& c : cases) {
        std::string host;
        EXPECT_TRUE(dosResolve(c.name, host, true)) << c.name;
        EXPECT_EQ(host, root + "/" + c.host) << c.name;
    }
    std::string host;
    EXPECT_FALSE(dosResolve("NODIR\\NEW.QZ", host, true));
    ASSERT_TRUE(dosMakeDirectory("NEWDIR"));
    EXPECT_TRUE(fs::is_directory(root + "/newdir"));
    EXPECT_FALSE(dosMakeDirectory("NEWDIR"));
    EXPECT_TRUE(dosRemoveDirectory("NewDir"));
    EXPECT_FALSE(fs::exists(root + "/newdir"));
}

const std::string A60(60, 'a');
const std::string Y200X = std::string(200, 'y') + "x";
const std::string A60DotA60 = A60 + "." + A60;

TEST(DosWildcard, DosRules) {
    struct Case {
        const char* pattern;
        std::string name;
        bool match;
    } cases[] = {
        {"*.VXP", "A.VXP", true},   {"*.VXP", "a.vxp", true},     {"*.VXP", "A.VXPX", false},
        {"*.VXP", "VXP", false},    {"*.*", "NOEXT", true},       {"*.*", "A.B", true},
        {"*", "A.B", true},         {"A?.QZ", "AB.QZ", true},     {"A?.QZ", "A.QZ", true},
        {"A?.QZ", "ABC.QZ", false}, {"LONGNAME*.ASM", "LONGNAMEPART.ASM", true},
        {"X", "X", true},           {"X", "X.Y", false},          {"*.", "NOEXT", true},
        {"*.", "A.B", false},       {"LIB.TAR.*", "lib.tar.gz", true},
        // Many stars must not cost exponential time.
        {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", A60, false},
        {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", A60, true},
        {"*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*c", A60, false},
        {"**************************************************X", Y200X, true},
        {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a.*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", A60DotA60, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dosWildcardMatch(c.pattern, c.name.c_str()), c.match) << c.pattern << " ~ " << c.name;
}

// The rules read literally, recursively: '*' tries every split, '?' takes one character
// when there is one.
bool literalPart(std::string_view p, std::string_view s) {
    if (p.empty()) return s.empty();
    if (p[0] == '*') {
        for (std::size_t k = 0; k <= s.size(); ++k)
            if (literalPart(p.substr(1), s.substr(k))) return true;
        return false;
    }
    if (p[0] == '?') return literalPart(p.substr(1), s.substr(s.empty() ? 0 : 1));
    return !s.empty() && dosUpper(static_cast<unsigned char>(p[0])) == dosUpper(static_cast<unsigned char>(s[0])) &&
           literalPart(p.substr(1), s.substr(1));
}

bool literalMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*") return true;
    auto split = [](std::string_view t) {
        const std::size_t dot = t.rfind('.');
        return dot == std::string_view::npos ? std::pair{t, std::string_view{}}
                                             : std::pair{t.substr(0, dot), t.substr(dot + 1)};
    };
    const auto [pn, pe] = split(pattern);
    const auto [nn, ne] = split(name);
    return literalPart(pn, nn) && literalPart(pe, ne);
}

TEST(DosWildcard, SameAnswersAsTheLiteralRulesOnSmallCases) {
    std::mt19937 random(866);
    auto draw = [&](const char* alphabet, int most) {
        std::string t(random() % (most + 1), ' ');
        for (char& c : t) c = alphabet[random() % std::strlen(alphabet)];
        return t;
    };
    for (int i = 0; i < 40000; ++i) {
        const std::string pattern = draw("aAb?*.", 7), name = draw("aAbB.", 7);
        ASSERT_EQ(dosWildcardMatch(pattern.c_str(), name.c_str()), literalMatch(pattern, name))
            << pattern << " ~ " << name;
    }
}

TEST_F(DosFsTest, FindFirstAttributesAndPatterns) {
    touch("b.vxp", "12345");
    touch("A.VXP");
    touch(".hidden.vxp");
    touch("c.txt");
    fs::create_directory(root + "/d.vxp");
    touch("ro.vxp");
    fs::permissions(root + "/ro.vxp", fs::perms::owner_read | fs::perms::group_read);

    auto names = [](const char* pattern, std::uint8_t attrib) {
        std::string all;
        FindData f;
        for (bool ok = dosFindFirst(pattern, attrib, f); ok; ok = dosFindNext(f)) all += f.name + " ";
        return all;
    };
    EXPECT_EQ(names("*.VXP", AttrNormal), "A.VXP B.VXP RO.VXP ");
    EXPECT_EQ(names("*.VXP", AttrAll), ".HIDDEN.VXP A.VXP B.VXP D.VXP RO.VXP ");
    EXPECT_EQ(names("*.VXP", AttrDirectory), "A.VXP B.VXP D.VXP RO.VXP ");
    EXPECT_EQ(names(".\\*.TXT", AttrNormal), "C.TXT ");
    EXPECT_EQ(names("*.NONE", AttrAll), "");
    EXPECT_EQ(names("NODIR\\*.*", AttrAll), "");

    FindData f;
    ASSERT_TRUE(dosFindFirst("B.VXP", AttrNormal, f));
    EXPECT_EQ(f.name, "B.VXP");
    EXPECT_EQ(f.size, 5u);
    EXPECT_EQ(f.attrib, AttrNormal);
    ASSERT_TRUE(dosFindFirst("RO.VXP", AttrNormal, f));
    EXPECT_EQ(f.attrib, AttrReadOnly);
    ASSERT_TRUE(dosFindFirst("d.vxp", AttrDirectory, f));
    EXPECT_EQ(f.attrib, AttrDirectory);
    EXPECT_FALSE(dosFindFirst("D.VXP", AttrNormal, f));
    EXPECT_FALSE(dosFindFirst(".HIDDEN.VXP", AttrNormal, f));
    ASSERT_TRUE(dosFindFirst(".HIDDEN.VXP", AttrHidden, f));
    EXPECT_EQ(f.attrib, AttrHidden);
}

// Sets the directories' modification times far back and waits out a clock tick, so that
// their listings are old enough to be kept.
void settle(std::initializer_list<std::string> dirs) {
    utimbuf old{1'000'000'000, 1'000'000'000};
    for (const std::string& dir : dirs) ASSERT_EQ(utime(dir.c_str(), &old), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
}
void settle(const std::string& dir) { settle({dir}); }

TEST_F(DosFsTest, KeptListingsSeeEveryChangeAtOnce) {
    const std::string lib = root + "/lib";
    touch("lib/Alpha.txt");
    touch("lib/other.txt");
    auto spelled = [&](const char* name) {
        std::string host;
        return dosResolve(name, host) ? host.substr(lib.size() + 1) : std::string("-");
    };
    dosForgetListings();
    settle(lib);
    EXPECT_EQ(spelled("lib\\ALPHA.TXT"), "Alpha.txt");
    EXPECT_EQ(dosKeptListings(), 1u);
    EXPECT_EQ(spelled("lib\\BETA.TXT"), "-");

    // Changes by another hand: created, created first in byte order, removed, renamed.
    touch("lib/beta.txt");
    EXPECT_EQ(spelled("lib\\BETA.TXT"), "beta.txt");
    settle(lib);
    EXPECT_EQ(spelled("lib\\ALPHA.TXT"), "Alpha.txt");
    EXPECT_EQ(dosKeptListings(), 1u);
    touch("lib/ALPHA.txt");
    settle(lib);  // the modification time as it was: the change time tells
    EXPECT_EQ(spelled("lib\\ALPHA.TXT"), "ALPHA.txt");
    fs::remove(lib + "/ALPHA.txt");
    EXPECT_EQ(spelled("lib\\ALPHA.TXT"), "Alpha.txt");
    settle(lib);
    EXPECT_EQ(spelled("lib\\ALPHA.TXT"), "Alpha.txt");
    fs::rename(lib + "/Alpha.txt", lib + "/Gamma.txt");
    EXPECT_EQ(spelled("lib\\ALPHA.TXT"), "-");
    EXPECT_EQ(spelled("lib\\GAMMA.TXT"), "Gamma.txt");

    // Find-first with a pattern reads the same listings.
    auto listed = [](const char* pattern) {
        std::string all;
        FindData f;
        for (bool ok = dosFindFirst(pattern, AttrNormal, f); ok; ok = dosFindNext(f)) all += f.name + " ";
        return all;
    };
    settle(lib);
    EXPECT_EQ(listed("lib\\*.TXT"), "GAMMA.TXT BETA.TXT OTHER.TXT ");  // host byte order
    touch("lib/delta.txt");
    EXPECT_EQ(listed("lib\\*.TXT"), "GAMMA.TXT BETA.TXT DELTA.TXT OTHER.TXT ");

    // The layer's own creations and deletions drop what it kept.
    settle(lib);
    EXPECT_EQ(spelled("lib\\DELTA.TXT"), "delta.txt");
    ASSERT_EQ(dosKeptListings(), 1u);
    const int h = dosOpen("lib\\EPSILON.TXT", OpenCreate | OpenReadWrite | OpenBinary, PermRead | PermWrite);
    ASSERT_GT(h, 0);
    dosClose(h);
    EXPECT_EQ(dosKeptListings(), 0u);
    EXPECT_EQ(spelled("lib\\EPSILON.TXT"), "epsilon.txt");
    settle(lib);
    EXPECT_EQ(spelled("lib\\Epsilon.Txt"), "epsilon.txt");
    ASSERT_EQ(dosDelete("lib\\EPSILON.TXT"), 0);
    EXPECT_EQ(dosKeptListings(), 0u);
    EXPECT_EQ(spelled("lib\\EPSILON.TXT"), "-");

    // A directory made anew under the same name, with the same modification time.
    settle(lib);
    EXPECT_EQ(spelled("lib\\OTHER.TXT"), "other.txt");
    fs::remove_all(lib);
    touch("lib/Other.TXT");
    settle(lib);
    EXPECT_EQ(spelled("lib\\OTHER.TXT"), "Other.TXT");
    EXPECT_EQ(spelled("lib\\GAMMA.TXT"), "-");
}

// What a name resolves to, or "-", and what find-first reports of it.
std::string answers(const std::string& name) {
    std::string host;
    FindData f;
    std::string out = dosResolve(name.c_str(), host) ? host : "-";
    if (dosFindFirst(name.c_str(), AttrAll, f)) out += " " + f.name + " " + std::to_string(f.attrib) + " " + std::to_string(f.size);
    return out;
}

TEST_F(DosFsTest, KeptListingsGiveTheHostsOwnAnswers) {
    touch("mysrc.asm", "lower");
    touch("MySrc.asm", "mixed");
    touch("Only.Txt", "o");
    touch("dot.");
    touch("sub/Deep/x.txt", "xx");
    const std::vector<std::string> names = {
        "mysrc.asm", "MySrc.asm", "MYSRC.ASM", "ONLY.TXT", "Only.Txt", "DOT.", "ONLY.TXT.", "MISSING.TXT",
        "SUB\\DEEP\\X.TXT", "sub\\Deep\\x.txt", "SUB\\...", "SUB\\..\\ONLY.TXT", "SUB\\DEEP\\..\\..\\MYSRC.ASM",
    };
    const std::initializer_list<std::string> dirs = {root, root + "/sub", root + "/sub/Deep"};
    // Every directory changed just now: what is read is not kept, the host answers.
    std::vector<std::string> host;
    for (const auto& n : names) {
        dosForgetListings();
        for (const std::string& dir : dirs) ASSERT_EQ(utime(dir.c_str(), nullptr), 0);
        host.push_back(answers(n));
    }
    settle(dirs);
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(answers(names[i]), host[i]) << names[i];
    EXPECT_GE(dosKeptListings(), 2u);
}

TEST_F(DosFsTest, ThreadsResolveAtTheSameTime) {
    for (int i = 0; i < 40; ++i) touch("d" + std::to_string(i % 4) + "/File" + std::to_string(i) + ".Asm");
    settle({root, root + "/d0", root + "/d1", root + "/d2", root + "/d3"});
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                const int i = (k * 7 + t) % 40;
                const std::string rel = "d" + std::to_string(i % 4) + "/File" + std::to_string(i) + ".Asm";
                std::string host;
                if (!dosResolve(dos(rel).c_str(), host) || host != root + "/" + rel) ++wrong;
            }
        });
    // Meanwhile the layer's own creations drop the listings the threads read.
    for (int k = 0; k < 20; ++k) {
        const int h = dosOpen(("D0\\NEW" + std::to_string(k) + ".TXT").c_str(), OpenCreate | OpenReadWrite | OpenBinary,
                              PermRead | PermWrite);
        if (h > 0) dosClose(h);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(fs::exists(root + "/d0/new19.txt"));
}

// What the tool dosname prints for its arguments (no tracing).
std::string dosnameSays(const std::vector<std::string>& args) {
    std::string cmd = "'" + std::string(VX_TEST_TOOLS_DIR) + "/dosname'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    if (p) pclose(p);
    return out;
}

// The recall of a name, made by a run of its own once the directories are settled.
std::string recallOf(const std::string& name) {
    std::string hex = dosnameSays({"--recall", name});
    if (!hex.empty()) hex.pop_back();
    return hex;
}

// The tree t/Lib/deep/ring.h below root, settled, and the recall of its DOS spelling name
// from the root, made by a run of its own.
std::string settledRecall(const std::string& root, std::string& name) {
    vxtest::writeFileWithDirs(root + "/t/Lib/deep/ring.h", "");
    const std::string t = root + "/t";
    settle({t, t + "/Lib", t + "/Lib/deep"});
    name = "C:" + t + "/LIB/DEEP/RING.H";
    return recallOf(name);
}

// A name recalled from a run before: a stat of each directory whose listing chose a spelling
// and one of the path, no directory read. (The tree lies one below the root, which the
// tracing writes into.)
TEST_F(DosFsTest, ARecalledNameTakesAStatOfEachDirectoryThatChoseASpellingAndNoListing) {
    std::string name;
    const std::string recall = settledRecall(root, name), t = root + "/t";
    ASSERT_NE(recall, "-");
    std::string printed;
    const std::vector<std::string> calls = resolvingCalls(root, {"--with", recall, name}, printed);
    EXPECT_EQ(printed, t + "/Lib/deep/ring.h\n");
    const std::vector<std::string> paths{t, t + "/Lib", t + "/Lib/deep", t + "/Lib/deep/ring.h"};
    ASSERT_EQ(calls.size(), paths.size()) << ::testing::PrintToString(calls);
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_NE(calls[i].find("\"" + paths[i] + "\""), std::string::npos) << calls[i];
    // A name that exists as spelled needs no recall; one not from the root gets none.
    EXPECT_EQ(recallOf("C:" + t + "/Lib/deep/ring.h"), "-");
    EXPECT_EQ(dosnameSays({"--recall", "nowhere"}), "-\n");
}

// Each change made after the recall, which the recall alone would answer otherwise than the
// directories now do.
struct RecallChange {
    const char* name;
    void (*make)(const std::string& t);
};

void writeEmpty(const std::string& path) { vxtest::writeFileWithDirs(path, ""); }

class StaleRecall : public DosFsTest, public ::testing::WithParamInterface<RecallChange> {};

TEST_P(StaleRecall, IsNeverBelieved) {
    std::string name;
    const std::string recall = settledRecall(root, name), t = root + "/t";
    ASSERT_NE(recall, "-");
    ASSERT_EQ(dosnameSays({"--with", recall, name}), t + "/Lib/deep/ring.h\n");
    GetParam().make(t);
    const std::string now = dosnameSays({name});
    EXPECT_NE(now, t + "/Lib/deep/ring.h\n") << "the change changes nothing";
    EXPECT_EQ(dosnameSays({"--with", recall, name}), now);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfChange, StaleRecall,
    ::testing::Values(
        RecallChange{"TheExactSpellingMade", [](const std::string& t) { writeEmpty(t + "/Lib/deep/RING.H"); }},
        RecallChange{"ATwinFirstInByteOrder", [](const std::string& t) { writeEmpty(t + "/Lib/deep/Ring.h"); }},
        RecallChange{"ATwinOfADirectoryOnTheWay", [](const std::string& t) { writeEmpty(t + "/LIb/deep/ring.h"); }},
        RecallChange{"ATwinWithTheModificationTimePutBack",
                     [](const std::string& t) {
                         writeEmpty(t + "/Lib/deep/Ring.h");
                         utimbuf old{1'000'000'000, 1'000'000'000};
                         utime((t + "/Lib/deep").c_str(), &old);
                     }},
        RecallChange{"ADirectoryMadeAnew",
                     [](const std::string& t) {
                         fs::rename(t + "/Lib", t + "/old");
                         writeEmpty(t + "/Lib/deep/Ring.h");
                         writeEmpty(t + "/Lib/deep/ring.h");
                     }},
        RecallChange{"Renamed", [](const std::string& t) { fs::rename(t + "/Lib/deep/ring.h", t + "/Lib/deep/rinG.h"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DosFsTest, PackedTimeAndDate) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;  // March
    t.tm_mday = 15;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 31;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    std::uint16_t time = 0, date = 0;
    dosPackTime(when, time, date);
    EXPECT_EQ(time, 13 << 11 | 45 << 5 | 15);
    EXPECT_EQ(date, (2024 - 1980) << 9 | 3 << 5 | 15);

    touch("old.txt");
    utimbuf times{when, when};
    ASSERT_EQ(utime((root + "/old.txt").c_str(), &times), 0);
    FindData f;
    ASSERT_TRUE(dosFindFirst("OLD.TXT", AttrNormal, f));
    EXPECT_EQ(f.time, time);
    EXPECT_EQ(f.date, date);

    t.tm_year = 1975 - 1900;
    dosPackTime(std::mktime(&t), time, date);
    EXPECT_EQ(date, 1 << 5 | 1);  // 1980-01-01
}

TEST_F(DosFsTest, DriveAndDirectory) {
    fs::create_directories(root + "/Sub/Inner");
    EXPECT_EQ(dosGetDrive(), DriveC);
    EXPECT_TRUE(dosSetDrive(DriveC));
    EXPECT_FALSE(dosSetDrive(3));
    EXPECT_FALSE(dosSetDrive(0));
    EXPECT_EQ(dosCurrentDirectory(), dos());

    EXPECT_TRUE(dosChangeDirectory("SUB\\INNER"));
    EXPECT_EQ(dosCurrentDirectory(), dos("SUB\\INNER"));
    EXPECT_EQ(fs::current_path(), fs::path(root + "/Sub/Inner"));
    EXPECT_TRUE(dosChangeDirectory(".."));
    EXPECT_EQ(dosCurrentDirectory(), dos("SUB"));
    EXPECT_FALSE(dosChangeDirectory("D:\\"));
    EXPECT_FALSE(dosChangeDirectory("MISSING"));
    EXPECT_EQ(dosCurrentDirectory(), dos("SUB"));
    EXPECT_TRUE(dosChangeDirectory("C:\\"));
    EXPECT_EQ(dosCurrentDirectory(), "C:\\");

    // The saved form goes back exactly even where two spellings fold alike.
    fs::create_directory(root + "/SUB");
    fs::current_path(root + "/Sub");
    const std::string mark = dosSaveDirectory();
    fs::current_path("/");
    ASSERT_TRUE(dosRestoreDirectory(mark));
    EXPECT_EQ(fs::current_path(), fs::path(root + "/Sub"));
}

TEST_F(DosFsTest, PathSearch) {
    touch("bin1/tool.qz");
    touch("bin2/Tool.QZ");
    touch("bin2/other.qz");
    fs::create_directory(root + "/bin2/libdir");
    touch("here.qz");
    std::string full;
    setenv("PATH", ("/nonexistent::" + root + "/bin1:" + root + "/bin2").c_str(), 1);
    ASSERT_TRUE(dosSearchPath("TOOL.QZ", full));
    EXPECT_EQ(full, dos("BIN1\\TOOL.QZ"));
    ASSERT_TRUE(dosSearchPath("OTHER.QZ", full));
    EXPECT_EQ(full, dos("BIN2\\OTHER.QZ"));
    ASSERT_TRUE(dosSearchPath("LIBDIR", full));  // directories count
    EXPECT_EQ(full, dos("BIN2\\LIBDIR"));
    ASSERT_TRUE(dosSearchPath("HERE.QZ", full));  // the current directory first
    EXPECT_EQ(full, dos("HERE.QZ"));
    EXPECT_FALSE(dosSearchPath("NONE.QZ", full));
    EXPECT_FALSE(dosSearchPath("\\OTHER.QZ", full));

    // ';' separates when present, and entries may be DOS names.
    setenv("PATH", (";" + dos("BIN2") + ";;").c_str(), 1);
    ASSERT_TRUE(dosSearchPath("tool.qz", full));
    EXPECT_EQ(full, dos("BIN2\\TOOL.QZ"));
    unsetenv("PATH");
    EXPECT_FALSE(dosSearchPath("OTHER.QZ", full));
}

// Host paths as the host spells them: no DOS folding, no current-directory resolution.
TEST_F(DosFsTest, HostPathExistsTakesTheHostSpellingOnly) {
    touch("lib.qz");
    touch("sub/src.asm");
    fs::create_symlink(root + "/gone", root + "/dangling");
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {root + "/lib.qz", true},
        {root + "/sub", true},
        {root + "/sub/", true},
        {root + "/sub/src.asm", true},
        {root + "/LIB.QZ", false},     // a DOS-folded match is not the host's name
        {root + "/none.qz", false},
        {root + "/dangling", false},   // a link to nothing names nothing
        {"lib.qz", true},              // relative to the current directory, as the host has it
        {"/", true},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hostPathExists(c.path.c_str()), c.exists) << c.path;
}

}  // namespace
