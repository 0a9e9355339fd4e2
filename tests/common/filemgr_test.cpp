// The file manager on real temporary files: open rules, the 10-handle limit, records, lines.
#include "common/fmgr/filemgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the file manager on real files in a temporary directory: opening rules, the limit of ten
// open handles, records behind a header, and lines. Opened files are linked into the global
// fileRegistry, newest first, and fileManager.openCount counts the open handles. A RecordFile or
// TextFile releases its file when destroyed; a test that opens a file without such a stream must
// call clearfLink itself. The tests create files under lower-case names and mostly open them by
// upper-case DOS names.
constexpr std::uint16_t TextIn = OpenText | OpenReadOnly;  // 0x4001
constexpr std::uint16_t LibraryFlags = OpenBinary | OpenReadWrite;  // 0x8004

class FileManagerTest : public vxtest::InTempDir {
protected:
    void SetUp() override {
        // The registry and the count are global, so leftovers of an earlier test would spoil this
        // one. A failed assertion here makes gtest skip the test body.
        ASSERT_EQ(fileRegistry, nullptr);
        ASSERT_EQ(fileManager.openCount, 0);
        InTempDir::SetUp();
    }
    void TearDown() override {
        // Streams local to the test body are already destroyed at this point, so whatever is still
        // registered was never released.
        EXPECT_EQ(fileRegistry, nullptr) << "a test left files registered";
        EXPECT_EQ(fileManager.openCount, 0);
        InTempDir::TearDown();
    }
    static int openHandles() {
        int n = 0;
        // Counts from the entries themselves, as a check on openCount. A suspended file has handle
        // 0 and a failed reopen leaves -1, so only positive handles are open.
        for (ManagedFile* f = fileRegistry; f; f = f->next) n += f->handle > 0;
        return n;
    }
};

TEST_F(FileManagerTest, OpenExistingRules) {
    EXPECT_EQ(openExisting("MISSING.TXT", TextIn, PermRead), nullptr);
    EXPECT_FALSE(fs::exists(root + "/missing.txt"));
    EXPECT_EQ(fileManager.openCount, 0);

    ManagedFile* created = openExisting("NEW.TXT", OpenText | OpenWriteOnly | OpenCreate, PermWrite);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(fs::exists(root + "/new.txt"));
    // 0 to 2 are the standard streams.
    EXPECT_GT(created->handle, 2);
    EXPECT_STREQ(created->name, "NEW.TXT");
    EXPECT_EQ(created->openFlags, OpenText | OpenWriteOnly | OpenCreate);
    EXPECT_EQ(fileManager.openCount, 1);
    EXPECT_EQ(fileRegistry, created);

    // With OpenExclusive the file already open here is refused. Without it the same file opens a
    // second time, under the other letter case, and gets an entry of its own.
    EXPECT_EQ(openExisting("NEW.TXT", TextIn | OpenExclusive, PermRead), nullptr);
    ManagedFile* again = openExisting("new.txt", TextIn, PermRead);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fileRegistry, again);  // newest first
    EXPECT_EQ(again->next, created);
    EXPECT_EQ(clearfLink(again), 1);
    EXPECT_EQ(clearfLink(created), 1);
}

TEST_F(FileManagerTest, OpenCreateRules) {
    ManagedFile* f = openCreate("LIB.QZ", OpenBinary, 0);  // create and read-write are added
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->openFlags, OpenBinary | OpenCreate | OpenReadWrite);
    {
        RecordFile r(f, 1, 0);
        // The stream takes over the file, and the end of this block releases it, so f must not be
        // cleared here.
        EXPECT_EQ(r.writeRecords("abc", 3), 3);
        EXPECT_EQ(r.seek(0, SeekStart), 0);
        char b[3];
        EXPECT_EQ(r.readRecords(b, 3), 3);
    }
    EXPECT_EQ(get("lib.qz"), "abc");

    // Here OpenExclusive replaces the existing file, whereas openExisting refuses with the same
    // flag.
    f = openCreate("LIB.QZ", LibraryFlags | OpenExclusive, PermRead | PermWrite);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get("lib.qz"), "");  // deleted and made new
    clearfLink(f);
}

