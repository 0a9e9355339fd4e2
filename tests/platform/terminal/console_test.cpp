// Standard streams as DOS text streams, the bell, the abnormal end, the exit helpers.
#include "platform/terminal/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "support/files.h"
#include "support/tempdir.h"

namespace {

using vxtest::TempDir;

using vxtest::readFile;

// Points descriptor fd at target for the life of the object.
struct Redirect {
    int fd, saved;
    // The original must be duplicated before dup2, which closes whatever fd referred to. The
    // destructor puts it back, even if the test pointed fd elsewhere in between.
    Redirect(int fd, int target) : fd(fd), saved(::dup(fd)) { ::dup2(target, fd); }
    ~Redirect() {
        ::dup2(saved, fd);
        ::close(saved);
    }
};

int openFile(const std::string& name) { return ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600); }

// A pseudo-terminal in raw mode, so the master reads exactly the bytes written.
struct Pty {
    int master = -1, slave = -1;
    Pty() {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // program.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        // Raw mode switches off the terminal's own output processing, which would turn LF into CR
        // LF. A CR seen by the master therefore comes from the code under test.
        termios t;
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
    // What the master has, waiting a moment for bytes still on their way through the pty.
    std::string drain() {
        std::string data;
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        // Reading ends once 200 ms pass without data. The POLLIN check also stops the loop on a
        // bare hangup, which poll would report at once every time.
        while (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            data.append(buf, n);
        }
        return data;
    }
};

// Runs body in a child process; returns its wait status.
template <class Body>
int inChild(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // A body that returns normally counts as status 0. _exit keeps the child from running the
        // exit handlers and flushing the stdio buffers copied from the test program.
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // This is the raw wait status, so callers check WIFEXITED before they take the exit code.
    return status;
}

}  // namespace

TEST(Console, AFileGetsCp866WithCrLf) {
    TempDir dir;
    int fd = openFile(dir.file("out"));
    {
        Redirect r(1, fd);
        // Each LF gains a CR even where one already stands before it, so \r\n becomes \r\r\n. ESC
        // and the CP866 bytes reach a file unchanged.
        EXPECT_TRUE(writeStdout("a\n\x8D\xA5\xE2\n\n\x1B\r\n"));
        EXPECT_TRUE(writeStdout("", 0));
        EXPECT_TRUE(writeStdout("x\0y", 3));
    }
    ::close(fd);
    // The explicit length of 17 is needed because the expected text holds a zero byte, where a
    // plain literal would end.
    EXPECT_EQ(readFile(dir.file("out")), std::string("a\r\n\x8D\xA5\xE2\r\n\r\n\x1B\r\r\nx\0y", 17));
}

TEST(Console, StandardErrorIsATextStreamToo) {
    TempDir dir;
    int fd = openFile(dir.file("err"));
    {
        Redirect r(2, fd);
        writeStderr("e\n");
    }
    ::close(fd);
    EXPECT_EQ(readFile(dir.file("err")), "e\r\n");
}

TEST(Console, ATerminalGetsUtf8AndGlyphsDecidedAtEachWrite) {
    TempDir dir;
    Pty pty;
    int fd = openFile(dir.file("out"));
    {
        Redirect r(1, pty.slave);
        writeStdout("\x1B[31m\x8D\xA5\xE2\tok\n");
        ::dup2(fd, 1);   // as the builder's -f does in the middle of a run
        writeStdout("\x8D\n");
        ::dup2(pty.slave, 1);
        // Written as text, the BEL code becomes its glyph and does not ring.
        writeStdout("\x07\n");
    }
    ::close(fd);
    // The middle line is absent here because descriptor 1 was the file at that moment: the form is
    // chosen anew for each write, not once at the start.
    EXPECT_EQ(pty.drain(), "←[31mНет\tok\r\n•\r\n");
    EXPECT_EQ(readFile(dir.file("out")), "\x8D\r\n");
}

