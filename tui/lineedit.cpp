// The one-key line editor over a caller's buffer, and the rules of tabs and delimiters.
// Keys are rules in a table; each works on a copy of the line as a string and a cursor.
#include "tui/lineedit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/terminal/video.h"

namespace {

// One key applied to the line: its text without the NUL, the cursor and the caller's buffer.
struct EditState {
    KeyCode key;
    std::string text;
    int pos;   // may lie beyond the text
    int size;  // the buffer's: the text stays below it, so that its NUL fits
};

int lengthOf(const std::string& text) { return static_cast<int>(text.size()); }

// The character at i; at the end of the text, the NUL that ends it.
char at(const std::string& text, int i) { return text[static_cast<std::size_t>(i)]; }

void trimTrailingBlanks(std::string& text) { text.erase(text.find_last_not_of(' ') + 1); }

void padTo(std::string& text, int pos) {
    if (lengthOf(text) < pos) text.resize(static_cast<std::size_t>(pos), ' ');
}

bool reportsEdges(const LineEditor& ed) { return (ed.modeFlags & editReportEdges) != 0; }

EditResult moveHome(LineEditor&, EditState& s) {
    trimTrailingBlanks(s.text);
    s.pos = 0;
    return EditResult::moved;
}

EditResult moveEnd(LineEditor&, EditState& s) {
    trimTrailingBlanks(s.text);
    s.pos = lengthOf(s.text);
    return EditResult::moved;
}

EditResult moveLeft(LineEditor& ed, EditState& s) {
    if (s.pos > 0) {
        --s.pos;
        return EditResult::moved;
    }
    return reportsEdges(ed) ? EditResult::beforeStart : EditResult::moved;
}

// The cursor may go beyond the text, up to the buffer's size.
EditResult moveRight(LineEditor& ed, EditState& s) {
    if (s.pos < s.size) {
        ++s.pos;
        return EditResult::moved;
    }
    return reportsEdges(ed) ? EditResult::afterEnd : EditResult::moved;
}

EditResult wordLeft(LineEditor& ed, EditState& s) {
    if (s.pos == 0) return EditResult::beforeStart;
    int p = std::min(s.pos, lengthOf(s.text));
    while (p > 0 && ed.rules->isDelimiter(at(s.text, p - 1))) --p;
    while (p > 0 && !ed.rules->isDelimiter(at(s.text, p - 1))) --p;
    if (ed.rules->isDelimiter(at(s.text, p))) return EditResult::beforeStart;  // no word before the cursor
    s.pos = p;
    return EditResult::moved;
}

EditResult wordRight(LineEditor& ed, EditState& s) {
    const int len = lengthOf(s.text);
    if (s.pos >= len) return EditResult::afterEnd;
    int p = s.pos;
    while (p < len && !ed.rules->isDelimiter(at(s.text, p))) ++p;
    while (p < len && ed.rules->isDelimiter(at(s.text, p))) ++p;
    s.pos = p;
    return EditResult::moved;
}

// Blanks up to the next tab stop, inserted or written over the text.
EditResult insertTab(LineEditor& ed, EditState& s) {
    const int n = ((s.pos | ed.rules->tabMask) - s.pos) + 1;
    const int end = std::max(s.pos, lengthOf(s.text));  // the text once padded up to the cursor
    const int newLength = ed.insert ? end + n : std::max(s.pos + n, end);
    if (newLength >= s.size) return EditResult::notMine;  // no room for the blanks and the NUL
    padTo(s.text, s.pos);
    const auto from = static_cast<std::size_t>(s.pos), count = static_cast<std::size_t>(n);
    if (ed.insert)
        s.text.insert(from, count, ' ');
    else
        s.text.replace(from, count, count, ' ');
    s.pos += n;
    return EditResult::changed;
}

EditResult backspace(LineEditor&, EditState& s) {
    if (s.pos == 0) return EditResult::backspaceAtStart;
    --s.pos;
    if (s.pos >= lengthOf(s.text)) return EditResult::moved;  // beyond the end: only a move
    s.text.erase(static_cast<std::size_t>(s.pos), 1);
    return EditResult::changed;
}

EditResult deleteAtCursor(LineEditor&, EditState& s) {
    if (s.pos >= lengthOf(s.text)) return EditResult::delAtEnd;
    s.text.erase(static_cast<std::size_t>(s.pos), 1);
    return EditResult::changed;
}

// Any other key is typing: its character byte goes in at the cursor, padded up to it.
EditResult typeChar(LineEditor& ed, EditState& s) {
    const char ch = static_cast<char>(s.key & 0xFF);
    if (ch == 0 || ed.rejectChar(s.key, s.text.c_str(), s.pos)) return EditResult::notMine;
    if (s.pos >= s.size - 1) return EditResult::notMine;  // the character and the NUL must fit
    const auto from = static_cast<std::size_t>(s.pos);
    if (s.pos >= lengthOf(s.text)) {
        padTo(s.text, s.pos);
        s.text.push_back(ch);
    } else if (!ed.insert) {
        s.text[from] = ch;
    } else if (lengthOf(s.text) < s.size - 1) {
        s.text.insert(from, 1, ch);
    } else {
        return EditResult::notMine;  // full
    }
    ++s.pos;
    return EditResult::changed;
}

template <EditResult result>
EditResult report(LineEditor&, EditState&) {
    return result;
}

EditResult toggleInsert(LineEditor& ed, EditState&) {
    ed.insert = !ed.insert;
    return EditResult::insertToggled;
}

struct KeyRule {
    KeyCode key;
    bool edits;  // a key that edits is not the editor's unless it is editable
    EditResult (*apply)(LineEditor&, EditState&);
};

// clang-format off
const KeyRule keyRules[] = {
//   key              edits  rule
    {key::Esc,        false, report<EditResult::esc>},
    {key::Enter,      false, report<EditResult::enter>},
    {key::Up,         false, report<EditResult::up>},
    {key::Down,       false, report<EditResult::down>},
    {key::Ins,        false, toggleInsert},
    {key::Home,       false, moveHome},
    {key::End,        false, moveEnd},
    {key::Left,       false, moveLeft},
    {key::Right,      false, moveRight},
    {key::CtrlLeft,   false, wordLeft},
    {key::CtrlRight,  false, wordRight},
    {key::Tab,        true,  insertTab},
    {key::Backspace,  true,  backspace},
    {key::Del,        true,  deleteAtCursor},
};
// Every other key is typing.
const KeyRule typing = {0, true, typeChar};

// The character-only forms of Tab, Backspace and Enter mean the same keys.
const std::pair<KeyCode, KeyCode> sameKeys[] = {
    {0x0009, key::Tab}, {0x0008, key::Backspace}, {0x000D, key::Enter},
};
// clang-format on

const KeyRule& ruleOf(KeyCode key) {
    for (const KeyRule& r : keyRules)
        if (r.key == key) return r;
    return typing;
}

}  // namespace

