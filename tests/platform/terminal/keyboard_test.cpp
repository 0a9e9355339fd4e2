// Key decoder: terminal byte sequences to BIOS key codes and shift states; the key queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"

namespace {

std::string visible(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            s += "ESC ";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X ", c);
            s += buf;
        } else {
            s += static_cast<char>(c);
            s += ' ';
        }
    }
    return s;
}

std::string described(KeyCode code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " (0x%04X)", code);
    return keyName(code) + buf;
}

struct KeyCase {
    const char* bytes;
    KeyCode code;
    std::uint8_t shift;
};

constexpr std::uint8_t S = shiftLeft, C = shiftCtrl, A = shiftAlt;

// Every key the viewer, its pane and the line editor act on, in the forms terminals send.
const KeyCase keyCases[] = {
    // plain bytes
    {"\x1b", key::Esc, 0},
    {"\x7f", key::Backspace, 0},
    {"\t", key::Tab, 0},
    {"\r", key::Enter, 0},
    {"\n", key::CtrlEnter, C},
    {"a", 0x1E61, 0},
    {"A", 0x1E41, S},
    {"@", 0x0340, S},
    {" ", 0x3920, 0},
    {"~", 0x297E, S},
    {"\x17", key::CtrlW, C},
    {"\x1a", key::CtrlZ, C},
    {"\x08", key::CtrlH, C},
    {"\x03", key::CtrlC, C},
    {"\x18", key::CtrlX, C},
    {"\x16", key::CtrlV, C},
    {"\x19", key::CtrlY, C},
    {"\x14", key::CtrlT, C},
    {"\x05", key::CtrlE, C},
    {"\x02", key::CtrlB, C},
    {"\x1c", 0x2B1C, C},
    {"\x00", 0x0300, C},
    // UTF-8 typed characters become CP866 (scan code of the key in the Russian layout)
    {"\xd0\xb6", 0x27A6, 0},   // ж on the ; key
    {"\xd0\x96", 0x2786, S},   // Ж
    {"\xd0\xb9", 0x10A9, 0},   // й on the Q key
    {"\xd1\x91", 0x29F1, 0},   // ё on the ` key
    {"\xe2\x94\x80", 0x00C4, 0},  // ─ has no key of its own
    // cursor keys: CSI, SS3, with modifier parameters
    {"\x1b[A", key::Up, 0},
    {"\x1bOA", key::Up, 0},
    {"\x1b[B", key::Down, 0},
    {"\x1b[C", key::Right, 0},
    {"\x1b[D", key::Left, 0},
    {"\x1b[H", key::Home, 0},
    {"\x1bOH", key::Home, 0},
    {"\x1b[1~", key::Home, 0},
    {"\x1b[7~", key::Home, 0},
    {"\x1b[F", key::End, 0},
    {"\x1b[4~", key::End, 0},
    {"\x1b[5~", key::PgUp, 0},
    {"\x1b[6~", key::PgDn, 0},
    {"\x1b[2~", key::Ins, 0},
    {"\x1b[3~", key::Del, 0},
    {"\x1b[1;2A", key::Up, S},
    {"\x1b[1;2B", key::Down, S},
    {"\x1b[1;2C", key::Right, S},
    {"\x1b[1;2D", key::Left, S},
    {"\x1b[1;2H", key::Home, S},
    {"\x1b[1;2F", key::End, S},
    {"\x1b[5;2~", key::PgUp, S},
    {"\x1b[6;2~", key::PgDn, S},
    {"\x1b[3;2~", key::Del, S},
    {"\x1b[2;2~", key::Ins, S},
    {"\x1b[1;5D", key::CtrlLeft, C},
    {"\x1b[1;5C", key::CtrlRight, C},
    {"\x1b[1;6D", key::CtrlLeft, S | C},
    {"\x1b[1;5H", key::CtrlHome, C},
    {"\x1b[1;5F", key::CtrlEnd, C},
    {"\x1b[5;5~", key::CtrlPgUp, C},
    {"\x1b[6;5~", key::CtrlPgDn, C},
    {"\x1b[1;5A", key::CtrlUp, C},
    {"\x1b[1;3A", key::AltUp, A},
    {"\x1b[1;9A", key::AltUp, A},  // Meta counts as Alt
    {"\x1b[a", key::Up, S},        // rxvt
    {"\x1bOd", key::CtrlLeft, C},  // rxvt
    {"\x1b[2$", key::Ins, S},      // rxvt
    {"\x1b[3^", key::CtrlDel, C},  // rxvt
    {"\x1b[Z", key::ShiftTab, S},
    // function keys in every form and with every modifier
    {"\x1bOP", key::F1, 0},
    {"\x1b[11~", key::F1, 0},
    {"\x1b[[A", key::F1, 0},  // Linux console
    {"\x1b[1;2P", key::ShiftF1, S},
    {"\x1bO2P", key::ShiftF1, S},
    {"\x1b[1;5P", key::CtrlF1, C},
    {"\x1b[1;3P", key::AltF1, A},
    {"\x1b[1;4P", key::AltF1, S | A},
    {"\x1bOQ", key::F2, 0},
    {"\x1bOR", key::F3, 0},
    {"\x1bOS", key::F4, 0},
    {"\x1b[14~", key::F4, 0},
    {"\x1b[15~", key::F5, 0},
    {"\x1b[15;2~", key::ShiftF5, S},
    {"\x1b[15;5~", key::CtrlF5, C},
    {"\x1b[15;3~", key::AltF5, A},
    {"\x1b[17~", key::F6, 0},
    {"\x1b[20~", key::F9, 0},
    {"\x1b[21~", key::F10, 0},
    {"\x1b[21;5~", key::CtrlF10, C},
    {"\x1b[23~", key::F11, 0},
    {"\x1b[24;2~", key::ShiftF12, S},
    // "CSI u"
    {"\x1b[13;5u", key::CtrlEnter, C},
    {"\x1b[13u", key::Enter, 0},
    {"\x1b[127;2u", key::Backspace, S},
    {"\x1b[9;2u", key::ShiftTab, S},
    {"\x1b[27u", key::Esc, 0},
    {"\x1b[99;5u", key::CtrlC, C},
    {"\x1b[104;5u", key::CtrlH, C},
    {"\x1b[99;6u", key::CtrlC, S | C},
    {"\x1b[97;3u", 0x1E00, A},
    {"\x1b[1078;1u", 0x27A6, 0},      // ж by code point
    {"\x1b[97:65;2u", 0x1E41, S},     // sub-parameters are skipped
    {"\x1b[57414u", key::Enter, 0},   // keypad Enter
    // modifyOtherKeys
    {"\x1b[27;5;13~", key::CtrlEnter, C},
    {"\x1b[27;2;127~", key::Backspace, S},
    {"\x1b[27;5;119~", key::CtrlW, C},
    {"\x1b[27;2;9~", key::ShiftTab, S},
    {"\x1b[27;5;9~", key::CtrlTab, C},
    // Alt typed as ESC and the key
    {"\x1bx", 0x2D00, A},
    {"\x1b\x1b[A", key::AltUp, A},
    {"\x1b\x1b", key::AltEsc, A},
    {"\x1b\x7f", key::AltBackspace, A},
    {"\x1b[", 0x1A00, A},
    {"\x1bO", 0x1800, S | A},
    {"\x1b\xd0\xb6", 0x2700, A},
    // keypad in application mode
    {"\x1bOM", key::Enter, 0},
};

