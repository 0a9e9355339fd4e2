// The one-key line editor: cursor and word moves, insert/overwrite typing, deletion, tabs.
#pragma once
#include <cstdint>

#include "common/errors.h"
#include "platform/terminal/keys.h"

// The tab stops and word delimiters that an editor and the windows of one run follow; the
// run owns them and its objects point at them.
struct TextRules {
    std::uint8_t tabMask = 7;        // a tab at column c advances to (c OR tabMask) + 1
    const char* delimiters = " \t";  // not copied
    // True when c is in the set or is NUL.
    bool isDelimiter(char c) const;
};

// Blank and tab, and tab stops every eight columns.
inline constexpr TextRules defaultTextRules{};

// What applyKey made of a key.
enum class EditResult {
    esc,               // the edit of the line ends; nothing trimmed
    enter,
    beforeStart,       // a move before the start of the line
    afterEnd,          // a move after the end of the line
    up,
    down,
    backspaceAtStart,  // editable only
    delAtEnd,          // at or beyond the end of the text; editable only
    changed,           // the text changed
    moved,             // a move that stayed inside the line, Backspace beyond the end among them
    insertToggled,     // Ins
    notMine,           // not applied (not an editor key, refused, no room, not editable): the
                       // caller's key to handle
};

// modeFlags bits.
inline constexpr std::uint8_t editEditable = 0x01;
inline constexpr std::uint8_t editReportEdges = 0x02;

class LineEditor : public Object {
public:
    std::uint16_t position = 0;  // cursor index; may lie beyond the text, up to the buffer size
    std::uint16_t length = 0;    // text length, taken afresh by every applyKey
    std::uint8_t insert = 1;     // 1 insert, 0 overwrite
    std::uint8_t modeFlags = 0;  // editEditable, editReportEdges
    const TextRules* rules = &defaultTextRules;  // not owned

    LineEditor(int insert, int modeFlags);
    ~LineEditor() override = default;

    // The next key; the default waits for one from the keyboard.
    virtual KeyCode readKey();
    // Applied to every key before it is interpreted; the default returns it unchanged.
    virtual KeyCode translateKey(KeyCode key, const char* text, int position);
    // Non-zero refuses a typed character (applyKey then gives notMine); the default is 0.
    virtual int rejectChar(KeyCode key, const char* text, int position);

    // Applies one key to the NUL-terminated text in a buffer of bufferSize bytes, the cursor
    // at start, and zero-fills the buffer after the text. The text never grows past
    // bufferSize - 1 characters, so its NUL always fits; a position at or beyond the buffer
    // size is no room for a character.
    EditResult applyKey(char* text, int bufferSize, KeyCode key, int start);

    bool editable() const { return (modeFlags & editEditable) != 0; }
};
