// The clipboard service in the steps a DOS box offers: the terminal's (OSC 52) or an in-memory one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one format served: text in the OEM code page (CP866).
inline constexpr int clipboardOemText = 7;

// Presence test. For the terminal service this asks the terminal for its clipboard and waits
// about 300 ms for the answer, which is kept until clipboardClose.
bool clipboardPresent();
void clipboardOpen();
// Size in bytes of the data held in format (0 when there is none).
std::uint32_t clipboardSize(int format);
// Copies at most capacity bytes of the data in format into buffer; no NUL is added.
// Returns the number of bytes copied.
std::size_t clipboardCopy(int format, char* buffer, std::size_t capacity);
void clipboardClose();

// Offers text (CP866 bytes, lines ended by LF) to the clipboard: the in-memory one holds it
// from now on; the terminal's is sent it as UTF-8 (clipboardSetSequence) while the screen is
// in use, and takes it where the terminal allows that.
void clipboardOffer(std::string_view text);
// The same with the text's own characters: utf8 is what the terminal's clipboard is sent, text
// its CP866 form that the in-memory one holds.
void clipboardOffer(std::string_view text, std::string_view utf8);
// ESC ] 52 ; c ; base64 of the text as UTF-8 BEL.
std::string clipboardSetSequence(std::string_view text);
std::string clipboardSetSequenceOfUtf8(std::string_view utf8);

// From now on the clipboard is in memory and holds text (CP866 bytes); a null text makes the
// service absent.
void setMemoryClipboard(const char* text);
void setMemoryClipboard(std::string_view text);
// Back to the terminal's clipboard.
void useTerminalClipboard();

// Takes the text out of an OSC 52 answer: ESC ] 52 ; Pc ; base64 ended by BEL or by ESC \ .
// (Pc may be empty). The base64 carries UTF-8, returned as CP866 with '?' for characters that
// have no form there. Returns false when reply is not such an answer.
bool parseClipboardReply(std::string_view reply, std::string& text);

// Asks the terminal at ttyPath itself (raw mode for the moment of the query) and returns the
// raw answer; false when the device cannot be opened or nothing came within timeoutMs.
bool queryTerminalDevice(const char* ttyPath, std::string& reply, int timeoutMs);