TEST(KeyDecoder, SequencesGiveBiosCodesAndShiftStates) {
    for (const KeyCase& c : keyCases) {
        std::string bytes = c.bytes[0] == 0 ? std::string(1, '\0') : std::string(c.bytes);
        StringByteSource in(bytes);
        KeyEvent ev;
        std::string reply;
        DecodeResult r = decodeInput(in, ev, reply);
        SCOPED_TRACE("input " + visible(bytes) + "expected " + described(c.code));
        ASSERT_EQ(r, DecodeResult::accepted);
        EXPECT_EQ(ev.code, c.code) << "got " << described(ev.code);
        EXPECT_EQ(ev.shift, c.shift);
        EXPECT_EQ(in.remaining(), 0u) << "bytes left over";
    }
}

// The same bytes mean different keys on the Linux console, in rxvt and elsewhere; every row
// is a key as the terminal's terminfo entry (or its keymap) names it.
TEST(KeyDecoder, EachTerminalsFunctionKeyForms) {
    struct Case {
        KeyDialect dialect;
        const char* bytes;
        KeyCode code;
        std::uint8_t shift;
    };
    constexpr KeyDialect X = KeyDialect::xterm, L = KeyDialect::linuxConsole, R = KeyDialect::rxvt;
    const Case cases[] = {
        // Linux console: F1-F5 as ESC [ [ A-E, Shift-F1 to Shift-F8 as F13 to F20
        {L, "\x1b[[A", key::F1, 0},       {L, "\x1b[[E", key::F5, 0},
        {L, "\x1b[25~", key::ShiftF1, S}, {L, "\x1b[26~", key::ShiftF2, S},
        {L, "\x1b[28~", key::ShiftF3, S}, {L, "\x1b[29~", key::ShiftF4, S},
        {L, "\x1b[31~", key::ShiftF5, S}, {L, "\x1b[34~", key::ShiftF8, S},
        {L, "\x1b[23~", key::F11, 0},     {L, "\x1b[24~", key::F12, 0},
        {L, "\x1b\t", key::ShiftTab, S},  {L, "\x1b[1~", key::Home, 0},
        {L, "\x1b[4~", key::End, 0},
        // rxvt: Shift-F1 is its F11 code, Shift-F11 and Shift-F12 carry '$', Ctrl '^',
        // Ctrl-Shift '@'; Ctrl-Shift-F3 is its Ctrl-F13
        {R, "\x1b[23~", key::ShiftF1, S}, {R, "\x1b[24~", key::ShiftF2, S},
        {R, "\x1b[25~", key::ShiftF3, S}, {R, "\x1b[34~", key::ShiftF10, S},
        {R, "\x1b[23$", key::ShiftF11, S}, {R, "\x1b[24$", key::ShiftF12, S},
        {R, "\x1b[11^", key::CtrlF1, C},  {R, "\x1b[15^", key::CtrlF5, C},
        {R, "\x1b[24^", key::CtrlF12, C}, {R, "\x1b[25^", key::CtrlF3, S | C},
        {R, "\x1b[23@", key::CtrlF11, S | C},
        {R, "\x1b[11~", key::F1, 0},      {R, "\x1b[7~", key::Home, 0},
        {R, "\x1b[8~", key::End, 0},      {R, "\x1b[7$", key::Home, S},
        {R, "\x1b[8$", key::End, S},      {R, "\x1b[8^", key::CtrlEnd, C},
        {R, "\x1b[1$", key::Home, S},     {R, "\x1b[3$", key::Del, S},
        {R, "\x1b[d", key::Left, S},      {R, "\x1b[c", key::Right, S},
        {R, "\x1bOa", key::CtrlUp, C},    {R, "\x1b\x1b[11~", key::AltF1, A},
        {R, "\x1b\t", key::AltTab, A},
        // xterm, screen and tmux: F11 and F12 are themselves; the F13 numbers still mean the
        // console's shifted keys (a screen session inside the console passes them on)
        {X, "\x1b[23~", key::F11, 0},     {X, "\x1b[24~", key::F12, 0},
        {X, "\x1b[25~", key::ShiftF1, S}, {X, "\x1b[1;2P", key::ShiftF1, S},
        {X, "\x1b[23;2~", key::ShiftF11, S}, {X, "\x1b[24;3~", key::AltF12, A},
        {X, "\x1b[1;6P", key::CtrlF1, S | C},
    };
    for (const Case& c : cases) {
        setKeyDialect(c.dialect);
        StringByteSource in(c.bytes);
        KeyEvent ev;
        std::string reply;
        SCOPED_TRACE("input " + visible(c.bytes) + "expected " + described(c.code));
        ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::accepted);
        EXPECT_EQ(ev.code, c.code) << "got " << described(ev.code);
        EXPECT_EQ(ev.shift, c.shift);
        EXPECT_EQ(in.remaining(), 0u);
    }
    setKeyDialect(KeyDialect::xterm);
}