// VXCHARSET set (or unset, for nullptr) for the life of the object.
struct Charset {
    std::string saved;
    // Tells a variable that was not set from one set to an empty value, so that the destructor
    // restores either state exactly.
    bool had;
    explicit Charset(const char* value) : had(std::getenv("VXCHARSET") != nullptr) {
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (had) saved = std::getenv("VXCHARSET");
        if (value) ::setenv("VXCHARSET", value, 1);
        else ::unsetenv("VXCHARSET");
    }
    ~Charset() {
        if (had) ::setenv("VXCHARSET", saved.c_str(), 1);
        else ::unsetenv("VXCHARSET");
    }
};

// What a file gets from writeStdout (CP866 text) and writeStdoutUtf8 (a source's UTF-8 line).
std::string fileForm(bool utf8Line, const std::string& bytes) {
    TempDir dir;
    int fd = openFile(dir.file("out"));
    {
        // The inner scope gives standard output back before the file is closed and read.
        Redirect r(1, fd);
        if (utf8Line) writeStdoutUtf8(bytes.data(), bytes.size());
        else writeStdout(bytes.data(), bytes.size());
    }
    ::close(fd);
    return readFile(dir.file("out"));
}

TEST(Console, VxcharsetUtf8GivesFilesAndPipesUtf8WithLf) {
    // The name counts in either case and with or without the hyphen; the other values, empty and
    // unset included, leave CP866 with CR LF.
    struct Row { const char* value; bool utf8; } rows[] = {
        {"UTF-8", true}, {"utf-8", true}, {"UTF8", true}, {"utf8", true},
        {nullptr, false}, {"", false}, {"CP866", false}, {"IBM866", false}, {"koi8-r", false},
    };
    const std::string text = "a\n\x8D\xA5\xE2\x1B\n";
    const std::string line = "«копия» — ок\n";
    for (const Row& row : rows) {
        Charset charset(row.value);
        const char* name = row.value ? row.value : "(unset)";
        {
            int null = ::open("/dev/null", O_WRONLY);
            Redirect r(1, null);
            // /dev/null is not a terminal, so the variable alone decides the answer.
            EXPECT_EQ(stdoutTakesUtf8(), row.utf8) << name;
            ::close(null);
        }
        if (row.utf8) {
            EXPECT_EQ(fileForm(false, text), "a\nНет\x1B\n") << name;  // controls kept as they are
            EXPECT_EQ(fileForm(true, line), "«копия» — ок\n") << name;   // the line's own bytes
        } else {
            EXPECT_EQ(fileForm(false, text), "a\r\n\x8D\xA5\xE2\x1B\r\n") << name;
            // CP866 has no angle quotes or long dash, so they become a plain quote and a hyphen,
            // while the Cyrillic letters turn into single bytes.
            EXPECT_EQ(fileForm(true, line), "\"\xAA\xAE\xAF\xA8\xEF\" - \xAE\xAA\r\n") << name;
        }
    }
}

TEST(Console, AUtf8LineReachesATerminalAsItIsButForControls) {
    Pty pty;
    // With the variable unset, only the terminal can be the reason for UTF-8.
    Charset charset(nullptr);
    {
        Redirect r(1, pty.slave);
        EXPECT_TRUE(stdoutTakesUtf8());
        // The bytes C2 9B encode the control U+009B, which a terminal may take as the start of a
        // sequence just like ESC [. It comes out as a question mark, and ESC as an arrow.
        const std::string line = "“копия”\x1B[2J\xC2\x9B\n";
        writeStdoutUtf8(line.data(), line.size());
    }
    EXPECT_EQ(pty.drain(), "“копия”←[2J?\r\n");
}

