// DOS-like handles on real temporary files: flags, text mode, positions, size, duplication.
#include "platform/files/doshandle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/host/clock.h"
#include "support/tempdir_fixture.h"

namespace fs = std::filesystem;

namespace {

// Checks the dos* calls by comparing what they return with the bytes of files in a temporary
// directory. Files are made and read back under lower-case names, while the calls open them under
// DOS names in upper or mixed case. Positions count raw file bytes even in text mode, so a text
// read can move the position further than the count it returns. Handles hold a read-ahead, which
// is why several tests change a file through a second handle or stream and then look again through
// the first. The clock test at the end uses no files and no fixture.
class DosHandleTest : public vxtest::InTempDir {
protected:
};

// Collects everything up to the end as the handle's mode delivers it. The chunk must not exceed
// the 64 bytes of the buffer. An error (-1) ends the loop just as the end (0) does, so callers
// compare the whole result.
std::string readAll(int h, unsigned chunk) {
    std::string out;
    char buffer[64];
    for (;;) {
        int n = dosRead(h, buffer, chunk);
        if (n <= 0) break;
        out.append(buffer, n);
    }
    return out;
}

TEST_F(DosHandleTest, OpenCreateReadWriteSeekAndSize) {
    EXPECT_EQ(dosOpen("MISSING.DAT", OpenReadOnly | OpenBinary), -1);
    EXPECT_FALSE(fs::exists(root + "/missing.dat"));

    int h = dosOpen("DATA.BIN", OpenReadWrite | OpenCreate | OpenBinary, PermRead | PermWrite);
    ASSERT_GT(h, 2);
    EXPECT_TRUE(fs::exists(root + "/data.bin"));
    EXPECT_FALSE(dosIsText(h));
    EXPECT_EQ(dosWrite(h, "0123456789", 10), 10);
    EXPECT_EQ(dosTell(h), 10);
    EXPECT_EQ(dosLength(h), 10);
    EXPECT_EQ(dosEof(h), 1);
    EXPECT_EQ(dosSeek(h, 3, SeekStart), 3);
    EXPECT_EQ(dosEof(h), 0);
    char b[4] = {};
    EXPECT_EQ(dosRead(h, b, 3), 3);
    EXPECT_EQ(std::string(b, 3), "345");
    // The read of 3 bytes from offset 3 left the position at 6, so two back is 4.
    EXPECT_EQ(dosSeek(h, -2, SeekCurrent), 4);
    EXPECT_EQ(dosSeek(h, -1, SeekEnd), 9);
    EXPECT_EQ(dosSeek(h, -20, SeekStart), -1);
    EXPECT_EQ(dosWrite(h, "X", 1), 1);
    EXPECT_EQ(dosChangeSize(h, 4), 0);
    EXPECT_EQ(dosLength(h), 4);
    // Growing from 4 to 6 bytes must fill the new part with zeros, which the read below checks.
    EXPECT_EQ(dosChangeSize(h, 6), 0);
    EXPECT_EQ(dosSeek(h, 0, SeekStart), 0);
    char all[8] = {};
    EXPECT_EQ(dosRead(h, all, 8), 6);
    // The explicit length 6 is needed because a string built from the literal alone would stop at
    // the first zero byte.
    EXPECT_EQ(std::string(all, 6), std::string("0123\0\0", 6));
    EXPECT_EQ(dosClose(h), 0);
    EXPECT_EQ(dosClose(h), -1);

    // Exclusive create of an existing file fails; truncate empties it.
    EXPECT_EQ(dosOpen("Data.Bin", OpenReadWrite | OpenCreate | OpenExclusive | OpenBinary), -1);
    h = dosOpen("DATA.BIN", OpenWriteOnly | OpenTruncate | OpenBinary);
    ASSERT_GT(h, 2);
    EXPECT_EQ(dosLength(h), 0);
    dosClose(h);
    EXPECT_EQ(dosDelete("DATA.BIN"), 0);
    EXPECT_FALSE(fs::exists(root + "/data.bin"));
    EXPECT_EQ(dosDelete("DATA.BIN"), -1);
}

TEST_F(DosHandleTest, ReadOnlyPermissionAndDirectories) {
    // The permission applies to the file left behind, not to this handle: a write-only open
    // succeeds though the file is created read-only.
    int h = dosOpen("RO.TXT", OpenWriteOnly | OpenCreate, PermRead);
    ASSERT_GT(h, 2);
    dosClose(h);
    struct stat st;
    ASSERT_EQ(stat((root + "/ro.txt").c_str(), &st), 0);
    // Looks at the mode bits instead of trying a write, so the result is the same for a user whom
    // permissions do not stop.
    EXPECT_EQ(st.st_mode & 0222, 0u);

    fs::create_directory(root + "/adir");
    EXPECT_EQ(dosOpen("ADIR", OpenReadOnly | OpenBinary), -1);
    EXPECT_EQ(dosOpen("ADIR", OpenReadWrite | OpenCreate | OpenBinary, PermRead | PermWrite), -1);
    EXPECT_EQ(dosOpen(".", OpenReadOnly), -1);
    EXPECT_EQ(dosDelete("ADIR"), -1);
}

TEST_F(DosHandleTest, TextModeReadDropsCrOfCrLfAndEndsAtCtrlZ) {
    // The literal is split because the "a" of "after" is a hex digit and would otherwise join the
    // \x1A escape. Only a CR directly before an LF is dropped: "\r\r" stays whole, and so does the
    // CR before the Ctrl-Z.
    put("t.txt", "ab\r\ncd\r\re\r\n\r\x1A" "after");
    const std::string expected = "ab\ncd\r\re\n\r";
    // Small chunks make a CR the last byte that fits, so the choice to drop it depends on a byte
    // beyond the request. The result must not vary with the chunk.
    for (unsigned chunk : {1u, 2u, 3u, 64u}) {
        int h = dosOpen("T.TXT", OpenReadOnly | OpenText);
        ASSERT_GT(h, 2);
        EXPECT_TRUE(dosIsText(h));
        EXPECT_EQ(readAll(h, chunk), expected) << "chunk " << chunk;
        // The ten characters returned came from twelve raw bytes, two CRs having been dropped. The
        // Ctrl-Z at offset 12 is not consumed.
        EXPECT_EQ(dosTell(h), 12) << "stands on the Ctrl-Z";
        EXPECT_EQ(dosEof(h), 1);
        dosClose(h);
    }
    // The same bytes in binary mode come back as they are.
    int h = dosOpen("T.TXT", OpenReadOnly | OpenBinary);
    EXPECT_EQ(readAll(h, 64), get("t.txt"));
    EXPECT_EQ(dosEof(h), 1);
    dosClose(h);
}

TEST_F(DosHandleTest, EndOfFileTestWithBytesInTheReadAheadAndAfterGrowth) {
    put("e.txt", "ab\x1A" "c");
    for (std::uint16_t mode : {OpenText, OpenBinary}) {
        const bool text = mode == OpenText;
        int h = dosOpen("E.TXT", OpenReadOnly | mode);
        ASSERT_GT(h, 2);
        EXPECT_EQ(dosEof(h), 0);
        char b[4];
        ASSERT_EQ(dosRead(h, b, 1), 1);  // "b" and the rest wait in the read-ahead
        EXPECT_EQ(dosEof(h), 0);
        ASSERT_EQ(dosRead(h, b, 1), 1);
        EXPECT_EQ(dosEof(h), text ? 1 : 0) << "on the Ctrl-Z";
        // Text mode stays at the Ctrl-Z and gives nothing more, while binary mode returns the
        // Ctrl-Z and the "c" after it.
        EXPECT_EQ(dosRead(h, b, 4), text ? 0 : 2);
        EXPECT_EQ(dosEof(h), 1);
        dosClose(h);
    }
    // At the end, bytes that another writer adds are seen.
    int h = dosOpen("E.TXT", OpenReadOnly | OpenBinary);
    char b[8];
    ASSERT_EQ(dosRead(h, b, 8), 4);
    EXPECT_EQ(dosEof(h), 1);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the next check.
    std::ofstream(root + "/e.txt", std::ios::binary | std::ios::app) << "de";
    EXPECT_EQ(dosEof(h), 0);
    EXPECT_EQ(dosRead(h, b, 8), 2);
    EXPECT_EQ(dosEof(h), 1);
    // A write through another handle drops what the read-ahead held.
    ASSERT_EQ(dosSeek(h, 0, SeekStart), 0);
    ASSERT_EQ(dosRead(h, b, 1), 1);
    int w = dosOpen("E.TXT", OpenReadWrite | OpenBinary);
    ASSERT_GT(w, 2);
    // The first handle stands at 1 with later bytes possibly held. Cutting the file to 1 byte puts
    // it at the end, which an answer from stale bytes would miss.
    ASSERT_EQ(dosChangeSize(w, 1), 0);
    EXPECT_EQ(dosEof(h), 1);
    dosClose(w);
    dosClose(h);
}

TEST_F(DosHandleTest, TextModeAcrossTheReadAhead) {
    // CR LF pairs around every boundary of the read-ahead, and a final lone CR.
    std::string raw, text;
    // Builds the raw bytes and the expected text in step. Each pair adds two bytes to one and a
    // single LF to the other, so the raw offset runs ahead of the text offset.
    for (int i = 0; i < 40000; ++i) {
        if (i % 997 == 0 || (i > 16370 && i < 16400)) {
            raw += "\r\n";
            text += "\n";
        } else {
            raw += static_cast<char>('a' + i % 26);
            text += static_cast<char>('a' + i % 26);
        }
    }
    // No LF can follow this CR, so it must come through at the end of the file instead of being
    // dropped or held back.
    raw += "\r";
    text += "\r";
    put("big.txt", raw);
    int h = dosOpen("BIG.TXT", OpenReadOnly | OpenText);
    EXPECT_EQ(readAll(h, 61), text);
    EXPECT_EQ(dosTell(h), static_cast<std::int32_t>(raw.size()));
    // Raw reads and positions agree with the file's bytes anywhere.
    for (std::int32_t at : {0, 16383, 16384, 16385, 32767, 39000}) {
        char b[40];
        ASSERT_EQ(dosSeek(h, at, SeekStart), at);
        // The handle is in text mode, but the raw read skips translation: 40 bytes asked for are
        // 40 bytes of the file, CRs included.
        ASSERT_EQ(dosReadRaw(h, b, 40), 40);
        EXPECT_EQ(std::string(b, 40), raw.substr(at, 40)) << at;
        EXPECT_EQ(dosTell(h), at + 40);
    }
    dosClose(h);
}

TEST_F(DosHandleTest, TextModeWriteTurnsLfIntoCrLf) {
    int h = dosOpen("OUT.TXT", OpenWriteOnly | OpenCreate | OpenTruncate | OpenText, PermWrite);
    ASSERT_GT(h, 2);
    // The result counts the caller's 6 bytes, while the three LFs each gain a CR, so the position
    // is 9. A CR already before an LF is not recognised, hence "\r\r\n" in the file.
    EXPECT_EQ(dosWrite(h, "a\nb\r\n\n", 6), 6);
    EXPECT_EQ(dosTell(h), 9);
    dosClose(h);
    EXPECT_EQ(get("out.txt"), "a\r\nb\r\r\n\r\n");
    EXPECT_TRUE(dosSetMode(1, OpenBinary));
    // OpenReadOnly is an access flag and selects neither text nor binary, so it is refused.
    EXPECT_FALSE(dosSetMode(1, OpenReadOnly));
}

TEST_F(DosHandleTest, WritesThroughOneHandleAreSeenByAnother) {
    put("shared.bin", "abcdef");
    int reader = dosOpen("SHARED.BIN", OpenReadOnly | OpenBinary);
    int writer = dosOpen("SHARED.BIN", OpenReadWrite | OpenBinary);
    char c;
    ASSERT_EQ(dosRead(reader, &c, 1), 1);  // fills the read-ahead
    ASSERT_EQ(dosWrite(writer, "XYZ", 3), 3);
    char rest[8];
    ASSERT_EQ(dosRead(reader, rest, 8), 5);
    // The reader stands at 1, so it sees the new bytes from "Y" on and then the old "def". Stale
    // bytes would give "bcdef".
    EXPECT_EQ(std::string(rest, 5), "YZdef");
    dosClose(reader);
    dosClose(writer);
}

// Reads of a read-ahead or more go around it; positions, the rest of the read-ahead and
// writes through another handle are kept as with small reads.
TEST_F(DosHandleTest, LargeReadsMatchSmallOnes) {
    std::string bytes(100000, '\0');
    // The first term alone repeats every 256 bytes. The second shifts the pattern, so that data
    // from a wrong block does not pass as the right one.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    put("large.bin", bytes);
    int h = dosOpen("LARGE.BIN", OpenReadWrite | OpenBinary);
    ASSERT_GT(h, 2);
    std::string big(40000, '\0');
    char small[5];
    ASSERT_EQ(dosRead(h, small, 5), 5);  // part of a read-ahead held
    ASSERT_EQ(dosRead(h, big.data(), 40000), 40000);
    EXPECT_EQ(std::string(small, 5) + big, bytes.substr(0, 40005));
    EXPECT_EQ(dosTell(h), 40005);
    ASSERT_EQ(dosRead(h, big.data(), 40000), 40000);  // nothing held: around the read-ahead
    EXPECT_EQ(big, bytes.substr(40005, 40000));
    EXPECT_EQ(dosTell(h), 80005);
    ASSERT_EQ(dosRead(h, small, 5), 5);
    EXPECT_EQ(std::string(small, 5), bytes.substr(80005, 5));
    EXPECT_EQ(dosSeek(h, 10, SeekStart), 10);
    int writer = dosOpen("LARGE.BIN", OpenReadWrite | OpenBinary);
    ASSERT_EQ(dosSeek(writer, 20000, SeekStart), 20000);
    ASSERT_EQ(dosWrite(writer, "written", 7), 7);
    ASSERT_EQ(dosRead(h, big.data(), 40000), 40000);
    // The expected copy is changed only now, because the earlier comparisons need the original
    // bytes. The read from 10 covers 20000, where the other handle wrote.
    bytes.replace(20000, 7, "written");
    EXPECT_EQ(big, bytes.substr(10, 40000));
    EXPECT_EQ(dosSeek(h, 90000, SeekStart), 90000);
    EXPECT_EQ(dosRead(h, big.data(), 40000), 10000);  // the end cuts it short
    // The buffer keeps its full 40000 bytes, so only the part just filled is compared.
    EXPECT_EQ(big.substr(0, 10000), bytes.substr(90000));
    EXPECT_EQ(dosRead(h, big.data(), 40000), 0);
    EXPECT_EQ(dosEof(h), 1);
    dosClose(writer);
    dosClose(h);
}

TEST_F(DosHandleTest, DuplicatesShareThePositionAndKeepTheMode) {
    put("dup.txt", "line1\r\nline2\r\n");
    int h = dosOpen("DUP.TXT", OpenReadOnly | OpenText);
    char b[8];
    ASSERT_EQ(dosRead(h, b, 3), 3);
    int d = dosDup(h);
    ASSERT_GT(d, 2);
    EXPECT_TRUE(dosIsText(d));
    EXPECT_EQ(dosTell(d), 3);
    ASSERT_EQ(dosRead(d, b, 4), 4);
    EXPECT_EQ(std::string(b, 4), "e1\nl");
    EXPECT_EQ(dosClose(d), 0);
    // The copy's four characters took five raw bytes from offset 3, because the CR was dropped: 3
    // + 5 = 8.
    EXPECT_EQ(dosTell(h), 8);  // the read through the copy moved the shared position
    dosClose(h);

    // Redirecting handle 1 into a file and back, as an output option does.
    std::fflush(stdout);
    int out = dosOpen("REDIR.TXT", OpenWriteOnly | OpenCreate | OpenTruncate | OpenText, PermWrite);
    ASSERT_GT(out, 2);
    int saved1 = dosDup(1);
    ASSERT_GT(saved1, 2);
    ASSERT_EQ(dosDup2(out, 1), 1);
    // Handle 1 is a duplicate in its own right, so closing the original leaves the file open for
    // the write below.
    dosClose(out);
    EXPECT_TRUE(dosIsText(1));
    EXPECT_EQ(dosWrite(1, "to file\n", 8), 8);
    ASSERT_EQ(dosDup2(saved1, 1), 1);
    dosClose(saved1);
    EXPECT_EQ(get("redir.txt"), "to file\r\n");
    EXPECT_EQ(dosDup(-1), -1);
    EXPECT_EQ(dosDup2(-1, 5), -1);
}

TEST(Clock, TicksAreMonotonicAt18Point2PerSecond) {
    const std::uint32_t first = biosTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    const std::uint32_t second = biosTicks();
    // 0.55 s is 10 ticks; a busy machine may only sleep longer.
    EXPECT_GE(second - first, 9u);
    // 200 ticks are about 11 seconds, which leaves room for a slow machine but still catches a
    // clock running far too fast.
    EXPECT_LE(second - first, 200u);
    EXPECT_GE(biosTicks(), second);
}

}  // namespace