TEST_F(FileManagerTest, ElevenFilesKeepTenHandlesClosingTheLeastRecentlyUsed) {
    std::vector<std::string> names;
    for (int i = 0; i < 11; ++i) {
        names.push_back("F" + std::to_string(i) + ".DAT");
        // Each file is filled with a letter of its own, so a read shows which file a handle
        // belongs to.
        put("f" + std::to_string(i) + ".dat", std::string(10, static_cast<char>('a' + i)));
    }
    std::vector<ManagedFile*> files;
    for (int i = 0; i < 10; ++i) files.push_back(openExisting(names[i].c_str(), LibraryFlags, 0));
    EXPECT_EQ(fileManager.openCount, 10);
    // Uses in a known order (the tick clock is coarse): f0 oldest ... f9 newest, f3 used last.
    for (int i = 0; i < 10; ++i) files[i]->lastUse = 100 + i;
    files[3]->lastUse = 200;
    // The eleventh file needs a handle, so f0 with the lowest use time, 100, loses its own. It
    // stays registered with handle 0 and can be reopened.
    files.push_back(openExisting(names[10].c_str(), LibraryFlags, 0));
    ASSERT_NE(files[10], nullptr);
    EXPECT_EQ(fileManager.openCount, 10);
    EXPECT_EQ(files[0]->handle, 0);
    EXPECT_EQ(openHandles(), 10);

    // Reopening f0 closes the next least recently used (f1), and f0 starts at position 0.
    RecordFile r0(files[0], 1, 0);
    // f0 is opened anew, and f1 at 101 has to make room; f3 keeps its handle because its time was
    // raised to 200.
    ASSERT_EQ(ensureOpen(files[0]), files[0]);
    EXPECT_GT(files[0]->handle, 0);
    EXPECT_EQ(files[1]->handle, 0);
    EXPECT_GT(files[3]->handle, 0);
    EXPECT_EQ(r0.tell(), 0);
    char b[10];
    EXPECT_EQ(r0.readRecords(b, 10), 10);
    EXPECT_EQ(std::string(b, 10), std::string(10, 'a'));
    EXPECT_EQ(fileManager.openCount, 10);
    EXPECT_EQ(openHandles(), 10);

    // Equal use times: the oldest registration (nearest the tail) goes first.
    for (ManagedFile* f : files) f->lastUse = 100;
    // New files go to the head of the registry, so f0 is nearest the tail although it was reopened
    // last.
    fileManager.closeOldest();
    EXPECT_EQ(files[0]->handle, 0);
    EXPECT_EQ(fileManager.openCount, 9);
    // Starts at 1 because f0 belongs to r0, whose destructor releases it. f0 is closed already, so
    // the count still reaches 0 while its entry remains.
    for (int i = 1; i < 11; ++i) clearfLink(files[i]);
    EXPECT_EQ(fileManager.openCount, 0);
    EXPECT_EQ(fileRegistry, files[0]);
}

TEST_F(FileManagerTest, AClosedHandleIsNeverUsedAsAFile) {
    put("data.bin", "0123456789");
    ManagedFile* f = openExisting("DATA.BIN", LibraryFlags, 0);
    ASSERT_NE(f, nullptr);
    RecordFile r(f, 2, 4);
    // Closes the handle but keeps the registration. The handle becomes 0, which is also the
    // descriptor of standard input, so a stream that used it unchecked would read from there.
    r.suspend();
    EXPECT_EQ(f->handle, 0);
    EXPECT_EQ(fileManager.openCount, 0);

    // Standard input holds bytes of its own; none of them may be taken.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "STDIN", 5), 5);
    const int savedIn = dup(0);
    // Puts a pipe with known bytes in the place of standard input; the original is kept in savedIn
    // and put back below.
    dup2(pipeEnds[0], 0);
    char b[16] = {};
    // Transfers report 0, positions and counts -1, and atEnd 1, so that a reading loop stops.
    EXPECT_EQ(r.readRecords(b, 2), 0);
    EXPECT_EQ(r.readHeader(b), 0);
    EXPECT_EQ(r.writeRecords("zz", 1), 0);
    EXPECT_EQ(r.writeHeader("hhhh"), 0);
    EXPECT_EQ(r.tell(), -1);
    EXPECT_EQ(r.seek(1, SeekStart), -1);
    EXPECT_EQ(r.recordCount(), -1);
    EXPECT_EQ(r.atEnd(), 1);
    TextFile* t = nullptr;  // the line reader guards the same way
    {
        ManagedFile* g = openExisting("DATA.BIN", TextIn, 0);
        t = new TextFile(g);
        suspend(g);
        char line[8];
        EXPECT_EQ(t->readLine(line, 7), 0);
        EXPECT_STREQ(line, "");
        delete t;
    }
    // With the writing end closed, the read below reports the end of data instead of blocking if
    // the bytes were wrongly taken.
    close(pipeEnds[1]);
    char got[8] = {};
    EXPECT_EQ(read(0, got, sizeof got), 5);
    EXPECT_STREQ(got, "STDIN");
    dup2(savedIn, 0);
    close(savedIn);
    close(pipeEnds[0]);
    // Neither of the refused writes reached the file.
    EXPECT_EQ(get("data.bin"), "0123456789");

    // A failed reopen keeps the failing value; operations still fail.
    fs::remove(root + "/data.bin");
    ensureOpen(f);
    // A closed file can thus have handle 0 or -1, and a guard must stop both. The failed open is
    // not counted.
    EXPECT_EQ(f->handle, -1);
    EXPECT_EQ(fileManager.openCount, 0);
    EXPECT_EQ(r.readRecords(b, 1), 0);
}