TEST(KeyDecoder, TheDialectComesFromTerm) {
    struct Case { const char* term; KeyDialect dialect; };
    const Case cases[] = {
        {"linux", KeyDialect::linuxConsole}, {"linux-16color", KeyDialect::linuxConsole},
        {"rxvt", KeyDialect::rxvt},          {"rxvt-unicode-256color", KeyDialect::rxvt},
        {"xterm-256color", KeyDialect::xterm}, {"tmux-256color", KeyDialect::xterm},
        {"screen", KeyDialect::xterm},       {nullptr, KeyDialect::xterm},
        {"linuxish", KeyDialect::xterm},
    };
    for (const Case& c : cases) EXPECT_EQ(keyDialectOfTerm(c.term), c.dialect) << (c.term ? c.term : "(none)");
}

TEST(KeyDecoder, EnhancedFormsMarkGreyKeys) {
    struct Case { const char* bytes; KeyCode standard, enhanced; };
    const Case cases[] = {
        {"\x1b[A", 0x4800, 0x48E0},       {"\x1b[1;5D", 0x7300, 0x73E0},
        {"\x1b[5;5~", 0x8400, 0x84E0},    {"\x1b[3~", 0x5300, 0x53E0},
        {"\x1b[1;3A", 0x9800, 0x9800},    {"\x1bOP", 0x3B00, 0x3B00},
        {"a", 0x1E61, 0x1E61},
    };
    for (const Case& c : cases) {
        StringByteSource in(c.bytes);
        KeyEvent ev;
        std::string reply;
        ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::accepted) << visible(c.bytes);
        EXPECT_EQ(ev.code, c.standard) << visible(c.bytes);
        EXPECT_EQ(ev.enhanced, c.enhanced) << visible(c.bytes);
        EXPECT_EQ(standardKey(ev.enhanced), ev.code);
    }
}

