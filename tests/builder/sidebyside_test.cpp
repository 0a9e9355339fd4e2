// vxbuild beside other processes: two writers, a writer killed at any write, failed output,
// a FIFO as a source, a library its user may only read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "builder/vxbuild_support.h"
#include "support/shell.h"

namespace fs = std::filesystem;
using vxtest::shellQuote;

namespace {

// A source declaring its two keywords <tag>A and <tag>B, each with a line of its own text.
std::string sourceText(const std::string& tag, const std::string& lead = "") {
    std::string text = lead;
    for (const char* k : {"A", "B"}) {
        const std::string keyword = tag + k;
        text += "; <!-- ~" + keyword + "~\r\n; about " + keyword + "\r\n; <!-- #" + keyword + "#\r\n";
    }
    return text;
}

struct Shell {
    std::string out, err;
    int status = -1;
};

// Runs a shell command in dir; standard output and error are kept apart.
Shell shell(const TempDir& dir, const std::string& command) {
    Shell r;
    const std::string run = "cd " + shellQuote(dir.path().string()) + " && (" + command +
                            ") >.sh.out 2>.sh.err; echo $? >.sh.rc";
    if (std::system(run.c_str()) != 0) return r;
    r.out = dir.read(".sh.out");
    r.err = dir.read(".sh.err");
    r.status = std::atoi(dir.read(".sh.rc").c_str());
    return r;
}

// The sources a library lists (its -o dump), in table order.
std::vector<std::string> listedSources(const TempDir& dir, const std::string& library) {
    RunResult r = runVxbuild(dir.path(), {"-o", library});
    EXPECT_EQ(r.status, 0) << readable(r.out);
    std::vector<std::string> names;
    const std::string prefix = dir.dos() + "\\S";
    for (std::size_t at = 0; (at = r.out.find(prefix, at)) != std::string::npos;) {
        std::size_t end = r.out.find('\r', at);
        names.push_back(r.out.substr(at, end - at));
        at = end;
    }
    return names;
}

// "S1" of C:\...\S1.ASM.
std::string tagOf(const TempDir& dir, const std::string& name) {
    const std::size_t from = dir.dos().size() + 1;
    return name.substr(from, name.rfind('.') - from);
}

// Each source once, and every keyword of each found with its own text.
void expectSoundLibrary(const TempDir& dir, const std::string& library, const std::string& context) {
    std::vector<std::string> names = listedSources(dir, library);
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size()) << context << readable(runVxbuild(dir.path(), {"-o", library}).out);
    for (const std::string& name : unique) {
        const std::string tag = tagOf(dir, name);
        for (const char* k : {"A", "B"}) {
            const std::string keyword = tag + k;
            RunResult r = runVxbuild(dir.path(), {"-k" + keyword, library});
            EXPECT_NE(r.out.find("; about " + keyword + "\r\n"), std::string::npos)
                << context << " " << keyword << "\n" << readable(r.out);
        }
    }
}

TEST(SideBySide, TwoWritersOfOneLibraryBothKeepAllTheirLinks) {
    TempDir dir;
    dir.write("s1.asm", sourceText("S1"));
    dir.write("s2.asm", sourceText("S2"));
    dir.write("s0.asm", sourceText("S0"));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "L.QZ", "-u", "-ss0.asm"}).status, 0);
    for (int round = 0; round < 25; ++round) {
        const std::string context = "round " + std::to_string(round);
        ASSERT_EQ(runVxbuild(dir.path(), {"-d", "-ss1.asm", "-ss2.asm", "L.QZ"}).status, 0);
        std::vector<std::string> errors(2);
        std::vector<std::thread> writers;
        for (int w = 0; w < 2; ++w)
            writers.emplace_back([&, w] {
                Shell r = shell(dir, shellQuote(VXBUILD_PATH) + " -u -ss" + std::to_string(w + 1) + ".asm L.QZ");
                if (r.status != 0) errors[w] = "status " + std::to_string(r.status);
            });
        for (auto& t : writers) t.join();
        EXPECT_EQ(errors, std::vector<std::string>(2)) << context;
        EXPECT_EQ(listedSources(dir, "L.QZ").size(), 3u) << context;
        expectSoundLibrary(dir, "L.QZ", context);
    }
}

