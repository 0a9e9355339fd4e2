// Line editor: (text, position, key, mode) to (result, text, position), the slots, delimiters.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tui/headless_screen.h"
#include "tui/lineedit.h"

// Results by name, so that a failing row reads "notMine" rather than a number.
void PrintTo(EditResult r, std::ostream* os) {
    // The result's number is the index, so the names stand in the order of EditResult's values; a
    // new result needs its name at the same place, or rows print a wrong name or read past the
    // array.
    static const char* const names[] = {"esc",     "enter",    "beforeStart",      "afterEnd",
                                        "up",      "down",     "backspaceAtStart", "delAtEnd",
                                        "changed", "moved",    "insertToggled",    "notMine"};
    *os << names[static_cast<int>(r)];
}

namespace {

// Joined with | in the rows; 0 is a line that can be moved over but not changed. With R, Left at 0
// gives beforeStart where E alone gives moved; word moves report the edges without it.
constexpr int E = editEditable, R = editReportEdges;

// One key press: the first five fields go in, the next three are expected back. The text and its
// NUL must fit in size, since the test copies it there unchecked.
struct EditCase {
    const char* text;
    int position;
    KeyCode key;
    int insert;
    int flags;
    EditResult result;
    const char* after;
    int positionAfter;
    // Bytes in the buffer, the NUL included: with 8, the last position that can take a character
    // is 6.
    int size = 32;
};

// A key with a character and no scan code. The step through unsigned char keeps a character above
// 0x7F from spreading its sign into the scan code byte.
constexpr KeyCode ch(char c) { return static_cast<KeyCode>(static_cast<unsigned char>(c)); }

// Tab stops lie at multiples of 8: Tab at 3 in "abcdef" puts in five blanks and ends at 8. Room
// counts the NUL: seven characters and eight blanks need exactly 16 bytes and pass, eight
// characters need 17 and are refused. Blanks at the end are not kept as text, yet the position
// still counts them, so it may stand beyond the length.
const EditCase editCases[] = {
    // typing
    {"abc", 5, ch('x'), 1, E, EditResult::changed, "abc  x", 6},    // beyond the end: padded
    {"abc", 3, ch(' '), 1, E, EditResult::changed, "abc", 4},       // a trailing blank only moves
    {"abc", 1, ch('x'), 1, E, EditResult::changed, "axbc", 2},
    {"abc", 1, ch('x'), 0, E, EditResult::changed, "axc", 2},       // overwrite
    {"abc", 3, ch('x'), 0, E, EditResult::changed, "abcx", 4},      // overwrite at the end
    {"abc", 1, 0x1E78, 1, E, EditResult::changed, "axbc", 2},       // scan code and character
    {"abc", 1, key::F5, 1, E, EditResult::notMine, "abc", 1},       // no character: returned
    {"abc", 1, ch('x'), 1, 0, EditResult::notMine, "abc", 1},       // not editable
    // tabs
    {"abcdef", 3, key::Tab, 1, E, EditResult::changed, "abc     def", 8},
    {"abc", 3, key::Tab, 1, E, EditResult::changed, "abc", 8},
    {"abcdefgh", 2, key::Tab, 0, E, EditResult::changed, "ab", 8},  // overwrite: blanks replace
    {"abcdefghij", 2, key::Tab, 0, E, EditResult::changed, "ab      ij", 8},
    {"abcdefgh", 2, 0x0009, 1, E, EditResult::changed, "ab      cdefgh", 8},
    {"abc", 1, key::Tab, 1, 0, EditResult::notMine, "abc", 1},
    // deletion
    {"abc", 6, key::Backspace, 1, E, EditResult::moved, "abc", 5},  // beyond the end: a move
    {"abc", 3, key::Backspace, 1, E, EditResult::changed, "ab", 2},
    {"abc", 0, key::Backspace, 1, E, EditResult::backspaceAtStart, "abc", 0},
    {"abc", 2, 0x0008, 1, E, EditResult::changed, "ac", 1},
    {"abc", 1, key::Backspace, 1, 0, EditResult::notMine, "abc", 1},
    {"abc", 3, key::Del, 1, E, EditResult::delAtEnd, "abc", 3},
    {"abc", 1, key::Del, 1, E, EditResult::changed, "ac", 1},
    {"ab  c", 4, key::Del, 1, E, EditResult::changed, "ab", 4},     // last one: blanks go too
    {"abc", 1, key::Del, 1, 0, EditResult::notMine, "abc", 1},
    // results that end the edit of the line
    {"abc  ", 1, key::Esc, 1, E, EditResult::esc, "abc  ", 1},      // nothing trimmed on Esc
    {"abc", 1, key::Enter, 1, E, EditResult::enter, "abc", 1},
    {"abc", 1, key::Up, 1, E, EditResult::up, "abc", 1},
    {"abc", 1, key::Down, 1, 0, EditResult::down, "abc", 1},
    {"abc", 1, key::Ins, 1, E, EditResult::insertToggled, "abc", 1},
    {"abc", 1, key::Ins, 1, 0, EditResult::insertToggled, "abc", 1},  // not an edit
    {"abc", 1, 0x000D, 1, E, EditResult::enter, "abc", 1},
    // moves
    {"abc", 0, key::Left, 1, E, EditResult::moved, "abc", 0},
    {"abc", 0, key::Left, 1, E | R, EditResult::beforeStart, "abc", 0},
    {"abc", 2, key::Left, 1, 0, EditResult::moved, "abc", 1},
    {"abc  ", 2, key::Left, 1, E, EditResult::moved, "abc", 1},     // editable: blanks go
    {"abc  ", 2, key::Left, 1, 0, EditResult::moved, "abc  ", 1},
    {"abc", 2, key::Right, 1, 0, EditResult::moved, "abc", 3},
    {"abc", 9, key::Right, 1, E, EditResult::moved, "abc", 10},     // beyond the text
    {"abc", 32, key::Right, 1, E | R, EditResult::afterEnd, "abc", 32},
    {"abc", 32, key::Right, 1, E, EditResult::moved, "abc", 32},
    {"abc  ", 4, key::Home, 1, 0, EditResult::moved, "abc", 0},
    {"abc  ", 1, key::End, 1, 0, EditResult::moved, "abc", 3},
    // word moves
    {"  abc", 2, key::CtrlLeft, 1, E, EditResult::beforeStart, "  abc", 2},  // no word before
    {"  abc", 4, key::CtrlLeft, 1, E, EditResult::moved, "  abc", 2},
    {"ab cd", 0, key::CtrlLeft, 1, 0, EditResult::beforeStart, "ab cd", 0},
    {"ab cd", 9, key::CtrlLeft, 1, 0, EditResult::moved, "ab cd", 3},
    {"ab  cd", 5, key::CtrlLeft, 1, 0, EditResult::moved, "ab  cd", 4},
    {"ab  cd", 4, key::CtrlLeft, 1, 0, EditResult::moved, "ab  cd", 0},
    {"ab  cd", 0, key::CtrlRight, 1, 0, EditResult::moved, "ab  cd", 4},
    {"ab  cd", 4, key::CtrlRight, 1, 0, EditResult::moved, "ab  cd", 6},
    {"ab  cd", 2, key::CtrlRight, 1, 0, EditResult::moved, "ab  cd", 4},  // from a delimiter
    {"ab", 2, key::CtrlRight, 1, 0, EditResult::afterEnd, "ab", 2},
    {"", 1, key::CtrlLeft, 1, E, EditResult::beforeStart, "", 1},
    // no room: the character and its NUL must fit the buffer
    {"abc", 7, ch('x'), 1, E, EditResult::notMine, "abc", 7, 8},
    {"abc", 6, ch('x'), 1, E, EditResult::changed, "abc   x", 7, 8},
    {"abc", 8, ch('x'), 1, E, EditResult::notMine, "abc", 8, 8},
    {"abc", 40, ch('x'), 1, E, EditResult::notMine, "abc", 40, 8},
    {"abc", 0, ch('x'), 1, E, EditResult::notMine, "abc", 0, 4},    // full in insert mode
    {"abc", 0, ch('x'), 0, E, EditResult::changed, "xbc", 1, 4},    // overwrite still fits
    {"abc", 12, key::Tab, 1, E, EditResult::notMine, "abc", 12, 16},  // blanks would pass the end
    {"abcdefgh", 0, key::Tab, 1, E, EditResult::notMine, "abcdefgh", 0, 16},
    {"abcdefg", 0, key::Tab, 1, E, EditResult::changed, "        abcdefg", 8, 16},
    {"abc", 0, key::Tab, 0, E, EditResult::notMine, "abc", 0, 8},   // overwrite: no room either
};

// Each row has a buffer and an editor of its own, so no mode or text carries over and rows can be
// added in any order.
TEST(LineEditor, ResultTable) {
    for (const EditCase& c : editCases) {
        // The editor is told of c.size bytes, and the eight after them hold 'Z', so that a write
        // just past the end shows.
        const int guard = 8;
        std::vector<char> buf(static_cast<std::size_t>(c.size + guard), 'Z');
        // Zeroes the editor's part but not the guard. The check of the bytes after the text relies
        // on this: without it they would hold 'Z' before the key is applied.
        std::memset(buf.data(), 0, static_cast<std::size_t>(c.size));
        std::strcpy(buf.data(), c.text);
        LineEditor ed(c.insert, c.flags);
        EditResult r = ed.applyKey(buf.data(), c.size, c.key, c.position);
        // Stays in force to the end of this turn of the loop, so a failing check below names its
        // row.
        SCOPED_TRACE(std::string("\"") + c.text + "\" at " + std::to_string(c.position) + " key " +
                     keyName(c.key) + (c.insert ? " insert" : " overwrite") + " flags " +
                     std::to_string(c.flags));
        EXPECT_EQ(r, c.result);
        EXPECT_STREQ(buf.data(), c.after);
        EXPECT_EQ(ed.position, c.positionAfter);
        EXPECT_EQ(ed.length, std::strlen(c.after));
        // ASSERT ends the whole test at the first damaged byte; the rows after it are not run.
        for (int i = c.size; i < c.size + guard; ++i) ASSERT_EQ(buf[static_cast<std::size_t>(i)], 'Z') << "written past the buffer";
        // The string comparison stops at the first NUL, so the rest is looked at here. For "abc  "
        // with Left at 2, bytes 3 to 31 must be 0, the two former blanks among them. Esc and
        // read-only lines are left out because they keep their blanks.
        if ((c.flags & E) && c.key != key::Esc) {
            for (int i = static_cast<int>(std::strlen(c.after)); i < c.size; ++i)
                ASSERT_EQ(buf[static_cast<std::size_t>(i)], 0) << "zero-filled after the text";
        }
    }
}

// One editor takes all the keys, since the mode lives in it and Ins flips it there.
TEST(LineEditor, InsTogglesTheModeForTheNextKeys) {
    char buf[16] = "abc";
    LineEditor ed(1, E);
    EXPECT_EQ(ed.applyKey(buf, 16, key::Ins, 0), EditResult::insertToggled);
    EXPECT_EQ(ed.insert, 0);
    EXPECT_EQ(ed.applyKey(buf, 16, ch('x'), 0), EditResult::changed);
    // Insert mode would have given "xabc".
    EXPECT_STREQ(buf, "xbc");
    ed.applyKey(buf, 16, key::Ins, 0);
    EXPECT_EQ(ed.insert, 1);
}

// A text without a NUL inside its buffer is taken as cut at the last byte, never read past.
TEST(LineEditor, TextWithoutNulStaysInsideTheBuffer) {
    // Nine characters and no NUL. The editor is told of eight, so 'Z' lies just outside its part.
    char buf[9] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'Z'};
    LineEditor ed(1, E);
    ed.applyKey(buf, 8, key::End, 0);
    // The eighth byte becomes the NUL: 'h' is lost and "abcdefg" is left.
    EXPECT_EQ(ed.length, 7);
    EXPECT_EQ(buf[7], 0);
    EXPECT_EQ(buf[8], 'Z');
}

