// Standard output and error as DOS text streams, the bell, the abnormal end, exit helpers.
#pragma once
#include <cstddef>

// Opens /dev/null for any of descriptors 0-2 that is closed, so that no data file can
// ever get one of them. Call first thing in main.
void guardStandardHandles();

// A closed pipe and a file size limit make writes fail (EPIPE, EFBIG) instead of ending the
// process, so that the libraries are still saved and the failure is reported.
void ignoreWriteSignals();

// True once a write to standard output has failed in this process.
bool standardOutputFailed();

// Writes CP866 bytes to standard output as a DOS text stream: every LF becomes CR LF. A file
// or pipe gets the CP866 bytes; a terminal (checked at every call, since fd 1 may be
// redirected meanwhile) gets UTF-8 with every control byte but LF and TAB as its PC glyph.
// With VXCHARSET=UTF-8 (or UTF8, any case) a file or pipe gets the text in UTF-8 with LF
// line ends instead; any other value, or none, keeps CP866 with CR LF.
// Returns non-zero when everything was written.
int writeStdout(const char* bytes, std::size_t length);
int writeStdout(const char* text);
// The same for standard error.
int writeStderr(const char* bytes, std::size_t length);
int writeStderr(const char* text);

// Whether standard output takes UTF-8 now (a terminal, or a file or pipe under VXCHARSET=UTF-8).
bool stdoutTakesUtf8();
// Writes UTF-8 text (a source's own line) to standard output: unchanged where it takes UTF-8
// (on a terminal with every control character but LF and TAB shown as a glyph), in its
// CP866 text form (cp866::fromUtf8Text) elsewhere; the line ends as writeStdout's.
int writeStdoutUtf8(const char* bytes, std::size_t length);

// A BEL byte to the controlling terminal, never to standard output; silent without one, and
// in a background job when the terminal stops background output.
void soundBell();

// The screen registers its restore here; it must be idempotent. nullptr removes it.
void setTerminalRestore(void (*restore)());
// Calls the registered restore, if any (normal end and signal paths use it too).
void restoreTerminal();

// A failed internal check: restores the terminal, writes
// "Check failed: <text>, file <file>, line <line>" and "Abnormal program termination"
// to standard error and ends the process with status 3, running no exit handlers.
[[noreturn]] void checkFailed(const char* text, const char* file, int line);

// argv[0] from the character after its last '/' or '\'.
const char* programName(const char* argv0);

// The process exit status of a 16-bit program status: its low 8 bits (-8 gives 248).
inline int exitStatus(int status) { return status & 0xFF; }