TEST_F(FileManagerTest, RecordsAfterAHeader) {
    put("rec.bin", std::string(90, 'H') + "abcdefghij");
    ManagedFile* f = openExisting("REC.BIN", LibraryFlags, 0);
    ASSERT_NE(f, nullptr);
    {
        RecordFile one(f, 1, 90);
        // Record indexes start behind the header, so index 0 is byte 90 and tell() gives 0 there.
        EXPECT_EQ(one.seek(0, SeekStart), 0);
        EXPECT_EQ(one.tell(), 0);
        EXPECT_EQ(one.recordCount(), 10);
        one.file = nullptr;  // keep the registration for the next stream
    }
    RecordFile r(f, 4, 90);
    EXPECT_EQ(r.recordCount(), 2);  // 10 bytes: two whole records
    EXPECT_EQ(r.seek(1, SeekStart), 1);
    char rec[9] = {};
    // From index 1 six bytes are left, efghij: one record of four and a rest that does not count.
    EXPECT_EQ(r.readRecords(rec, 2), 1);  // only one whole record is left
    EXPECT_EQ(std::string(rec, 4), "efgh");
    // The read above ran into the partial record, so the stream is placed on a record again before
    // the header test.
    EXPECT_EQ(r.seek(1, SeekStart), 1);
    char header[90];
    EXPECT_EQ(r.readHeader(header), 1);
    EXPECT_EQ(std::string(header, 90), std::string(90, 'H'));
    EXPECT_EQ(r.tell(), 1);  // the header transfer keeps the position
    EXPECT_EQ(r.writeHeader(std::string(90, 'W').c_str()), 1);
    EXPECT_EQ(r.tell(), 1);
    EXPECT_EQ(r.writeRecords("WXYZ", 1), 1);
    // Record 1 covers bytes 94 to 97; its neighbours abcd and ij are untouched.
    EXPECT_EQ(get("rec.bin"), std::string(90, 'W') + "abcdWXYZij");

    RecordFile shortFile(openCreate("SHORT.BIN", LibraryFlags, PermRead | PermWrite), 1, 90);
    EXPECT_EQ(shortFile.writeRecords("12345", 5), 5);
    // (5 - 90) / 1: a file shorter than its header gives a negative count, not 0.
    EXPECT_EQ(shortFile.recordCount(), -85);
    EXPECT_EQ(shortFile.readHeader(header), 0);
}