// Overrides both slots that applyKey calls for a character: one may change the key, the other may
// refuse it.
class Upper : public LineEditor {
public:
    Upper() : LineEditor(1, E) {}
    KeyCode translateKey(KeyCode key, const char*, int) override {
        // Taking 32 from a low byte of at least 0x61 borrows nothing from the scan code: 0x2E63
        // becomes 0x2E43.
        return (key & 0xFF) >= 'a' && (key & 0xFF) <= 'z' ? static_cast<KeyCode>(key - 32) : key;
    }
    // A result other than 0 refuses the character; applyKey then gives notMine and leaves the text
    // as it was.
    int rejectChar(KeyCode key, const char* text, int position) override {
        seen = std::string(text) + "@" + std::to_string(position);
        return (key & 0xFF) == '0';
    }
    // The text and position of the latest call, as "ab@2".
    std::string seen;
};

TEST(LineEditor, TranslateAndRejectSlots) {
    char buf[16] = "ab";
    Upper ed;
    EXPECT_EQ(ed.applyKey(buf, 16, ch('c'), 2), EditResult::changed);
    EXPECT_STREQ(buf, "abC");
    // The text is still without the 'C', so the slot is asked before the buffer changes.
    EXPECT_EQ(ed.seen, "ab@2");
    EXPECT_EQ(ed.applyKey(buf, 16, ch('0'), 1), EditResult::notMine);
    EXPECT_STREQ(buf, "abC");
}