bool TextRules::isDelimiter(char c) const { return c == 0 || std::strchr(delimiters, c) != nullptr; }

LineEditor::LineEditor(int insertMode, int flags)
    : insert(static_cast<std::uint8_t>(insertMode)), modeFlags(static_cast<std::uint8_t>(flags)) {}

// The :: is needed: without it the method would call itself.
KeyCode LineEditor::readKey() { return ::readKey(); }

KeyCode LineEditor::translateKey(KeyCode key, const char*, int) { return key; }

int LineEditor::rejectChar(KeyCode, const char*, int) { return 0; }

EditResult LineEditor::applyKey(char* text, int size, KeyCode key, int start) {
    if (size < 1) return EditResult::notMine;
    const auto room = static_cast<std::size_t>(size);
    // The text and its NUL stay inside the buffer: at most size - 1 characters.
    const std::size_t len = std::min(strnlen(text, room), room - 1);
    std::memset(text + len, 0, room - len);
    EditState s{0, std::string(text, len), start < 0 ? 0 : start, size};
    s.key = translateKey(key, text, s.pos);
    for (const auto& [form, same] : sameKeys)
        if (s.key == form) s.key = same;
    const KeyRule& rule = ruleOf(s.key);
    const EditResult result = rule.edits && !editable() ? EditResult::notMine : rule.apply(*this, s);
    // Trailing blanks never stay in an editable line (so deleting the last character drops the
    // blanks before it too); Esc leaves the line as it came.
    if (editable() && result != EditResult::esc) trimTrailingBlanks(s.text);
    std::memcpy(text, s.text.data(), s.text.size());
    std::memset(text + s.text.size(), 0, room - s.text.size());
    position = static_cast<std::uint16_t>(s.pos);
    length = static_cast<std::uint16_t>(s.text.size());
    return result;
}
