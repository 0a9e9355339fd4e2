// The one-key line editor over a caller's buffer, and the process-wide delimiter set.
#include "tui/lineedit.h"

#include <cstring>

#include "tui/video.h"

// Must be a power of two minus one, since Tab ORs it into the position: with 7, positions 0 to 7
// all lead to 8.
std::uint8_t tabMask = 7;

namespace {

const char defaultDelimiters[] = " \t";
const char* delimiters = defaultDelimiters;

void trimTrailingBlanks(char* text, int& length) {
    while (length > 0 && text[length - 1] == ' ') text[--length] = 0;
}

// Removes the character at pos; removing the last one also drops the blanks before it.
void deleteAt(char* text, int& length, int pos) {
    if (pos == length - 1) {
        text[--length] = 0;
        trimTrailingBlanks(text, length);
        return;
    }
    // Moving length - pos bytes takes the closing NUL along.
    std::memmove(text + pos, text + pos + 1, static_cast<std::size_t>(length - pos));
    --length;
}

// Callers check first that pos is below the buffer size; text already reaching pos keeps its
// characters.
void padTo(char* text, int& length, int pos) {
    while (length < pos) text[length++] = ' ';
    text[length] = 0;
}

}  // namespace

// Keeps the pointer, not a copy, so the string must outlive its use here; null brings back blank
// and tab.
void setDelimiters(const char* set) { delimiters = set ? set : defaultDelimiters; }

bool isDelimiter(char c) { return c == 0 || std::strchr(delimiters, c) != nullptr; }

LineEditor::LineEditor(int insertMode, int flags)
    : insert(static_cast<std::uint8_t>(insertMode)), modeFlags(static_cast<std::uint8_t>(flags)) {}

// The :: is needed: without it the method would call itself.
KeyCode LineEditor::readKey() { return ::readKey(); }

KeyCode LineEditor::translateKey(KeyCode key, const char*, int) { return key; }

int LineEditor::rejectChar(KeyCode, const char*, int) { return 0; }

// Applies one key and returns an edit code, or the key itself when nothing here gave a code, so
// the caller can act on it. The cursor may stand past the text's end, and the gap is filled with
// blanks only when something is typed there. With size below 1, position and length stay as they
// were.
int LineEditor::applyKey(char* text, int size, KeyCode key, int start) {
    if (size < 1) return key;
    // The text and its NUL stay inside the buffer: at most size - 1 characters.
    int len = static_cast<int>(strnlen(text, static_cast<std::size_t>(size)));
    if (len >= size) len = size - 1;
    std::memset(text + len, 0, static_cast<std::size_t>(size - len));
    int pos = start < 0 ? 0 : start;
    // Translation comes before the mappings below, so a bare 0x0009 returned by an override still
    // acts as Tab.
    key = translateKey(key, text, pos);
    // The character-only forms of Tab, Backspace and Enter mean the same keys.
    if (key == 0x0009) key = key::Tab;
    if (key == 0x0008) key = key::Backspace;
    if (key == 0x000D) key = key::Enter;

    const bool canEdit = editable();
    int result = key;
    switch (key) {
        // Leaves early, skipping the trimming of trailing blanks at the end.
        case key::Esc:
            position = static_cast<std::uint16_t>(pos);
            length = static_cast<std::uint16_t>(len);
            return editEsc;
        case key::Enter: result = editEnter; break;
        case key::Up: result = editUp; break;
        case key::Down: result = editDown; break;
        case key::Ins: insert = !insert; break;
        case key::Home:
            trimTrailingBlanks(text, len);
            pos = 0;
            break;
        case key::End:
            trimTrailingBlanks(text, len);
            pos = len;
            break;
        case key::Left:
            if (pos > 0)
                --pos;
            else if (modeFlags & editReportEdges)
                result = editBeforeStart;
            break;
        case key::Right:
            if (pos < size)
                ++pos;
            else if (modeFlags & editReportEdges)
                result = editAfterEnd;
            break;
        case key::CtrlLeft: {
            if (pos == 0) {
                result = editBeforeStart;
                break;
            }
            // Starts from the text's end if the cursor is beyond it. In "ab cd" from 5 the two
            // scans stop at 3, the start of "cd".
            int p = pos < len ? pos : len;
            while (p > 0 && isDelimiter(text[p - 1])) --p;
            while (p > 0 && !isDelimiter(text[p - 1])) --p;
            // Still on a delimiter means the scan ran through leading blanks to 0, so the cursor
            // stays put.
            if (isDelimiter(text[p]))
                result = editBeforeStart;  // no word before the cursor
            else
                pos = p;
            break;
        }
        case key::CtrlRight: {
            if (pos >= len) {
                result = editAfterEnd;
                break;
            }
            int p = pos;
            while (p < len && !isDelimiter(text[p])) ++p;
            while (p < len && isDelimiter(text[p])) ++p;
            pos = p;
            break;
        }
        case key::Tab: {
            if (!canEdit) break;
            // Distance to the next stop: at position 3 with mask 7, 7 - 3 + 1 = 5 blanks, ending
            // at 8.
            int n = ((pos | tabMask) - pos) + 1;
            int end = pos > len ? pos : len;  // the text once padded up to the cursor
            int newLen = insert ? end + n : (pos + n > end ? pos + n : end);
            // Tested before any byte changes, so a refused Tab leaves the text intact and returns
            // the key.
            if (newLen >= size) break;  // no room for the blanks and the NUL
            padTo(text, len, pos);
            if (insert) std::memmove(text + pos + n, text + pos, static_cast<std::size_t>(len - pos));
            std::memset(text + pos, ' ', static_cast<std::size_t>(n));
            len = newLen;
            text[len] = 0;
            pos += n;
            result = editChanged;
            break;
        }
        case key::Backspace:
            if (!canEdit) break;
            if (pos == 0) {
                result = editBackspaceAtStart;
                break;
            }
            // Past the text's end this only moves the cursor back; nothing is deleted.
            --pos;
            if (pos < len) {
                deleteAt(text, len, pos);
                result = editChanged;
            }
            break;
        case key::Del:
            if (!canEdit) break;
            if (pos >= len) {
                result = editDelAtEnd;
                break;
            }
            deleteAt(text, len, pos);
            result = editChanged;
            break;
        default: {
            // A key whose low byte is 0 carries no character and goes back to the caller
            // unchanged.
            const char ch = static_cast<char>(key & 0xFF);
            if (!canEdit || ch == 0 || rejectChar(key, text, pos)) break;
            if (pos >= size - 1) break;  // no room: the character and the NUL must fit
            if (pos >= len) {
                padTo(text, len, pos);
                text[pos] = ch;
                len = pos + 1;
            } else if (insert) {
                if (len >= size - 1) break;
                std::memmove(text + pos + 1, text + pos, static_cast<std::size_t>(len - pos));
                text[pos] = ch;
                ++len;
            } else {
                text[pos] = ch;
            }
            text[len] = 0;
            ++pos;
            result = editChanged;
            break;
        }
    }
    // A blank typed at the end is trimmed here but the cursor keeps its place: "ab" plus a blank
    // gives length 2, position 3, and a following c pads the gap again to "ab c".
    if (canEdit) {
        trimTrailingBlanks(text, len);
        std::memset(text + len, 0, static_cast<std::size_t>(size - len));
    }
    position = static_cast<std::uint16_t>(pos);
    length = static_cast<std::uint16_t>(len);
    return result;
}
