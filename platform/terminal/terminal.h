// The controlling terminal of the viewer: taking it over, putting it back, its bytes and signals.
#pragma once
#include <string_view>

// While one lives, a stop or a continue (SIGTSTP, SIGCONT) waits for it on the calling thread,
// so that their handlers never find a take-over, a restore or an update half done. A thread
// started meanwhile inherits the hold and never takes them at all.
class JobSignalsHeld {
public:
    JobSignalsHeld();
    ~JobSignalsHeld();
    JobSignalsHeld(const JobSignalsHeld&) = delete;
    JobSignalsHeld& operator=(const JobSignalsHeld&) = delete;

private:
    alignas(8) unsigned char saved_[128];  // the signal mask before
};

// Opens the controlling terminal once and installs the signal handlers: termination (SIGTERM,
// SIGHUP, SIGINT, SIGQUIT) is asked for; SIGTSTP gives the terminal back and stops, and after
// SIGCONT (or at once, when the system drops the stop for want of job control) the next
// screen update takes it again and repaints; any other fatal signal that
// can be caught puts the terminal back before it ends the process.
// False when there is none (then nothing else here does anything).
bool terminalOpen();
bool terminalIsOpen();

// Raw mode (no echo, no signals from Ctrl-C/Ctrl-Z/Ctrl-\, no flow control), the alternate
// screen, autowrap off, the richer key forms requested. Does nothing when already taken.
void terminalTakeOver();
bool terminalTaken();

// Mouse reporting in the SGR form (1006), with drags (1002), from the next take-over on (at
// once when the terminal is taken): only where TERM names a terminal known to send that form,
// since an older one would send reports whose bytes read as keys. Off until asked for.
void terminalSetMouse(bool on);
bool terminalReportsMouse(const char* term);

// Gives the terminal back as a stop does (modes, main screen), runs the shell command line in
// it and waits for the command; the next screen update takes the terminal again and repaints
// all. The command's exit status; -1 when there is no terminal or it could not be run.
int terminalRunCommand(const char* command);

// Puts every mode back as it was before terminalTakeOver. Idempotent; async-signal-safe.
void terminalRestore();

// Writes all bytes (one write unless the terminal takes them in parts) while the terminal is
// taken; nothing once a stop gave it back.
void terminalWrite(std::string_view bytes);

// Current size of the terminal; false when unknown.
bool terminalSize(int& rows, int& columns);
// True once after the terminal changed its size.
bool terminalResized();

// Waits up to timeoutMs (-1: no limit) for one input byte. Returns the byte, -1 on timeout,
// -2 when a termination signal arrived or the terminal is gone, terminalReadResize when the
// terminal changed its size or was given back by a stop during the wait (a byte that came too
// is left for the next call).
inline constexpr int terminalReadResize = -3;
int terminalReadByte(int timeoutMs);

// The terminal's erase character from its modes (0x7F or 0x08); 0x7F when unknown.
int terminalEraseByte();

// Set by SIGTERM, SIGHUP, SIGINT, SIGQUIT (and requestTermination); a second signal restores and exits.
bool terminalTerminationPending();
void terminalRequestTermination();
void terminalClearTermination();

// A TERM value names a terminal that takes the screen's sequences: set, not empty, not "dumb".
bool terminalTypeUsable(const char* term);
// The window can be shown: standard input and output are terminals, TERM is usable and the
// controlling terminal opens.
bool terminalUsable();

// While the terminal is taken: its main screen (what was there before the take-over) is shown,
// with the cursor, or the alternate screen again with the cursor hidden; its cells are
// the caller's to repaint.
void terminalShowMainScreen(bool shown);