TEST_F(FileManagerTest, HeaderTransfersKeepTheBytePositionEvenBeforeTheFirstRecord) {
    const std::string header(90, 'H'), records = "abcdefghijklmnop";
    // A handle just opened stands at byte 0, before record 0: no index leads back there.
    struct Case {
        // Small and large records, with start positions inside the header (50), at the first
        // record (90), within a record (95) and on a later boundary (98, 102).
        std::uint16_t recordSize;
        std::int32_t at;  // byte position before the transfer; -1: as opened
    } cases[] = {{88, -1}, {4, -1}, {1, -1}, {88, 50}, {4, 95}, {4, 98}, {1, 90}, {4, 102}};
    for (const Case& c : cases) {
        put("rec.bin", header + records);
        RecordFile r(openExisting("REC.BIN", LibraryFlags, 0), c.recordSize, 90);
        ASSERT_NE(r.file, nullptr);
        if (c.at >= 0) {
            // Moves the handle directly, since seek() takes whole records and could not reach a
            // byte such as 50 or 95.
            ASSERT_EQ(dosSeek(r.file->handle, c.at, SeekStart), c.at);
        }
        const std::int32_t at = c.at < 0 ? 0 : c.at;
        char got[90];
        EXPECT_EQ(r.readHeader(got), 1) << c.recordSize << " at " << c.at;
        EXPECT_EQ(std::string(got, 90), header);
        EXPECT_EQ(dosTell(r.file->handle), at) << c.recordSize << " at " << c.at;
        EXPECT_EQ(r.writeHeader(std::string(90, 'W').c_str()), 1) << c.recordSize << " at " << c.at;
        EXPECT_EQ(dosTell(r.file->handle), at) << c.recordSize << " at " << c.at;
        char next[4];
        ASSERT_EQ(dosRead(r.file->handle, next, 4), 4);
        // Reading on proves the position by content: from byte 95 the next four are fghi, from
        // byte 50 they are WWWW. From 102 exactly the last four bytes of the file are left.
        EXPECT_EQ(std::string(next, 4), (std::string(90, 'W') + records).substr(at, 4));
    }
    // A file created empty gets its header through a handle that never moved.
    RecordFile fresh(openCreate("NEW.BIN", LibraryFlags, PermRead | PermWrite), 88, 90);
    EXPECT_EQ(fresh.writeHeader(header.c_str()), 1);
    EXPECT_EQ(fresh.recordCount(), 0);
    EXPECT_EQ(dosTell(fresh.file->handle), 0);
    // The header transfer put the handle back to byte 0, so without this seek the record would be
    // written over the header.
    EXPECT_EQ(fresh.seek(0, SeekStart), 0);
    EXPECT_EQ(fresh.writeRecords(std::string(88, 'r').c_str(), 1), 1);
    EXPECT_EQ(get("new.bin"), header + std::string(88, 'r'));
}

// What readLine hands out for one file: each line with the position after it.
struct Read {
    std::string text;
    int length;
    std::int32_t after;
};

// limit stops a reader that never reaches the end, so such an error shows as a wrong number of
// lines and not as a hang.
std::vector<Read> readLines(const char* name, std::uint16_t flags, int max, std::size_t limit = 100) {
    std::vector<Read> out;
    TextFile t(openExisting(name, flags, 0));
    // One more than max, for the terminating zero.
    std::vector<char> buffer(max + 1);
    while (!t.atEnd() && out.size() < limit) {
        int n = t.readLine(buffer.data(), max);
        out.push_back({buffer.data(), n, t.tell()});
    }
    return out;
}