// Input that makes no key is taken and dropped; what follows still decodes.
TEST(KeyDecoder, HostileAndUnknownInputIsIgnored) {
    const char* cases[] = {
        "\x1b[I",              // focus in
        "\x1b[E",              // keypad 5
        "\x1b[99~",            // unknown number
        "\x1b[?1u",            // an answer about key flags
        "\x1b[>1;2c",          // device attributes answer
        "\x1b[1;5",            // cut short
        "\x1b[27;5~",          // modifyOtherKeys without a key
        "\x1b[49;5u",          // Ctrl-1: no BIOS code
        "\x1b[1234567890123A", // overlong parameter
        "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1A",
        "\x80",                // stray continuation byte
        "\xd0",                // cut UTF-8
        "\xe2\x82\xac",        // euro sign: no CP866 form
        "\x1bO5",              // SS3 cut after its modifier
    };
    for (const char* c : cases) {
        StringByteSource in(c);
        KeyEvent ev;
        std::string reply;
        EXPECT_EQ(decodeInput(in, ev, reply), DecodeResult::ignored) << visible(c);
        EXPECT_EQ(in.remaining(), 0u) << visible(c);
    }
    // A broken sequence gives back the byte that begins the next key.
    StringByteSource in("\xd0" "a");
    KeyEvent ev;
    std::string reply;
    EXPECT_EQ(decodeInput(in, ev, reply), DecodeResult::ignored);
    ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::accepted);
    EXPECT_EQ(ev.code, 0x1E61);
    EXPECT_EQ(decodeInput(in, ev, reply), DecodeResult::rejected);
}