TEST(Console, ClosedStandardDescriptorsAreGuarded) {
    // A child is used because closing these descriptors would upset the test program itself.
    int status = inChild([] {
        ::close(0);
        ::close(2);
        guardStandardHandles();
        bool open = ::fcntl(0, F_GETFD) != -1 && ::fcntl(1, F_GETFD) != -1 && ::fcntl(2, F_GETFD) != -1;
        // open returns the lowest free number, so a result above 2 proves that all three standard
        // slots are filled. Otherwise a data file could land on 2 and receive error messages.
        int data = ::open("/dev/null", O_RDONLY);
        ::_exit(open && data > 2 ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Console, TheBellGoesToTheControllingTerminalOnly) {
    TempDir dir;
    Pty pty;
    std::string out = dir.file("out"), pts = ::ptsname(pty.master);
    int status = inChild([&] {
        ::setsid();
        int fd = openFile(out);
        ::dup2(fd, 1);
        soundBell();   // no controlling terminal yet: silent
        // O_NOCTTY is left out on purpose here, since the open has to give the new session its
        // controlling terminal.
        int tty = ::open(pts.c_str(), O_RDWR);   // a session leader takes it as its terminal
        if (tty < 0) ::_exit(2);
        soundBell();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // One BEL for two calls: the call made before the terminal was opened left nothing behind.
    EXPECT_EQ(pty.drain(), "\a");
    EXPECT_EQ(readFile(out), "");
}

TEST(Console, ABackgroundJobIsNotStoppedByTheBell) {
    Pty pty;
    std::string pts = ::ptsname(pty.master);
    int status = inChild([&] {
        ::setsid();
        int tty = ::open(pts.c_str(), O_RDWR);
        if (tty < 0) ::_exit(2);
        termios t;
        ::tcgetattr(tty, &t);
        // With TOSTOP set, a write from a background job raises SIGTTOU, which stops the job by
        // default.
        t.c_lflag |= TOSTOP;
        ::tcsetattr(tty, TCSANOW, &t);
        pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);  // a job of its own, not the terminal's foreground
            soundBell();
            ::_exit(0);
        }
        // WUNTRACED makes the wait return for a stopped job too; without it a stopped job would
        // hang the test.
        int js = 0;
        ::waitpid(job, &js, WUNTRACED);
        if (WIFSTOPPED(js)) {
            ::kill(job, SIGKILL);
            ::waitpid(job, &js, 0);
            ::_exit(3);
        }
        soundBell();  // the foreground rings
        ::_exit(WIFEXITED(js) && WEXITSTATUS(js) == 0 ? 0 : 4);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(pty.drain(), "\a");
}

namespace {
// Kept outside the test because the restore hook is a plain function and cannot capture a
// descriptor. It is set in the child, so the parent's copy stays -1.
int restoreMarker = -1;
void markRestore() {
    if (::write(restoreMarker, "R", 1) != 1) ::_exit(4);
}
}  // namespace

TEST(Console, AFailedCheckRestoresReportsAndEndsWithStatus3) {
    TempDir dir;
    std::string err = dir.file("err"), marker = dir.file("restored");
    int status = inChild([&] {
        int fd = openFile(err);
        ::dup2(fd, 2);
        restoreMarker = openFile(marker);
        setTerminalRestore(markRestore);
        // This call must not return: if it did, the child would end with status 0 and the check
        // for 3 would fail.
        checkFailed("\"clearfLink\"", "fmgr\\filemgr", 142);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readFile(err),
              "Check failed: \"clearfLink\", file fmgr\\filemgr, line 142\r\n"
              "Abnormal program termination\r\n");
    // A single R shows that the restore hook ran exactly once.
    EXPECT_EQ(readFile(marker), "R");
}

TEST(Console, ProgramNameAndExitStatus) {
    struct Case { const char* argv0; const char* name; };
    // Both kinds of slash end a directory part, and the last one of either kind counts, so a/b\c
    // gives c. A path that ends in a slash leaves an empty name.
    const Case cases[] = {
        {"/usr/local/bin/vxbuild", "vxbuild"}, {"C:\\TOOLS\\VXVIEW.EXE", "VXVIEW.EXE"},
        {"vxbuild", "vxbuild"}, {"a/b\\c", "c"}, {"./dir/", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(programName(c.argv0), c.name) << c.argv0;
    // Only the low eight bits reach the parent process: -8 becomes 256 - 8 = 248, and 0x1FF
    // becomes 0xFF.
    EXPECT_EQ(exitStatus(-8), 248);
    EXPECT_EQ(exitStatus(-1), 255);
    EXPECT_EQ(exitStatus(0), 0);
    EXPECT_EQ(exitStatus(3), 3);
    EXPECT_EQ(exitStatus(0x1FF), 0xFF);
}
