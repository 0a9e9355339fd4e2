// Keys from terminal bytes: byte sources, the table-driven decoder, the key queue and shift state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keys.h"

// What the mouse did, as a terminal reports it in its SGR form (ESC [ < b ; x ; y M or m).
enum class MouseAction : std::uint8_t { none, press, release, drag, wheelUp, wheelDown };
struct MouseReport {
    MouseAction action = MouseAction::none;
    std::uint8_t button = 0;  // 0 left, 1 middle, 2 right (press, release and drag)
    std::int16_t row = 0, column = 0;  // screen cell, from 0
};
// Largest row or column a report may name; one beyond is no report of a screen of ours.
inline constexpr int maxMouseCoordinate = 4096;

// One decoded key.
struct KeyEvent {
    KeyCode code = 0;      // as the standard BIOS read delivers it; key::Mouse for a report
    KeyCode enhanced = 0;  // as the enhanced read delivers it
    std::uint8_t shift = 0;  // shiftLeft / shiftCtrl / shiftAlt of this key (none for the mouse)
    MouseReport mouse = {};  // of key::Mouse
    // Scripted only: no key, the screen takes this size here (screenResize) and reading goes on.
    std::int16_t resizeRows = 0, resizeColumns = 0;
};

// Bytes for the decoder. get() returns the next byte (0-255), or -1 when none comes within
// the short time a sequence may take (a real source) or the input has ended (a string).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    int get();
    // Pushes a byte back; the next get() returns it (last pushed, first returned).
    void unget(int byte);

protected:
    virtual int fetch() = 0;
    bool hasPushedBack() const { return !back_.empty(); }

private:
    std::vector<int> back_;
};

class StringByteSource : public ByteSource {
public:
    explicit StringByteSource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t remaining() const { return bytes_.size() - pos_; }

protected:
    int fetch() override;

private:
    std::string bytes_;
    std::size_t pos_ = 0;
};

enum class DecodeResult {
    accepted,  // a key: in the event
    rejected,  // nothing taken (no input)
    ignored,   // bytes taken that make no key (unknown sequence, focus report, broken UTF-8)
    reply,     // a terminal answer (OSC or DCS string, ESC and terminator included): in reply
};

// Decodes one key or terminal answer from the front of the input.
// Example: ESC [ 1 ; 5 D is Ctrl-Left (0x7300, Ctrl); ESC [ 1 3 ; 5 u is Ctrl-Enter (0x1C0A).
// A mouse report is key::Mouse with its report: ESC [ < 0 ; 5 ; 3 M is a left press at row 2,
// column 4. A report that is malformed or cut short is dropped whole (ignored), and so is the
// old form ESC [ M and three bytes.
DecodeResult decodeInput(ByteSource& in, KeyEvent& event, std::string& reply);

// The byte the terminal sends for Backspace (its erase character); 0x7F unless the terminal
// says 0x08, in which case 0x08 is Backspace rather than Ctrl-H.
void setEraseByte(int byte);

// Terminals whose sequences for the same keys differ: the Linux console sends Shift-F1 as
// ESC [ 25 ~ and Shift-Tab as ESC Tab; rxvt sends Shift-F1 as ESC [ 23 ~ (xterm's F11).
// The key queue takes the dialect from TERM when it first reads the terminal.
enum class KeyDialect { xterm, linuxConsole, rxvt };
void setKeyDialect(KeyDialect dialect);
KeyDialect keyDialectOfTerm(const char* term);

// The key queue over the screen's backend. Waiting reads bring the screen up to date first.
// A pending termination (SIGTERM, SIGHUP, SIGINT) makes every read deliver Esc.
// On the headless backend a read with nothing queued delivers Esc too, so no loop hangs.
KeyCode keyboardRead(bool enhanced);
KeyCode keyboardPeek(bool enhanced);  // 0 when nothing is waiting
// Modifiers of the last key read: standard form in the low byte, enhanced bits above.
std::uint16_t keyboardShiftState(bool enhanced);
// The report of the last key read when it was key::Mouse.
MouseReport keyboardMouse();

// Scripted input for the headless backend (and for tests of the queue).
void keyboardPush(KeyCode code, std::uint8_t shift = 0);
void keyboardPush(const KeyEvent& event);
// A terminal resize at this place of the queue, for the headless backend.
void keyboardPushResize(int rows, int columns);
// Bytes as a terminal would send them, decoded into the queue.
void keyboardScript(std::string_view bytes);
std::size_t keyboardPending();
void keyboardClear();

// Writes query to the terminal and waits up to timeoutMs for an OSC answer (ESC ] ... BEL or
// ESC ] ... ESC \), keeping every key that arrives meanwhile queued. False when the terminal
// screen is not in use or no answer came.
bool terminalQuery(const char* query, std::string& reply, int timeoutMs);

// Termination requested by a signal (or by requestTermination): the key loops end as on Esc.
bool terminationPending();
void requestTermination();
void clearTermination();
