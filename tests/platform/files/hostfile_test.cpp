// Host files read by offset from several threads, and children run and measured.
#include "platform/files/hostfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/dosfs.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

// Compares host file reads with known bytes, and child processes with the status, output and
// limits they were given. The file tests open by host path, and the first also checks size, time
// and date against what dosFindFirst reports for the same file. The child tests run small shell
// commands, first with output sent to a file, then on a terminal where the test reads, types and
// waits for the end.
void write(const std::filesystem::path& path, const std::string& bytes) { vxtest::writeFileWithDirs(path, bytes); }

}  // namespace

TEST(HostFile, ReadsByOffsetAndDescribesAsFindFirst) {
    vxtest::TempDir dir;
    const std::string text = "line one\r\nline two\x1a tail";
    write(dir.path() / "a.src", text);
    HostFile file;
    ASSERT_TRUE(file.open((dir.path() / "a.src").string()));
    FindData found;
    ASSERT_TRUE(dosFindFirst((dosFormOf(dir.path().string()) + "\\A.SRC").c_str(), 0x27, found));
    EXPECT_EQ(file.size, found.size);
    EXPECT_EQ(file.time, found.time);
    EXPECT_EQ(file.date, found.date);
    char buffer[64];
    // The text has 24 bytes, so a read from offset 10 returns 14 though the buffer could take 64.
    ASSERT_EQ(file.readAt(10, buffer, sizeof buffer), static_cast<int>(text.size() - 10));
    EXPECT_EQ(std::string(buffer, text.size() - 10), text.substr(10));  // raw: the Ctrl-Z too
    EXPECT_EQ(file.readAt(static_cast<std::int64_t>(text.size()), buffer, 4), 0);
    file.close();
    // A closed file gives -1, which keeps it apart from the 0 of a read at the end.
    EXPECT_EQ(file.readAt(0, buffer, 4), -1);
    EXPECT_FALSE(file.open(dir.path().string()));  // a directory
    EXPECT_FALSE(file.open((dir.path() / "none").string()));
}

TEST(HostFile, ThreadsReadTheirOwnFilesAtOnce) {
    vxtest::TempDir dir;
    std::vector<std::string> texts;
    for (int i = 0; i < 8; ++i) {
        // Each file has its own letter and length, so data or a size from another thread's file
        // would show.
        texts.push_back(std::string(100000 + i, static_cast<char>('a' + i)));
        write(dir.path() / std::to_string(i), texts.back());
    }
    // Holds int and not bool, because std::vector<bool> packs its elements together and threads
    // setting neighbouring ones would race.
    std::vector<int> same(texts.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < texts.size(); ++i)
        threads.emplace_back([&, i] {
            // The index is captured by value, since the loop variable changes while threads run.
            // Each thread uses its own HostFile and result slot, and the shared texts are only
            // read.
            HostFile file;
            std::string got(texts[i].size(), 0);
            same[i] = file.open((dir.path() / std::to_string(i)).string()) &&
                      file.readAt(0, got.data(), static_cast<unsigned>(got.size())) == static_cast<int>(got.size()) &&
                      got == texts[i];
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(same, std::vector<int>(texts.size(), 1));
    EXPECT_GE(usableProcessors(), 1u);
}

TEST(ChildProcess, StatusOutputAndPeakMemory) {
    vxtest::TempDir dir;
    const std::string out = (dir.path() / "out").string();
    ChildRun run = runChild({"sh", "-c", "echo hi; echo no >&2; exit 3"}, out);
    EXPECT_EQ(run.status, 3);
    EXPECT_GT(run.seconds, 0);
    EXPECT_GT(run.peakKiB, 0);
    // Only standard output goes to the file; the "no" written to standard error must not appear in
    // it.
    EXPECT_EQ(vxtest::readFile(out), "hi\n");
    // On one processor only, the child sees one.
    run = runChild({"sh", "-c", "test \"$(nproc)\" = 1"}, out, {0});
    EXPECT_EQ(run.status, 0);
    // A program that cannot be started is reported as status 127, the shell's code for a command
    // not found.
    EXPECT_EQ(runChild({"/nonexistent/program"}).status, 127);
}

TEST(ChildProcess, OnATerminalOfItsOwn) {
    vxtest::TempDir dir;
    TerminalChild child;
    ASSERT_TRUE(child.start({"sh", "-c", "stty size; pwd; echo \"$GREETING\"; read x; echo got:$x; exit 4"}, 25, 80,
                            {"GREETING=hello"}, dir.path().string()));
    std::string shown;
    // Output arrives in pieces, so it is gathered in shown and searched again after each read. A
    // read that fails ends the wait.
    auto waitFor = [&](const std::string& text) {
        while (shown.find(text) == std::string::npos)
            if (!child.read(shown, 30)) return false;
        return true;
    };
    // The terminal's size, the directory and the environment given; the terminal echoes.
    ASSERT_TRUE(waitFor("hello\r\n")) << shown;
    EXPECT_NE(shown.find("25 80\r\n"), std::string::npos);
    EXPECT_NE(shown.find(dir.path().string() + "\r\n"), std::string::npos);
    ASSERT_TRUE(child.write("typed\n"));
    // Waiting for "typed" alone could be met by the terminal's echo; the "got:" prefix proves that
    // the shell read the line.
    ASSERT_TRUE(waitFor("got:typed")) << shown;
    EXPECT_EQ(child.finish(30), 4);

    TerminalChild stuck;
    ASSERT_TRUE(stuck.start({"sleep", "600"}, 25, 80, {}, ""));
    EXPECT_EQ(stuck.finish(0.2), -1);  // killed when it did not end in time
    std::string nothing;
    EXPECT_FALSE(stuck.read(nothing, 0));
}