// The editor holds a pointer to its rules, so a new set works from the next key on and must live
// as long as it is in use.
TEST(LineEditor, WordMovesFollowTheEditorsDelimiterSet) {
    LineEditor ed(1, 0);
    EXPECT_TRUE(ed.rules->isDelimiter(' '));
    EXPECT_TRUE(ed.rules->isDelimiter('\t'));
    EXPECT_TRUE(ed.rules->isDelimiter('\0'));
    EXPECT_FALSE(ed.rules->isDelimiter('.'));
    // The tab mask, then the delimiters. This set leaves out the tab character, which the default
    // one has.
    const TextRules rules{7, " .,"};
    ed.rules = &rules;
    EXPECT_TRUE(ed.rules->isDelimiter('.'));
    EXPECT_FALSE(ed.rules->isDelimiter('\t'));
    char buf[16] = "ab.cd,ef";
    // From 0 the move passes '.' and stops at 'c', 3; from the end, 8, the move back stops at 'e',
    // 6. Under the default set the whole text would be one word.
    EXPECT_EQ(ed.applyKey(buf, 16, key::CtrlRight, 0), EditResult::moved);
    EXPECT_EQ(ed.position, 3);
    EXPECT_EQ(ed.applyKey(buf, 16, key::CtrlLeft, 8), EditResult::moved);
    EXPECT_EQ(ed.position, 6);
    ed.rules = &defaultTextRules;
    EXPECT_FALSE(ed.rules->isDelimiter('.'));
    EXPECT_TRUE(ed.rules->isDelimiter(' '));
}

TEST(LineEditor, TabStopsFollowTheEditorsTabMask) {
    char buf[32] = "abc";
    LineEditor ed(1, E);
    // With mask 3 the stops are multiples of 4: from 1 the next is (1 | 3) + 1 = 4, which takes
    // three blanks.
    const TextRules rules{3};
    ed.rules = &rules;
    EXPECT_EQ(ed.applyKey(buf, 32, key::Tab, 1), EditResult::changed);
    EXPECT_STREQ(buf, "a   bc");
    EXPECT_EQ(ed.position, 4);
}

using LineEditorKeys = HeadlessScreen;

// Needs the fixture, which empties the key queue first, so that the pushed key is the one read.
TEST_F(LineEditorKeys, DefaultKeySourceIsTheKeyboard) {
    keyboardPush(key::CtrlRight, shiftCtrl);
    LineEditor ed(1, 0);
    EXPECT_EQ(ed.readKey(), key::CtrlRight);
}

}  // namespace