TEST_F(FileManagerTest, ReadLineNeverLosesOrRepeatsAByte) {
    const std::string x80(80, 'x'), x100(100, 'x'), x20(20, 'x');
    const struct Case {
        const char* what;
        std::string bytes;
        // Most characters in one piece, not counting the terminating zero.
        int max;
        // after counts the line end that was taken: 100 characters and CR LF in pieces of 80 end
        // at 80 and 102. If the text fills a piece exactly, its line end still goes with it,
        // giving 82 and no empty line behind it.
        std::vector<Read> lines;
    } cases[] = {
        {"CR LF", "ab\r\ncd\r\n", 80, {{"ab", 2, 4}, {"cd", 2, 8}}},
        {"LF alone", "ab\ncd\n", 80, {{"ab", 2, 3}, {"cd", 2, 6}}},
        {"no final end", "ab\r\ncd", 80, {{"ab", 2, 4}, {"cd", 2, 6}}},
        {"empty line", "ab\r\n\r\n\ncd", 80, {{"ab", 2, 4}, {"", 0, 6}, {"", 0, 7}, {"cd", 2, 9}}},
        {"long line in pieces", x100 + "\r\nz", 80, {{x80, 80, 80}, {x20, 20, 102}, {"z", 1, 103}}},
        {"piece filling the buffer", x80 + "\r\nz\r\n", 80, {{x80, 80, 82}, {"z", 1, 85}}},
        {"piece filling, LF", x80 + "\nz", 80, {{x80, 80, 81}, {"z", 1, 82}}},
        {"piece filling, end", x80, 80, {{x80, 80, 80}}},
        {"lone CR stays", "a\rb\r\n\r", 80, {{"a\rb", 3, 5}, {"\r", 1, 6}}},
        {"CR at the piece end", "abc\r\nd", 3, {{"abc", 3, 5}, {"d", 1, 6}}},
        {"lone CR after a piece", "abc\rd\n", 3, {{"abc", 3, 3}, {"\rd", 2, 6}}},
        {"Ctrl-Z ends the data", "ab\r\ncd\x1A" "ef\r\n", 80, {{"ab", 2, 4}, {"cd", 2, 6}}},
        {"Ctrl-Z at a line start", "ab\n\x1A\n", 80, {{"ab", 2, 3}}},
        {"empty file", "", 80, {}},
    };
    for (const Case& c : cases) {
        put("lines.txt", c.bytes);
        const std::vector<Read> got = readLines("LINES.TXT", TextIn, c.max);
        // Stops here on a wrong count, since the loop below indexes both vectors.
        ASSERT_EQ(got.size(), c.lines.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.lines[i].text) << c.what << " line " << i;
            EXPECT_EQ(got[i].length, c.lines[i].length) << c.what << " line " << i;
            EXPECT_EQ(got[i].after, c.lines[i].after) << c.what << " line " << i;
        }
        // A pipe gives the same lines, though it has no positions; a slow writer sends
        // the bytes one by one.
        for (bool slow : {false, true}) {
            const std::string fifo = root + "/lines.fifo";
            ::unlink(fifo.c_str());
            // mkfifo fails on an existing name, hence the unlink before it.
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            // Opening a pipe by name waits for the other side, so the writer needs a thread of its
            // own.
            std::thread writer([&] {
                std::ofstream out(fifo, std::ios::binary);
                for (char b : c.bytes) {
                    out.put(b);
                    // Flushing after each byte lets the reader meet a CR before its LF has
                    // arrived.
                    if (slow) out.flush();
                }
            });
            const std::vector<Read> piped = readLines("LINES.FIFO", TextIn, c.max);
            // Must come before the assertions: a failing one returns from the test, and destroying
            // a thread that was not joined ends the program.
            writer.join();
            ASSERT_EQ(piped.size(), c.lines.size()) << c.what << (slow ? ", slow pipe" : ", pipe");
            for (std::size_t i = 0; i < piped.size(); ++i) {
                EXPECT_EQ(piped[i].text, c.lines[i].text) << c.what << " piped line " << i;
                EXPECT_EQ(piped[i].length, c.lines[i].length) << c.what << " piped line " << i;
            }
        }
    }
    // In binary mode a Ctrl-Z is data and CR LF still ends a line.
    put("lines.txt", "ab\r\nc\x1A" "d");
    const std::vector<Read> binary = readLines("LINES.TXT", OpenBinary | OpenReadOnly, 80);
    ASSERT_EQ(binary.size(), 2u);
    EXPECT_EQ(binary[0].text, "ab");
    // The literal is split because d is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    EXPECT_EQ(binary[1].text, "c\x1A" "d");
}

TEST_F(FileManagerTest, ReadLineOffsetsMatchTheBytesOfALargeMixedFile) {
    // Random lines with CR LF, LF, empty and over-long ones across many read-aheads; the
    // expected pieces come from a plain split: 255 characters each, the line end taken by
    // the last piece.
    constexpr int Max = 255;
    std::mt19937 random(7);
    std::string bytes;
    std::vector<Read> expected;
    auto addLine = [&](const std::string& text, const std::string& end) {
        const std::int32_t start = static_cast<std::int32_t>(bytes.size());
        bytes += text + end;
        std::size_t at = 0;
        // The body runs at least once, so an empty line still gives one piece.
        do {
            const std::string piece = text.substr(at, Max);
            at += piece.size();
            // A text of 510 characters gives two full pieces; the second is the last and takes the
            // line end, so no empty piece follows.
            const bool last = at == text.size();
            expected.push_back({piece, static_cast<int>(piece.size()),
                                start + static_cast<std::int32_t>(at + (last ? end.size() : 0))});
        } while (at < text.size());
    };
    for (int i = 0; i < 3000; ++i) {
        int length = random() % 7 == 0 ? random() % 800 : random() % 40;
        // Forces lengths of 255, 510 and 765 now and then, the exact multiples of a piece that
        // random lengths would seldom hit.
        if (i % 500 == 1) length = Max * (1 + i % 3);
        std::string text;
        for (int k = 0; k < length; ++k) text += static_cast<char>('A' + random() % 26);
        addLine(text, random() % 2 ? "\r\n" : "\n");
    }
    // The last line has no line end, so its position is the end of the file.
    addLine("tail", "");
    put("big.txt", bytes);

    // The limit lies a little above the expected number, so surplus pieces show up in the size
    // check.
    const std::vector<Read> got = readLines("BIG.TXT", TextIn, Max, expected.size() + 10);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].text, expected[i].text) << "piece " << i;
        ASSERT_EQ(got[i].length, expected[i].length) << "piece " << i;
        ASSERT_EQ(got[i].after, expected[i].after) << "piece " << i;
    }
}

