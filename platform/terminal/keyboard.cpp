// Terminal bytes to BIOS key codes (table-driven), the key queue, shift state and terminal queries.
#include "platform/terminal/keyboard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/text/cp866.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"

// ---- byte sources ----

int ByteSource::get() {
    if (!back_.empty()) {
        int b = back_.back();
        back_.pop_back();
        return b;
    }
    return fetch();
}

void ByteSource::unget(int byte) {
    if (byte >= 0) back_.push_back(byte);
}

int StringByteSource::fetch() {
    if (pos_ >= bytes_.size()) return -1;
    return static_cast<unsigned char>(bytes_[pos_++]);
}

// ---- the decoder ----

namespace {

int eraseByte = 0x7F;
KeyDialect dialect = KeyDialect::xterm;

// Modifier bits inside the decoder (xterm's parameter minus one: 1 Shift, 2 Alt, 4 Ctrl).
constexpr int modShift = 1, modAlt = 2, modCtrl = 4;

// Row numbers of keyRows by name, for the sequence tables.
enum Special { kEsc, kBackspace, kTab, kEnter, kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp,
               kPgDn, kIns, kDel, kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12 };
static_assert(keyRows[kEnter].plain == key::Enter && keyRows[kDel].plain == key::Del &&
              keyRows[kF12].plain == key::F12 && sizeof keyRows / sizeof keyRows[0] == kF12 + 1);

// A key before its modifiers are applied: a row of keyRows, or a character (CP866 byte).
struct KeyId {
    int row = -1;
    int ch = -1;
};

// CSI/SS3 finals that name a key; the modifier is the second parameter (ESC [ 1 ; 5 D).
struct FinalRow { char final; int row; int mods; };
constexpr FinalRow csiFinals[] = {
    {'A', kUp, 0},   {'B', kDown, 0}, {'C', kRight, 0}, {'D', kLeft, 0},
    {'H', kHome, 0}, {'F', kEnd, 0},  {'P', kF1, 0},    {'Q', kF2, 0},
    {'R', kF3, 0},   {'S', kF4, 0},   {'Z', kTab, modShift},
    // rxvt: Shift-arrows as lower-case finals
    {'a', kUp, modShift}, {'b', kDown, modShift}, {'c', kRight, modShift}, {'d', kLeft, modShift},
};
constexpr FinalRow ss3Finals[] = {
    {'A', kUp, 0},   {'B', kDown, 0}, {'C', kRight, 0}, {'D', kLeft, 0},
    {'H', kHome, 0}, {'F', kEnd, 0},  {'P', kF1, 0},    {'Q', kF2, 0},
    {'R', kF3, 0},   {'S', kF4, 0},   {'M', kEnter, 0},
    // rxvt: Ctrl-arrows
    {'a', kUp, modCtrl}, {'b', kDown, modCtrl}, {'c', kRight, modCtrl}, {'d', kLeft, modCtrl},
};
// Keypad in application mode: ESC O j ... ESC O y give these characters.
constexpr char ss3Keypad[] = "*+,-./0123456789";  // finals 'j' .. 'y'

// ESC [ n ~ numbers.
struct TildeRow { int number; int row; int mods; };
constexpr TildeRow tildeKeys[] = {
    {1, kHome, 0}, {2, kIns, 0},  {3, kDel, 0},  {4, kEnd, 0},  {5, kPgUp, 0}, {6, kPgDn, 0},
    {7, kHome, 0}, {8, kEnd, 0},  {11, kF1, 0},  {12, kF2, 0},  {13, kF3, 0},  {14, kF4, 0},
    {15, kF5, 0},  {17, kF6, 0},  {18, kF7, 0},  {19, kF8, 0},  {20, kF9, 0},  {21, kF10, 0},
    {23, kF11, 0}, {24, kF12, 0},
};
// Shifted function keys sent as the keys F13 and up. The Linux console makes Shift-F1 F13
// (ESC [ 25 ~) up to Shift-F8; nothing else sends these numbers, so every terminal gets them.
constexpr TildeRow linuxShiftedKeys[] = {
    {25, kF1, modShift}, {26, kF2, modShift}, {28, kF3, modShift}, {29, kF4, modShift},
    {31, kF5, modShift}, {32, kF6, modShift}, {33, kF7, modShift}, {34, kF8, modShift},
};
// rxvt makes Shift-F1 F11 (ESC [ 23 ~, the same as its F11 key) up to Shift-F10; with the
// '~' final its 23 and 24 are Shift-F1 and Shift-F2 rather than F11 and F12.
constexpr TildeRow rxvtShiftedKeys[] = {
    {23, kF1, modShift}, {24, kF2, modShift}, {25, kF3, modShift}, {26, kF4, modShift},
    {28, kF5, modShift}, {29, kF6, modShift}, {31, kF7, modShift}, {32, kF8, modShift},
    {33, kF9, modShift}, {34, kF10, modShift},
};
// rxvt finals after the number: ESC [ 2 $ Shift-Ins, ESC [ 2 ^ Ctrl-Ins, ESC [ 2 @ both.
struct TildeFinal { char final; int mods; };
constexpr TildeFinal tildeFinals[] = {{'~', 0}, {'$', modShift}, {'^', modCtrl},
                                      {'@', modCtrl | modShift}};

// The row of ESC [ n final in the terminal's dialect; null when the number names no key.
const TildeRow* tildeRowOf(int n, char fin) {
    auto find = [n](const auto& table) -> const TildeRow* {
        for (const TildeRow& t : table)
            if (t.number == n) return &t;
        return nullptr;
    };
    if (dialect == KeyDialect::rxvt) {
        const TildeRow* shifted = find(rxvtShiftedKeys);
        const TildeRow* base = find(tildeKeys);
        if (fin == '~' && shifted) return shifted;
        return base ? base : shifted;
    }
    const TildeRow* base = find(tildeKeys);
    return base ? base : find(linuxShiftedKeys);
}

// Code points of "CSI u" and modifyOtherKeys that name non-character keys.
struct CodePointRow { int codePoint; int row; };
constexpr CodePointRow codePointKeys[] = {
    {8, kBackspace}, {9, kTab}, {13, kEnter}, {27, kEsc}, {127, kBackspace},
    {57414, kEnter},  // keypad Enter
};

// Cyrillic letters on the keys of a US keyboard (Russian typewriter layout).
constexpr const char cyrLower[] = "йцукенгшщзхъфывапролджэячсмитьбюё";
constexpr const char cyrUpper[] = "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
constexpr const char cyrKeys[] = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`";

struct CyrKey { unsigned char lower, upper; char key; };
struct CyrTable {
    CyrKey keys[33];
};
constexpr CyrTable makeCyrTable() {
    CyrTable t{};
    std::size_t il = 0, iu = 0;
    for (int k = 0; k < 33; ++k) {
        t.keys[k].lower = static_cast<unsigned char>(
            cp866::fromUnicode(cp866::decodeUtf8(cyrLower, sizeof cyrLower - 1, il)));
        t.keys[k].upper = static_cast<unsigned char>(
            cp866::fromUnicode(cp866::decodeUtf8(cyrUpper, sizeof cyrUpper - 1, iu)));
        t.keys[k].key = cyrKeys[k];
    }
    return t;
}
constexpr CyrTable cyrTable = makeCyrTable();

const CharKeyRow* rowOfAscii(int ch, bool& shifted) {
    for (const CharKeyRow& r : charKeyRows) {
        if (r.plain == ch) { shifted = false; return &r; }
        if (r.shifted == ch) { shifted = true; return &r; }
    }
    return nullptr;
}

// The typewriter key that types the CP866 byte ch, and whether Shift is part of it.
const CharKeyRow* rowOfChar(int ch, bool& shifted) {
    shifted = false;
    if (ch < 0x80) return rowOfAscii(ch, shifted);
    for (const CyrKey& k : cyrTable.keys) {
        if (k.lower == ch || k.upper == ch) {
            bool dummy;
            const CharKeyRow* r = rowOfAscii(k.key, dummy);
            shifted = k.upper == ch;
            return r;
        }
    }
    return nullptr;
}

// The character Shift makes of ch on its key (letters of both alphabets and punctuation).
int shiftedChar(int ch, const CharKeyRow* r) {
    if (ch < 0x80) return r && r->plain == ch ? static_cast<unsigned char>(r->shifted) : ch;
    for (const CyrKey& k : cyrTable.keys)
        if (k.lower == ch) return k.upper;
    return ch;
}

std::uint8_t shiftBits(int mods) {
    return static_cast<std::uint8_t>((mods & modShift ? shiftLeft : 0) |
                                     (mods & modCtrl ? shiftCtrl : 0) |
                                     (mods & modAlt ? shiftAlt : 0));
}

// Applies modifiers as the BIOS does (Alt before Ctrl before Shift). False when the BIOS
// delivers nothing for the combination (Ctrl-1, Alt on a key without an Alt code).
bool makeEvent(KeyId id, int mods, KeyEvent& ev) {
    KeyCode code = 0, enhanced = 0;
    if (id.row >= 0) {
        const KeyRow& r = keyRows[id.row];
        code = mods & modAlt ? r.alt : mods & modCtrl ? r.ctrl : mods & modShift ? r.shift : r.plain;
        enhanced = r.grey && !(mods & modAlt) ? KeyCode(code | 0xE0) : code;
    } else if (id.ch >= 0) {
        bool shifted = false;
        const CharKeyRow* r = rowOfChar(id.ch, shifted);
        if (shifted) mods |= modShift;
        if (mods & modAlt) {
            code = r ? r->alt : 0;
        } else if (mods & modCtrl) {
            code = r ? r->ctrl : 0;
        } else {
            int ch = mods & modShift ? shiftedChar(id.ch, r) : id.ch;
            code = static_cast<KeyCode>((r ? r->scan << 8 : 0) | ch);
        }
        enhanced = code;
    }
    if (code == 0) return false;
    ev.code = code;
    ev.enhanced = enhanced;
    ev.shift = shiftBits(mods);
    ev.mouse = {};
    return true;
}

// A single byte that is not ESC and below 0x80.
KeyId keyOfByte(int b, int& mods) {
    KeyId id;
    if (b == eraseByte || b == 0x7F) { id.row = kBackspace; return id; }
    switch (b) {
        case 0x09: id.row = kTab; return id;
        case 0x0D: id.row = kEnter; return id;
        case 0x0A: id.row = kEnter; mods |= modCtrl; return id;  // LF: what Ctrl-Enter types
        case 0x00: id.ch = '2'; mods |= modCtrl; return id;      // Ctrl-@ (Ctrl-Space)
        case 0x1C: id.ch = '\\'; mods |= modCtrl; return id;
        case 0x1D: id.ch = ']'; mods |= modCtrl; return id;
        case 0x1E: id.ch = '6'; mods |= modCtrl; return id;
        case 0x1F: id.ch = '-'; mods |= modCtrl; return id;
        default: break;
    }
    if (b < 0x20) {  // Ctrl and a letter
        id.ch = 'a' + b - 1;
        mods |= modCtrl;
        return id;
    }
    id.ch = b;
    return id;
}

// A code point as "CSI u" and modifyOtherKeys report it.
KeyId keyOfCodePoint(long cp, int& mods) {
    KeyId id;
    if (cp <= 0) return id;
    for (const CodePointRow& r : codePointKeys)
        if (r.codePoint == cp) { id.row = r.row; return id; }
    if (cp >= 57399 && cp <= 57408) { id.ch = static_cast<int>('0' + cp - 57399); return id; }
    if (cp < 0x20) return keyOfByte(static_cast<int>(cp), mods);
    if (cp < 0x80) {
        int ch = static_cast<int>(cp);
        // Ctrl and Alt codes belong to the key, not to the character Shift makes.
        if ((mods & (modCtrl | modAlt)) && ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
        id.ch = ch;
        return id;
    }
    int b = cp <= 0x10FFFF ? cp866::fromUnicode(static_cast<char32_t>(cp)) : -1;
    if (b >= 0x80) id.ch = b;
    return id;
}

// Modifier parameter of xterm and "CSI u" (1 + bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
int modsOfParam(long p) {
    if (p < 1) return 0;
    int bits = static_cast<int>((p - 1) & 0x0F);
    int mods = bits & (modShift | modAlt | modCtrl);
    if (bits & 8) mods |= modAlt;  // Meta typed as Alt
    return mods;
}

// What a sequence named, before the codes are looked up.
struct Decoded {
    DecodeResult result = DecodeResult::ignored;
    KeyId id;
    int mods = 0;
    MouseReport mouse = {};  // a mouse report when its action is not none
};

Decoded finish(KeyId id, int mods) {
    if (id.row < 0 && id.ch < 0) return {};
    return {DecodeResult::accepted, id, mods};
}
constexpr Decoded ignoredInput{};

constexpr std::size_t maxSequence = 64;       // parameters beyond this are no key
constexpr std::size_t maxReply = 1u << 20;    // OSC answers (clipboard text) up to 1 MiB

// What a CSI sequence carries before its final byte. Sub-parameters are dropped; parameters
// past the eighth or too long make it no key.
struct CsiSequence {
    char privateMark = 0;  // < = > ?, or ' ' after intermediates: answers and unknown forms
    long params[8] = {};
    bool given[8] = {};
    int count = 0;
    bool overflow = false;
    bool subParams = false;      // a ':' was among the parameters
    bool intermediates = false;  // bytes 0x20-0x2F before the final

    long param(int i, long dflt) const { return i < count && given[i] ? params[i] : dflt; }
};

// Reads from b, the first byte after ESC [, up to the final byte, which it returns (-1 when the
// input is cut short).
int readCsi(ByteSource& in, int b, CsiSequence& seq) {
    if (b >= 0x3C && b <= 0x3F) {
        seq.privateMark = static_cast<char>(b);
        b = in.get();
    }
    bool sub = false;
    std::size_t taken = 0;
    while (b >= 0x30 && b <= 0x3B) {
        if (++taken > maxSequence) seq.overflow = true;
        if (b == ';') {
            sub = false;
            if (++seq.count >= 8) seq.overflow = true;
        } else if (b == ':') {
            sub = true;  // sub-parameters (kitty's alternate keys, event types) are not needed
            seq.subParams = true;
        } else if (!sub && seq.count < 8 && !seq.overflow) {
            seq.params[seq.count] = seq.params[seq.count] * 10 + (b - '0');
            if (seq.params[seq.count] > 0x10FFFF) seq.overflow = true;
            seq.given[seq.count] = true;
        }
        b = in.get();
    }
    if (seq.overflow) seq.count = 7;
    if (seq.count > 0 || seq.given[0]) ++seq.count;
    while (b >= 0x20 && b <= 0x2F && b != '$') {  // intermediates name no key of ours
        if (++taken > maxSequence) seq.overflow = true;
        seq.privateMark = seq.privateMark ? seq.privateMark : ' ';
        seq.intermediates = true;
        b = in.get();
    }
    return b;
}

// The key a whole CSI sequence names, looked up by its final in the tables.
Decoded keyOfCsi(const CsiSequence& seq, char fin) {
    if (fin == 'u') {  // CSI code ; mods u
        int mods = modsOfParam(seq.param(1, 1));
        KeyId id = keyOfCodePoint(seq.param(0, 0), mods);
        return finish(id, mods);
    }
    for (const TildeFinal& tf : tildeFinals) {
        if (tf.final != fin) continue;
        long n = seq.param(0, 0);
        if (n == 27 && fin == '~') {  // modifyOtherKeys: CSI 27 ; mods ; code ~
            int mods = modsOfParam(seq.param(1, 1));
            KeyId id = keyOfCodePoint(seq.param(2, 0), mods);
            return finish(id, mods);
        }
        if (fin == '@' && seq.count == 0) break;  // plain ESC [ @ is no key
        const TildeRow* t = tildeRowOf(static_cast<int>(n), fin);
        if (!t) return ignoredInput;
        return finish(KeyId{t->row, -1}, modsOfParam(seq.param(1, 1)) | tf.mods | t->mods);
    }
    for (const FinalRow& f : csiFinals)
        if (f.final == fin) return finish(KeyId{f.row, -1}, modsOfParam(seq.param(1, 1)) | f.mods);
    return ignoredInput;  // focus reports, keypad 5 and the like
}

// ESC [ < b ; x ; y M (a press, a drag, the wheel) or m (a release): exactly three whole
// parameters, columns and rows from 1. Anything else of that form is no report.
Decoded mouseOfCsi(const CsiSequence& seq, int fin) {
    if ((fin != 'M' && fin != 'm') || seq.count != 3 || seq.overflow || seq.subParams || seq.intermediates ||
        !seq.given[0] || !seq.given[1] || !seq.given[2])
        return ignoredInput;
    const long b = seq.params[0], x = seq.params[1], y = seq.params[2];
    if (b > 255 || x < 1 || y < 1 || x > maxMouseCoordinate || y > maxMouseCoordinate) return ignoredInput;
    MouseReport m;
    m.button = static_cast<std::uint8_t>(b & 3);
    m.row = static_cast<std::int16_t>(y - 1);
    m.column = static_cast<std::int16_t>(x - 1);
    if (b & 128) return ignoredInput;  // buttons 8 to 11
    if (b & 64) {
        // The wheel turns (no release comes); sideways it moves nothing of ours.
        if (fin != 'M' || (b & 32) || m.button > 1) return ignoredInput;
        m.action = m.button == 0 ? MouseAction::wheelUp : MouseAction::wheelDown;
        m.button = 0;
    } else if (b & 32) {
        if (fin != 'M' || m.button == 3) return ignoredInput;  // a move with no button held
        m.action = MouseAction::drag;
    } else {
        if (m.button == 3) return ignoredInput;
        m.action = fin == 'M' ? MouseAction::press : MouseAction::release;
    }
    Decoded d;
    d.result = DecodeResult::accepted;
    d.mouse = m;
    return d;
}

// After ESC [ : parameters, intermediates and a final byte.
// Example: ESC [ 2 7 ; 5 ; 1 3 ~ is modifyOtherKeys for Ctrl-Enter.
Decoded decodeCsi(ByteSource& in) {
    int b = in.get();
    if (b < 0) {  // ESC [ and nothing more: Alt-[
        int mods = modAlt;
        KeyId id = keyOfByte('[', mods);
        return finish(id, mods);
    }
    if (b == '[') {  // Linux console: ESC [ [ A .. E are F1 .. F5
        int f = in.get();
        if (f >= 'A' && f <= 'E') return finish(KeyId{kF1 + (f - 'A'), -1}, 0);
        in.unget(f);
        return ignoredInput;
    }
    if (b == 'M') {  // the old mouse form: three bytes follow, which are no keys
        for (int k = 0; k < 3; ++k)
            if (in.get() < 0) break;
        return ignoredInput;
    }
    CsiSequence seq;
    b = readCsi(in, b, seq);
    if (b < 0) return ignoredInput;  // cut short
    if (b < 0x40 && b != '$') {
        in.unget(b);
        return ignoredInput;
    }
    if (seq.privateMark == '<') return mouseOfCsi(seq, b);
    if (seq.overflow || seq.privateMark) return ignoredInput;  // answers and unknown forms
    return keyOfCsi(seq, static_cast<char>(b));
}

// After ESC O : one final, possibly after a modifier digit (ESC O 5 P).
Decoded decodeSs3(ByteSource& in) {
    int b = in.get();
    if (b < 0) {  // ESC O alone: Alt-O
        int mods = modAlt;
        KeyId id = keyOfByte('O', mods);
        return finish(id, mods);
    }
    int mods = 0;
    if (b >= '1' && b <= '9') {
        mods = modsOfParam(b - '0');
        b = in.get();
        if (b < 0) return ignoredInput;
    }
    for (const FinalRow& f : ss3Finals)
        if (f.final == b) return finish(KeyId{f.row, -1}, mods | f.mods);
    if (b >= 'j' && b <= 'y') return finish(KeyId{-1, ss3Keypad[b - 'j']}, mods);
    if (b == 'X') return finish(KeyId{-1, '='}, mods);
    if (b < 0x20) in.unget(b);
    return ignoredInput;
}

// A UTF-8 character after its lead byte, turned into its CP866 key.
Decoded decodeUtf8(int lead, ByteSource& in) {
    int len = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (len == 0) return ignoredInput;
    long cp = lead & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        int b = in.get();
        if (b < 0 || (b & 0xC0) != 0x80) {
            in.unget(b);
            return ignoredInput;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    int mods = 0;
    KeyId id = keyOfCodePoint(cp, mods);
    return finish(id, mods);
}

// After ESC ] (OSC), ESC P (DCS), ESC _ (APC) or ESC ^ (PM): a string up to BEL or ESC \.
// Example: ESC ] 5 2 ; c ; a G k = BEL is a clipboard answer holding "hi".
Decoded decodeString(int introducer, ByteSource& in, std::string& reply) {
    std::string s = "\x1b";
    s += static_cast<char>(introducer);
    bool keep = true;
    for (;;) {
        int b = in.get();
        if (b < 0) return ignoredInput;  // cut short
        if (b == 0x07) {
            s += '\x07';
            break;
        }
        if (b == 0x1B) {
            int c = in.get();
            if (c == '\\') {
                s += "\x1b\\";
                break;
            }
            in.unget(c);
            in.unget(b);
            return ignoredInput;  // a new sequence began: this one is broken
        }
        if (s.size() >= maxReply) keep = false;
        if (keep) s += static_cast<char>(b);
    }
    if (!keep) return ignoredInput;
    reply = std::move(s);
    Decoded d;
    d.result = DecodeResult::reply;
    return d;
}

// After ESC: a sequence, or a key typed with Alt the old way (ESC, then the key).
Decoded decodeAfterEsc(ByteSource& in, std::string& reply, bool nested) {
    int b = in.get();
    if (b < 0) return finish(KeyId{kEsc, -1}, 0);  // a lone Esc: nothing followed in time
    switch (b) {
        case '[': return decodeCsi(in);
        case 'O': return decodeSs3(in);
        case ']': case 'P': case '_': case '^': {
            int c = in.get();
            if (c < 0) break;  // Alt and that character
            in.unget(c);
            return decodeString(b, in, reply);
        }
        default: break;
    }
    Decoded d;
    if (b == 0x1B) {
        if (nested) {  // ESC ESC ESC: one Alt-Esc; the third is read again
            in.unget(b);
            d = finish(KeyId{kEsc, -1}, 0);
        } else {
            d = decodeAfterEsc(in, reply, true);  // ESC ESC [ A: Alt-Up
        }
        if (d.result != DecodeResult::accepted) return d;
    } else if (b >= 0x80) {
        d = decodeUtf8(b, in);
    } else if (b == '\t' && dialect == KeyDialect::linuxConsole) {
        return finish(KeyId{kTab, -1}, modShift);  // the console's Shift-Tab is ESC Tab
    } else {
        d.result = DecodeResult::accepted;
        d.id = keyOfByte(b, d.mods);
    }
    if (d.result == DecodeResult::accepted) d.mods |= modAlt;
    return d;
}

}  // namespace

void setEraseByte(int byte) { eraseByte = byte == 0x08 ? 0x08 : 0x7F; }

void setKeyDialect(KeyDialect d) { dialect = d; }

KeyDialect keyDialectOfTerm(const char* term) {
    std::string_view t = term ? term : "";
    if (t == "linux" || t.starts_with("linux-")) return KeyDialect::linuxConsole;
    if (t.starts_with("rxvt")) return KeyDialect::rxvt;
    return KeyDialect::xterm;
}

DecodeResult decodeInput(ByteSource& in, KeyEvent& ev, std::string& reply) {
    int b = in.get();
    if (b < 0) return DecodeResult::rejected;
    Decoded d;
    if (b == 0x1B) {
        d = decodeAfterEsc(in, reply, false);
    } else if (b >= 0x80) {
        d = decodeUtf8(b, in);
    } else {
        int mods = 0;
        KeyId id = keyOfByte(b, mods);
        d = finish(id, mods);
    }
    if (d.result != DecodeResult::accepted) return d.result;
    if (d.mouse.action != MouseAction::none) {
        ev = KeyEvent{key::Mouse, key::Mouse, 0};
        ev.mouse = d.mouse;
        return DecodeResult::accepted;
    }
    return makeEvent(d.id, d.mods, ev) ? DecodeResult::accepted : DecodeResult::ignored;
}

// ---- the key queue ----

namespace {

// How long the rest of a sequence may take after its ESC; a lone Esc waits this long.
constexpr int sequenceTimeoutMs = 40;

std::deque<KeyEvent> queue;
KeyEvent lastKey;
bool eraseTaken = false;

class TerminalByteSource : public ByteSource {
public:
    // True when a byte is waiting (or arrives within timeoutMs); it stays unread.
    // A resize ends the wait too (false), so the caller repaints before it waits again.
    bool available(int timeoutMs) {
        if (hasPushedBack()) return true;
        int b = terminalReadByte(timeoutMs);
        if (b < 0) return false;
        unget(b);
        return true;
    }

protected:
    int fetch() override {
        for (;;) {  // inside a sequence a resize only interrupts the wait
            int b = terminalReadByte(sequenceTimeoutMs);
            if (b != terminalReadResize) return b < 0 ? -1 : b;
        }
    }
};

TerminalByteSource terminalBytes;

// What the terminal sends for Backspace and which sequences it uses, once.
void takeTerminalKeys() {
    if (eraseTaken) return;
    eraseTaken = true;
    setEraseByte(terminalEraseByte());
    setKeyDialect(keyDialectOfTerm(std::getenv("TERM")));
}

// Decodes what the terminal has sent within timeoutMs into the queue; answers go to
// *answer when wanted, else are dropped. True when something was decoded.
bool pumpTerminal(int timeoutMs, std::string* answer) {
    takeTerminalKeys();
    bool any = false;
    while (terminalBytes.available(any ? 0 : timeoutMs)) {
        KeyEvent ev;
        std::string reply;
        DecodeResult r = decodeInput(terminalBytes, ev, reply);
        if (r == DecodeResult::accepted) queue.push_back(ev);
        if (r == DecodeResult::reply && answer && reply.size() > 2 && reply[1] == ']') {
            *answer = std::move(reply);
            return true;
        }
        any = true;
    }
    return any;
}

// Scripted resizes at the front of the queue take effect as a terminal's would.
void applyScriptedResizes() {
    while (!queue.empty() && queue.front().resizeRows > 0) {
        const KeyEvent ev = queue.front();
        queue.pop_front();
        screenResize(ev.resizeRows, ev.resizeColumns);
    }
}

KeyCode take(bool enhanced) {
    lastKey = queue.front();
    queue.pop_front();
    return enhanced ? lastKey.enhanced : lastKey.code;
}

}  // namespace

KeyCode keyboardRead(bool enhanced) {
    screenOpen();
    for (;;) {
        if (terminationPending()) {
            lastKey = KeyEvent{key::Esc, key::Esc, 0};
            return key::Esc;
        }
        // Every key read, a typed-ahead one too, finds the screen up to date.
        const bool terminal = screenIsTerminal();
        applyScriptedResizes();
        if (terminal) screenUpdate();
        if (!queue.empty()) return take(enhanced);
        if (!terminal) {  // headless with nothing scripted: end the loop
            lastKey = KeyEvent{key::Esc, key::Esc, 0};
            return key::Esc;
        }
        pumpTerminal(-1, nullptr);
    }
}

KeyCode keyboardPeek(bool enhanced) {
    screenOpen();
    if (terminationPending()) return 0;  // loops that drain bursts must end too
    applyScriptedResizes();
    if (queue.empty() && screenIsTerminal()) {
        screenUpdate();
        pumpTerminal(0, nullptr);
    }
    if (queue.empty()) return 0;
    return enhanced ? queue.front().enhanced : queue.front().code;
}

MouseReport keyboardMouse() { return lastKey.code == key::Mouse ? lastKey.mouse : MouseReport{}; }

std::uint16_t keyboardShiftState(bool enhanced) {
    std::uint16_t s = lastKey.shift;
    if (enhanced) {
        if (s & shiftCtrl) s |= shiftLeftCtrlEnh;
        if (s & shiftAlt) s |= shiftLeftAltEnh;
    }
    return s;
}

void keyboardPush(KeyCode code, std::uint8_t shift) {
    queue.push_back(KeyEvent{code, code, shift});
}

void keyboardPush(const KeyEvent& event) { queue.push_back(event); }

void keyboardPushResize(int rows, int columns) {
    KeyEvent ev;
    ev.resizeRows = static_cast<std::int16_t>(std::clamp(rows, 1, maxScreenSide));
    ev.resizeColumns = static_cast<std::int16_t>(std::clamp(columns, 1, maxScreenSide));
    queue.push_back(ev);
}

void keyboardScript(std::string_view bytes) {
    StringByteSource src(bytes);
    for (;;) {
        KeyEvent ev;
        std::string reply;
        DecodeResult r = decodeInput(src, ev, reply);
        if (r == DecodeResult::rejected) break;
        if (r == DecodeResult::accepted) queue.push_back(ev);
    }
}

std::size_t keyboardPending() { return queue.size(); }

void keyboardClear() {
    queue.clear();
    lastKey = KeyEvent{};
}

bool terminalQuery(const char* query, std::string& reply, int timeoutMs) {
    if (!screenTerminalActive() || terminationPending()) return false;
    terminalWrite(query);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || terminationPending()) return false;
        std::string answer;
        if (pumpTerminal(static_cast<int>(left), &answer) && !answer.empty()) {
            reply = std::move(answer);
            return true;
        }
    }
}

bool terminationPending() { return terminalTerminationPending(); }
void requestTermination() { terminalRequestTermination(); }
void clearTermination() { terminalClearTermination(); }

// ---- names ----

std::string keyName(KeyCode code) {
    if (code == key::Mouse) return "Mouse";
    KeyCode c = standardKey(code);
    for (const KeyRow& r : keyRows) {
        if (c == r.plain) return r.name;
        if (c == r.shift) return std::string("Shift-") + r.name;
        if (c == r.ctrl) return std::string("Ctrl-") + r.name;
        if (c == r.alt) return std::string("Alt-") + r.name;
    }
    int scan = c >> 8, ch = c & 0xFF;
    for (const CharKeyRow& r : charKeyRows) {
        char up = r.plain >= 'a' && r.plain <= 'z' ? static_cast<char>(r.plain - 32) : r.plain;
        if (c == r.ctrl) return std::string("Ctrl-") + up;
        if (c == r.alt) return std::string("Alt-") + up;
        if (scan == r.scan && ch != 0) return std::string("'") + static_cast<char>(ch) + "'";
    }
    if (ch >= 0x20) return std::string("'") + static_cast<char>(ch) + "'";
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", c);
    return buf;
}