// SGR mouse reports: the wheel, presses, releases and drags come as key::Mouse with their
// report; every other report of that form, a malformed or a cut one, is dropped whole, and the
// key after it is still read.
TEST(KeyDecoder, MouseReportsAndTheirBrokenForms) {
    using A = MouseAction;
    struct Case {
        const char* bytes;
        MouseAction action;  // none: dropped
        int button, row, column;
    };
    const Case cases[] = {
        {"\x1b[<0;5;3M", A::press, 0, 2, 4},
        {"\x1b[<0;5;3m", A::release, 0, 2, 4},
        {"\x1b[<2;1;1M", A::press, 2, 0, 0},
        {"\x1b[<32;80;25M", A::drag, 0, 24, 79},
        {"\x1b[<64;10;7M", A::wheelUp, 0, 6, 9},
        {"\x1b[<65;10;7M", A::wheelDown, 0, 6, 9},
        {"\x1b[<16;2;2M", A::press, 0, 1, 1},  // Ctrl held: still the left button
        {"\x1b[<4096;1;1M", A::none, 0, 0, 0},
        {"\x1b[<0;4097;1M", A::none, 0, 0, 0},
        {"\x1b[<0;0;1M", A::none, 0, 0, 0},
        {"\x1b[<0;5M", A::none, 0, 0, 0},
        {"\x1b[<0;5;3;1M", A::none, 0, 0, 0},
        {"\x1b[<;5;3M", A::none, 0, 0, 0},
        {"\x1b[<0;5:1;3M", A::none, 0, 0, 0},
        {"\x1b[<0;5;3 M", A::none, 0, 0, 0},
        {"\x1b[<0;5;3u", A::none, 0, 0, 0},
        {"\x1b[<35;5;3M", A::none, 0, 0, 0},   // a move with no button
        {"\x1b[<3;5;3M", A::none, 0, 0, 0},    // no button
        {"\x1b[<66;5;3M", A::none, 0, 0, 0},   // the wheel sideways
        {"\x1b[<64;5;3m", A::none, 0, 0, 0},   // the wheel released
        {"\x1b[<128;5;3M", A::none, 0, 0, 0},  // button 8
        {"\x1b[<0;5;3", A::none, 0, 0, 0},     // cut short
        {"\x1b[<0;5;", A::none, 0, 0, 0},
        {"\x1b[<", A::none, 0, 0, 0},
        {"\x1b[M #!", A::none, 0, 0, 0},       // the old form and its three bytes
    };
    for (const Case& c : cases) {
        for (const std::string& after : {std::string(), std::string("\x1b[A")}) {
            StringByteSource in(std::string(c.bytes) + after);
            KeyEvent ev;
            std::string reply;
            const DecodeResult r = decodeInput(in, ev, reply);
            if (c.action == A::none) {
                EXPECT_EQ(r, DecodeResult::ignored) << visible(c.bytes);
            } else {
                ASSERT_EQ(r, DecodeResult::accepted) << visible(c.bytes);
                EXPECT_EQ(ev.code, key::Mouse) << visible(c.bytes);
                EXPECT_EQ(ev.enhanced, key::Mouse);
                EXPECT_EQ(ev.shift, 0);
                EXPECT_EQ(ev.mouse.action, c.action) << visible(c.bytes);
                EXPECT_EQ(ev.mouse.button, c.button) << visible(c.bytes);
                EXPECT_EQ(ev.mouse.row, c.row) << visible(c.bytes);
                EXPECT_EQ(ev.mouse.column, c.column) << visible(c.bytes);
            }
            if (after.empty()) {
                EXPECT_EQ(in.remaining(), 0u) << visible(c.bytes);
                continue;
            }
            // The key after it, a report cut short by it included, is read as it is.
            ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::accepted) << visible(c.bytes);
            EXPECT_EQ(ev.code, key::Up) << visible(c.bytes);
            EXPECT_EQ(ev.mouse.action, A::none);
        }
    }
}

// Any input is taken apart in steps that each use at least one byte.
TEST(KeyDecoder, RandomInputAlwaysMovesOn) {
    std::string bytes;
    std::uint32_t x = 12345;
    for (int i = 0; i < (1 << 20); ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>((x >> 16) % 5 == 0 ? 0x1B : (x >> 8) & 0xFF);
    }
    StringByteSource in(bytes);
    std::size_t steps = 0, keys = 0;
    for (;;) {
        KeyEvent ev;
        std::string reply;
        DecodeResult r = decodeInput(in, ev, reply);
        if (r == DecodeResult::rejected) break;
        if (r == DecodeResult::accepted) ++keys;
        ASSERT_LE(++steps, bytes.size());
    }
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_GT(keys, 0u);
}

TEST(KeyDecoder, OversizedAnswerIsDropped) {
    std::string huge = "\x1b]52;c;" + std::string((1u << 20) + 10, 'A') + "\x07\x1b[A";
    StringByteSource in(huge);
    KeyEvent ev;
    std::string reply;
    EXPECT_EQ(decodeInput(in, ev, reply), DecodeResult::ignored);
    EXPECT_TRUE(reply.empty());
    ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::accepted);
    EXPECT_EQ(ev.code, key::Up);
}

TEST(KeyDecoder, TerminalAnswersComeAsReplies) {
    const std::string bel = "\x1b]52;c;aGk=\x07";
    const std::string st = "\x1b]52;;aGk=\x1b\\";
    for (const std::string& s : {bel, st}) {
        StringByteSource in(s + "\x1b[A");
        KeyEvent ev;
        std::string reply;
        ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::reply) << visible(s);
        EXPECT_EQ(reply, s);
        ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::accepted);
        EXPECT_EQ(ev.code, key::Up);
    }
    // An answer cut off by a new sequence is dropped; the sequence is kept.
    StringByteSource in("\x1b]52;c;aG\x1b[B");
    KeyEvent ev;
    std::string reply;
    EXPECT_EQ(decodeInput(in, ev, reply), DecodeResult::ignored);
    ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::accepted);
    EXPECT_EQ(ev.code, key::Down);
}