TEST_F(FileManagerTest, ReadLineAgreesWithAByteByByteReadingOnDenseLineEnds) {
    // The bytes walked one at a time: LF or CR LF ends the line, a Ctrl-Z in text mode ends
    // the data, max characters end a piece unless its line end follows at once.
    auto reference = [](const std::string& bytes, bool text, int max) {
        std::vector<Read> out;
        std::size_t at = 0;
        // A Ctrl-Z at the start of a line ends the data without giving an empty line.
        while (at < bytes.size() && !(text && bytes[at] == '\x1A')) {
            std::string line;
            while (at < bytes.size()) {
                const char c = bytes[at];
                // at stays on the Ctrl-Z, so the line read so far is kept and the outer loop then
                // stops.
                if (text && c == '\x1A') break;
                if (c == '\n') {
                    ++at;
                    break;
                }
                // A CR is a line end only with an LF right behind it; otherwise it is ordinary
                // data and counts towards max.
                if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
                    at += 2;
                    break;
                }
                // Tested after the line ends, so a full piece still takes the end that follows:
                // with max 3, abc CR LF is one piece ending at 5.
                if (static_cast<int>(line.size()) == max) break;
                line += c;
                ++at;
            }
            out.push_back({line, static_cast<int>(line.size()), static_cast<std::int32_t>(at)});
        }
        return out;
    };
    std::mt19937 random(1866);
    // CR and LF stand twice to make them more frequent; the index below leaves out the terminating
    // zero.
    const char alphabet[] = "ab\r\r\n\n\x1A";
    for (int round = 0; round < 400; ++round) {
        std::string bytes(random() % 40, ' ');
        for (char& c : bytes) c = alphabet[random() % (sizeof alphabet - 1)];
        const bool text = round % 2 == 0;
        const int max = 1 + static_cast<int>(random() % 6);
        put("dense.txt", bytes);
        // At most 39 bytes give at most 39 lines, well under the default limit of 100.
        const std::vector<Read> got = readLines("DENSE.TXT", text ? TextIn : (OpenBinary | OpenReadOnly), max);
        const std::vector<Read> want = reference(bytes, text, max);
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].text, want[i].text) << "round " << round << " line " << i;
            ASSERT_EQ(got[i].length, want[i].length) << "round " << round << " line " << i;
            ASSERT_EQ(got[i].after, want[i].after) << "round " << round << " line " << i;
        }
    }
}

TEST_F(FileManagerTest, DestroyingAManagerReleasesEveryFile) {
    put("a.txt", "a");
    {
        // The files are counted by the global manager, but the registry is shared, so the end of
        // this local one releases them all.
        FileManager local;
        openExisting("A.TXT", TextIn, 0);
        openExisting("A.TXT", TextIn, 0);
        EXPECT_EQ(fileManager.openCount, 2);
    }
    EXPECT_EQ(fileRegistry, nullptr);
}

TEST_F(FileManagerTest, InternalChecksEndTheProgram) {
    put("a.txt", "a");
    ManagedFile stray;
    // gtest runs the statement in a child process, so the exit does not end the test run. The
    // entry was never registered, which is what the check catches. The doubled backslashes are one
    // backslash in the pattern.
    EXPECT_EXIT(clearfLink(&stray), ::testing::ExitedWithCode(3),
                "Check failed: \"clearfLink\", file fmgr\\\\filemgr, line 142");
    // A manager may only be created while no file is registered. The file is opened inside the
    // statement, so it is registered in the child alone and the parent has nothing to release.
    EXPECT_EXIT(
        {
            openExisting("A.TXT", TextIn, 0);
            FileManager second;
        },
        ::testing::ExitedWithCode(3), "Check failed: \"__vFC init 2\", file fmgr\\\\filemgr, line 41");
}

}  // namespace