TEST(SideBySide, TwoWritersNamingTwoLibrariesInOppositeOrderNeverWaitForEachOther) {
    TempDir dir;
    for (const char* t : {"0", "1", "2"}) dir.write(std::string("s") + t + ".asm", sourceText(std::string("S") + t));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "A.QZ", "-u", "-ss0.asm"}).status, 0);
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "B.QZ", "-u", "-ss0.asm"}).status, 0);
    const std::string order[2] = {" -u -ss1.asm A.QZ B.QZ", " -u -ss2.asm B.QZ A.QZ"};
    for (int round = 0; round < 15; ++round) {
        const std::string context = "round " + std::to_string(round);
        ASSERT_EQ(runVxbuild(dir.path(), {"-d", "-ss1.asm", "-ss2.asm", "A.QZ", "B.QZ"}).status, 0);
        std::vector<int> status(2, -1);
        std::vector<std::thread> writers;
        for (int w = 0; w < 2; ++w)
            writers.emplace_back([&, w] {
                // Bounded: two runs waiting for each other would be ended here.
                status[w] = shell(dir, "timeout 60 " + shellQuote(VXBUILD_PATH) + order[w]).status;
            });
        for (auto& t : writers) t.join();
        EXPECT_EQ(status, std::vector<int>(2, 0)) << context;
        for (const char* library : {"A.QZ", "B.QZ"}) {
            EXPECT_EQ(listedSources(dir, library).size(), 3u) << context << " " << library;
            expectSoundLibrary(dir, library, context);
        }
    }
}

TEST(SideBySide, ASecondWriterWaitsForTheLockAndSaysSo) {
    TempDir dir;
    dir.write("s1.asm", sourceText("S1"));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "L.QZ"}).status, 0);
    // Not inherited by the writer: a lock goes with every copy of its descriptor.
    const int fd = ::open((dir.path() / "l.qz").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::string command = "cd " + shellQuote(dir.path().string()) + " && " + shellQuote(VXBUILD_PATH) +
                                " -u -ss1.asm L.QZ >out.txt 2>err.txt; echo $? >rc.txt";
    std::thread writer([&] { std::system(command.c_str()); });
    const std::string notice = cp866Bytes("Ожидание: " + dir.dos("L.QZ") + " занят другой программой\r\n");
    bool noticed = false;
    for (int i = 0; i < 400 && !noticed; ++i) {
        noticed = dir.read("err.txt") == notice;
        if (!noticed) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(noticed) << readable(dir.read("err.txt"));
    EXPECT_FALSE(dir.exists("rc.txt"));  // still waiting
    ::close(fd);
    writer.join();
    EXPECT_EQ(dir.read("rc.txt"), "0\n");
    expectSoundLibrary(dir, "L.QZ", "after the wait");
    EXPECT_EQ(listedSources(dir, "L.QZ").size(), 1u);
}

// One operation killed before its n-th write, for every n it reaches.
struct CrashCase {
    const char* name;
    std::vector<std::string> args;
    std::set<std::string> before, after;  // tags of the sources the library may list
};

TEST(SideBySide, AKillAtAnyWriteLeavesASoundLibrary) {
    // L.QZ lists S1, S2, S3; M.QZ lists S4; S2 is edited before the refresh.
    const std::vector<CrashCase> cases = {
        {"-u", {"-u", "-ss4.asm", "L.QZ"}, {"1", "2", "3"}, {"1", "2", "3", "4"}},
        {"-d", {"-d", "-ss1.asm", "L.QZ"}, {"1", "2", "3"}, {"2", "3"}},
        {"-r", {"-r", "L.QZ"}, {"1", "2", "3"}, {"1", "2", "3"}},
        {"-p", {"-p", "-!libs.lst"}, {"1", "2", "3"}, {"1", "2", "3", "4"}},
        {"-a", {"-a", "N.QZ", "-u", "-ss4.asm"}, {}, {"4"}},
    };
    for (const CrashCase& c : cases) {
        bool completed = false;
        for (int n = 1; n < 200 && !completed; ++n) {
            TempDir dir;
            for (const char* t : {"1", "2", "3", "4"}) dir.write(std::string("s") + t + ".asm", sourceText(std::string("S") + t));
            ASSERT_EQ(runVxbuild(dir.path(), {"-a", "L.QZ", "-u", "-ss1.asm", "-ss2.asm", "-ss3.asm"}).status, 0);
            ASSERT_EQ(runVxbuild(dir.path(), {"-a", "M.QZ", "-u", "-ss4.asm"}).status, 0);
            dir.write("libs.lst", "L.QZ\r\nM.QZ\r\n");
            dir.write("s2.asm", sourceText("S2", "; moved down\r\n; and again\r\n"));
            const std::string library = c.args[0] == "-a" ? "N.QZ" : "L.QZ";
            const std::string context = std::string(c.name) + " killed at write " + std::to_string(n);
            RunResult killed = runVxbuild(dir.path(), c.args, {"VX_CRASH_AT_WRITE=" + std::to_string(n)});
            completed = killed.status != 137;
            if (completed) {
                EXPECT_EQ(killed.status, 0) << context << "\n" << readable(killed.out);
            }
            if (library == "N.QZ" && !dir.exists("n.qz")) {
                // Nothing made: the name is free for the next creation.
                EXPECT_EQ(runVxbuild(dir.path(), {"-a", "N.QZ"}).status, 0) << context;
                continue;
            }
            std::set<std::string> listed;
            for (const std::string& name : listedSources(dir, library))
                listed.insert(tagOf(dir, name));
            std::set<std::string> before, after;
            for (const auto& t : c.before) before.insert("S" + t);
            for (const auto& t : c.after) after.insert("S" + t);
            EXPECT_TRUE(listed == before || listed == after) << context;
            if (completed) {
                EXPECT_EQ(listed, after) << context;
            }
            expectSoundLibrary(dir, library, context);
        }
        EXPECT_TRUE(completed) << c.name;
    }
}

TEST(SideBySide, AFailedOutputEndsWithTheIoCodeAndTheLibraryIsStillSaved) {
    struct Case {
        const char* name;
        std::string command;  // vxbuild's arguments and redirections
        std::string before = "";  // what the shell does first
    };
    const std::vector<Case> cases = {
        {"standard output on a full device", "-u -ss1.asm L.QZ >/dev/full"},
        {"a -f file on a full device", "-u -ss1.asm -f/dev/full L.QZ"},
        // A pipe whose reader is gone before vxbuild starts, never racing it: the FIFO's
        // write end is opened while a reader holds it, and the reader then closes.
        {"a pipe closed early", "-u -ss1.asm L.QZ >&4", "mkfifo p; exec 3<>p 4>p 3<&-; "},
        // Room for the library, not for the description.
        {"a file size limit", "-u -ss1.asm -kS1A -fbig.txt L.QZ"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string source = sourceText("S1");
        source.insert(source.find("; about S1A"), std::string(3000, '.') + "\r\n");
        dir.write("s1.asm", source);
        ASSERT_EQ(runVxbuild(dir.path(), {"-a", "L.QZ"}).status, 0);
        const bool limited = std::string(c.name) == "a file size limit";
        Shell r = shell(dir, std::string(limited ? "ulimit -f 1; " : "") + "bash -c " +
                                 shellQuote(c.before + shellQuote(VXBUILD_PATH) + " " + c.command) + " 2>err.txt");
        EXPECT_EQ(r.status, 252) << c.name;  // -4, "Ввода/вывода"
        EXPECT_EQ(dir.read("err.txt"), cp866Bytes("\r\n********************\r\nОшибка: Ввода/вывода\r\n")) << c.name;
        EXPECT_EQ(listedSources(dir, "L.QZ").size(), 1u) << c.name;
    }
}

TEST(SideBySide, AFifoNamedAsASourceIsReportedAndSkipped) {
    TempDir dir;
    dir.write("s1.asm", sourceText("S1"));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "L.QZ", "-u", "-ss1.asm"}).status, 0);
    ASSERT_EQ(::mkfifo((dir.path() / "f.asm").c_str(), 0644), 0);
    // Bounded: a run that blocked at the open would be ended by the timeout.
    Shell r = shell(dir, "timeout 30 " + shellQuote(VXBUILD_PATH) + " -u -sf.asm -ss1.asm L.QZ");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(dosText(reportText(dir.dos("F.ASM"), "Образец не найден"))), std::string::npos) << readable(r.out);
    EXPECT_EQ(listedSources(dir, "L.QZ").size(), 1u);
    expectSoundLibrary(dir, "L.QZ", "after the FIFO");
}

