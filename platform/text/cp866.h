// Code page 866: the one table of glyphs and the conversions built on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cp866 {

// UTF-8 form of each CP866 byte as a PC shows it; 0x00-0x1F are the PC glyphs.
inline constexpr const char* glyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
    "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
    "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
    "Ё", "ё", "Є", "є", "Ї", "ї", "Ў", "ў", "°", "∙", "·", "√", "№", "¤", "■", "\u00a0",
};

// Decodes one UTF-8 sequence at s[i] (advancing i); a broken sequence gives its first byte.
constexpr char32_t decodeUtf8(const char* s, std::size_t n, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) { ++i; return c; }
    if (len == 1) { ++i; return c; }
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) { ++i; return c; }
        cp = (cp << 6) | (d & 0x3F);
    }
    i += len;
    return cp;
}

// The Unicode code point a CP866 byte shows.
constexpr char32_t toUnicode(unsigned char b) {
    const char* g = glyphs[b];
    std::size_t n = std::char_traits<char>::length(g), i = 0;
    return decodeUtf8(g, n, i);
}

// The code point of each CP866 byte, as glyphs shows it.
inline constexpr auto unicodes = [] {
    struct Table {
        char32_t of[256];
        constexpr char32_t operator[](unsigned char b) const { return of[b]; }
    } t{};
    for (int b = 0; b < 256; ++b) t.of[b] = toUnicode(static_cast<unsigned char>(b));
    return t;
}();

// Appends the UTF-8 sequence of a code point (one at most U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

// The CP866 byte of a code point; -1 when it has none. Printable ASCII maps to itself and
// control code points to their own byte (the glyph table maps those bytes to PC symbols).
constexpr int fromUnicode(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp >= 0x410 && cp <= 0x43F) return static_cast<int>(0x80 + (cp - 0x410));
    if (cp >= 0x440 && cp <= 0x44F) return static_cast<int>(0xE0 + (cp - 0x440));
    for (int b = 0xB0; b < 0x100; ++b)
        if (toUnicode(static_cast<unsigned char>(b)) == cp) return b;
    for (int b = 1; b < 0x20; ++b)
        if (toUnicode(static_cast<unsigned char>(b)) == cp) return b;
    if (cp == 0x2302) return 0x7F;
    return -1;
}

// CP866 bytes to UTF-8 for a terminal; every control byte but LF and TAB shows as its glyph.
std::string toUtf8(std::string_view bytes);
// CP866 bytes to UTF-8 for a file or pipe: the same characters, control bytes kept as they are.
std::string toUtf8Text(std::string_view bytes);
// UTF-8 to CP866; characters without a CP866 form become '?'.
std::string fromUtf8(std::string_view utf8);

// A text is UTF-8 text when it is valid UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF) holding at least one multi-byte sequence; ASCII reads the same in CP866.
bool isUtf8Text(std::string_view text);
// Whether text is ASCII alone, the same bytes in CP866 and in UTF-8.
bool isAscii(std::string_view text);

// Whether a source file is UTF-8 text, decided once for the whole file as an editor does
// that tries UTF-8 first, then CP866: a UTF-8 byte order mark at its start settles it at
// once; else the file is UTF-8 text when all its text (the bytes before a Ctrl-Z, if any) is
// UTF-8 text. Any other source is CP866 in every line: a short CP866 line can be valid UTF-8
// (the word Ёлка alone), a whole file of CP866 beyond ASCII practically never is. The
// scan, the description reader, the word at a line and column and the language server all
// take their answer from here. The file's bytes are taken in order, in pieces of any size.
class SourceEncoding {
public:
    // Takes the next bytes of the file; false once the answer no longer depends on what follows.
    bool take(std::string_view bytes);
    // The answer when the bytes taken are all of the file.
    bool utf8() const { return bom_ || (!invalid_ && cutLength_ == 0 && multiByte_); }
    // Whether the bytes taken so far leave UTF-8 text possible.
    bool possible() const { return bom_ || !invalid_; }

private:
    std::uint64_t taken_ = 0;  // bytes of the text taken
    char cut_[4] = {};         // a sequence the last piece ended inside, cutLength_ bytes of it
    std::size_t cutLength_ = 0;
    std::uint64_t cutAt_ = 0;
    bool bom_ = false, invalid_ = false, multiByte_ = false, ended_ = false;
};
// The same for a file held whole.
bool isUtf8Source(std::string_view bytes);

// What a character CP866 lacks, with no nearer form, becomes in text (as in the clipboard).
inline constexpr char substitute = '?';

// The CP866 form of one character of UTF-8 text: its own byte; else its nearest form where
// one is obvious ("“" gives '"', "—" gives '-', "…" gives "...", a no-break space a blank,
// a combining accent nothing); else the substitute. The PC glyphs of the control bytes
// (☺, →, •) are no text: they get a nearest form or the substitute, never a control byte.
// A form is never longer than the character's UTF-8 sequence, so text converts in place.
struct TextForm {
    char bytes[3];
    unsigned char size;
    bool substituted;  // the character has no form, the substitute stands for it
};
TextForm textForm(char32_t cp);

// Visits each character of UTF-8 text in order with its form, as fromUtf8Text converts it
// (a byte that starts no valid sequence: code point 0 and the substitute), until visit
// returns false.
void forEachCharacter(std::string_view utf8, const std::function<bool(char32_t cp, const TextForm& form)>& visit);

// UTF-8 text in CP866, character by character through textForm.
std::string fromUtf8Text(std::string_view utf8);
// A line of a UTF-8 source as it enters: line[0..length) is replaced by its CP866 form and
// a NUL. Returns the form's length.
std::size_t lineFromUtf8(char* line, std::size_t length);
// Offsets between UTF-8 text and its CP866 form: where the form of the character that holds
// byte `offset` begins (the form's length for an offset at or past the end) ...
std::size_t formOffset(std::string_view utf8, std::size_t offset);
// ... and how many bytes of the text give the first `formLength` bytes of the form (a cut
// inside the form of one character falls before that character).
std::size_t textLength(std::string_view utf8, std::size_t formLength);
// UTF-8 text for a terminal: every control character but LF and TAB shows as its PC glyph,
// a C1 control as the substitute, so the text can never send a control sequence.
std::string terminalForm(std::string_view utf8);

// A command-line word as CP866: the host hands over UTF-8, so UTF-8 text whose characters
// all have a CP866 form (a nearest one included) is converted; anything else (CP866 bytes
// already, plain ASCII) is kept as it is.
std::string fromArgument(std::string_view argument);

// A UTF-8 literal turned into CP866 bytes at compile time: "Нет памяти"_866.
template <std::size_t N>
struct Literal {
    char text[N] = {};
    std::size_t size = 0;
    consteval Literal(const char (&utf8)[N]) {
        std::size_t i = 0;
        while (i + 1 < N) {
            int b = fromUnicode(decodeUtf8(utf8, N - 1, i));
            text[size++] = static_cast<char>(b < 0 ? '?' : b);
        }
        text[size] = 0;
    }
};

}  // namespace cp866

template <cp866::Literal L>
constexpr const char* operator""_866() {
    return L.text;
}