TEST(KeyDecoder, SeveralKeysInOneBurst) {
    StringByteSource in("\x1b[1;2Dx\x1b\r\xd0\xb6");
    const KeyCode expected[] = {key::Left, 0x2D78, 0x1C00, 0x27A6};
    for (KeyCode k : expected) {
        KeyEvent ev;
        std::string reply;
        ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::accepted);
        EXPECT_EQ(ev.code, k) << described(ev.code);
    }
}

TEST(KeyDecoder, EraseByteDecidesWhatCtrlHMeans) {
    setEraseByte(0x08);
    StringByteSource in("\x08");
    KeyEvent ev;
    std::string reply;
    ASSERT_EQ(decodeInput(in, ev, reply), DecodeResult::accepted);
    EXPECT_EQ(ev.code, key::Backspace);
    EXPECT_EQ(ev.shift, 0);
    setEraseByte(0x7F);
    StringByteSource again("\x08");
    ASSERT_EQ(decodeInput(again, ev, reply), DecodeResult::accepted);
    EXPECT_EQ(ev.code, key::CtrlH);
}

class KeyQueue : public ::testing::Test {
protected:
    void SetUp() override {
        screenUseHeadless(25, 80);
        keyboardClear();
        clearTermination();
    }
    void TearDown() override {
        keyboardClear();
        clearTermination();
    }
};

TEST_F(KeyQueue, PeekLeavesTheKeyAndReadTakesIt) {
    EXPECT_EQ(keyboardPeek(false), 0);
    keyboardScript("\x1b[5;5~q");
    EXPECT_EQ(keyboardPending(), 2u);
    EXPECT_EQ(keyboardPeek(false), key::CtrlPgUp);
    EXPECT_EQ(keyboardPeek(true), 0x84E0);
    EXPECT_EQ(keyboardRead(false), key::CtrlPgUp);
    EXPECT_EQ(keyboardShiftState(false), shiftCtrl);
    EXPECT_EQ(keyboardShiftState(true), shiftCtrl | shiftLeftCtrlEnh);
    EXPECT_EQ(keyboardRead(false), 0x1071);
    EXPECT_EQ(keyboardShiftState(false), 0);
}

TEST_F(KeyQueue, ScriptedShiftStatesAndEmptyHeadlessQueue) {
    keyboardPush(key::Down, shiftLeft);
    EXPECT_EQ(keyboardRead(false), key::Down);
    EXPECT_EQ(keyboardShiftState(false), shiftLeft);
    // Nothing scripted: a headless read ends the loop that waits.
    EXPECT_EQ(keyboardRead(false), key::Esc);
    EXPECT_EQ(keyboardShiftState(false), 0);
}

TEST_F(KeyQueue, TerminationTurnsReadsIntoEscAndPeeksIntoNothing) {
    keyboardPush(key::F5);
    requestTermination();
    EXPECT_TRUE(terminationPending());
    EXPECT_EQ(keyboardPeek(false), 0);
    EXPECT_EQ(keyboardRead(false), key::Esc);
    EXPECT_EQ(keyboardRead(false), key::Esc);  // every loop on the way out ends
    clearTermination();
    EXPECT_EQ(keyboardRead(false), key::F5);
}

TEST_F(KeyQueue, QueryNeedsTheTerminalScreen) {
    std::string reply = "unchanged";
    EXPECT_FALSE(terminalQuery("\x1b]52;c;?\x07", reply, 10));
    EXPECT_EQ(reply, "unchanged");
}

TEST(KeyNames, ReadableNames) {
    EXPECT_EQ(keyName(key::CtrlF5), "Ctrl-F5");
    EXPECT_EQ(keyName(key::ShiftTab), "Shift-Tab");
    EXPECT_EQ(keyName(0x48E0), "Up");
    EXPECT_EQ(keyName(key::CtrlW), "Ctrl-W");
    EXPECT_EQ(keyName(0x1E00), "Alt-A");
    EXPECT_EQ(keyName(0x1E61), "'a'");
}

}  // namespace