// As root the file modes would not stop a write: the user is nobody, as on a shared system.
TEST(SideBySide, ALibraryTheUserMayOnlyReadIsLookedUpAndRefusesChanges) {
    if (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
    TempDir dir;
    dir.write("s1.asm", sourceText("S1"));
    ASSERT_EQ(runVxbuild(dir.path(), {"-a", "L.QZ", "-u", "-ss1.asm"}).status, 0);
    // Changed since the scan: the lookup rescans, in memory only.
    dir.write("s1.asm", sourceText("S1", "; a new first line\r\n"));
    dir.write("spec.txt", "BeginMark=<!--\r\n");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const char* f : {"l.qz", "s1.asm", "spec.txt"}) ASSERT_EQ(::chmod((dir.path() / f).c_str(), 0644), 0);
    const std::string before = dir.read("l.qz");
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + shellQuote(VXBUILD_PATH);

    Shell lookup = shell(dir, asNobody + " -kS1B L.QZ");
    EXPECT_EQ(lookup.status, 0);
    EXPECT_EQ(lookup.err, "");
    EXPECT_EQ(lookup.out.find(cp866Bytes(dir.dos("L.QZ") + " только для чтения: изменения не записываются\r\n")), 0u)
        << readable(lookup.out);
    EXPECT_NE(lookup.out.find("; about S1B\r\n"), std::string::npos) << readable(lookup.out);

    for (const char* change : {"-u -ss1.asm L.QZ", "-d -ss1.asm L.QZ", "-r L.QZ", "-@spec.txt -a L.QZ"}) {
        Shell refused = shell(dir, asNobody + " " + change);
        EXPECT_EQ(refused.status, 250) << change;  // -6, as for a file that cannot be opened
        EXPECT_NE(refused.out.find(dosText(reportText(dir.dos("L.QZ"), "Образец не найден"))), std::string::npos)
            << change << "\n" << readable(refused.out);
    }
    EXPECT_EQ(dir.read("l.qz"), before);
}

}  // namespace
