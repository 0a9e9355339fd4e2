// The text a terminal would show after the bytes a program wrote to it, for the benchmark to
// poll a screen it is the terminal of. Enough of xterm's sequences for vxview and less:
// cursor moves, erasing, scrolling, autowrap; colours, modes and titles are passed over.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Turns a byte stream into changes to a grid of cells, which is kept row by row in one vector.
// Each byte goes to the handler of the current state; that state, the numbers read so far and a
// half-read character are members, so a sequence may be split between two feed calls. Printable
// characters reach the grid through put, while control sequences end in moveTo, clearCells or
// scroll. Positions are counted from 0 inside and from 1 in the sequences, hence the subtractions
// in csi.
class TerminalScreen {
public:
    TerminalScreen(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), " ") {}

    void feed(std::string_view bytes) {
        for (char ch : bytes) take(static_cast<unsigned char>(ch));
    }
    // Row r as UTF-8 text, its trailing blanks cut.
    std::string row(int r) const {
        std::string out;
        for (int c = 0; c < columns_; ++c) out += cell(r, c);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
        // is erased.
        return out.erase(out.find_last_not_of(' ') + 1);
    }
    int rows() const { return rows_; }

private:
    enum class State { ground, escape, csi, osc, oscEscape, charset };

    std::string& cell(int r, int c) { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }
    const std::string& cell(int r, int c) const { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }

    void clearCells(int from, int to) {  // cell indexes [from, to)
        for (int i = std::max(0, from); i < std::min(to, rows_ * columns_); ++i) cells_[static_cast<std::size_t>(i)] = " ";
    }
    // Lines top..bottom move up by n (down for n < 0), blank lines coming in.
    void scroll(int top, int bottom, int n) {
        // One line per pass, so a count above the region's height just leaves it blank. Each pass
        // copies starting from the end where lines leave, so a line is read before it is
        // overwritten: for rows 0..2 and n = 1, row 0 takes row 1, row 1 takes row 2, and row 2 is
        // cleared.
        for (int k = 0; k < std::abs(n); ++k) {
            if (n > 0)
                for (int r = top; r < bottom; ++r)
                    for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r + 1, c);
            else
                for (int r = bottom; r > top; --r)
                    for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r - 1, c);
            const int blank = n > 0 ? bottom : top;
            clearCells(blank * columns_, (blank + 1) * columns_);
        }
    }
    // At the region's bottom the text moves and the cursor stays. Below the region the cursor
    // stops at the last row without scrolling.
    void lineFeed() {
        if (row_ == bottom_) scroll(top_, bottom_, 1);
        else if (row_ < rows_ - 1) ++row_;
    }
    // The wrap is put off until the next glyph. With 80 columns, the 80th character leaves the
    // cursor at column 79 with wrapPending_ set; a following CR LF clears it and goes down one
    // row, where an immediate wrap would have gone down two.
    void put(const std::string& glyph) {
        if (wrapPending_) {
            column_ = 0;
            lineFeed();
            wrapPending_ = false;
        }
        cell(row_, column_) = glyph;
        if (column_ == columns_ - 1) wrapPending_ = true;
        else ++column_;
    }
    // A missing parameter and an explicit 0 both give the fallback.
    int param(std::size_t i, int fallback) const {
        return i < params_.size() && params_[i] > 0 ? params_[i] : fallback;
    }
    void moveTo(int r, int c) {
        row_ = std::clamp(r, 0, rows_ - 1);
        column_ = std::clamp(c, 0, columns_ - 1);
        wrapPending_ = false;
    }

    void take(unsigned char b) {
        switch (state_) {
        case State::ground: ground(b); return;
        case State::escape: escape(b); return;
        case State::csi: csi(b); return;
        case State::osc:
            if (b == 0x07) state_ = State::ground;
            else if (b == 0x1B) state_ = State::oscEscape;
            return;
        // Only a backslash after ESC ends the string; another byte is dropped as more of it.
        case State::oscEscape: state_ = b == '\\' ? State::ground : State::osc; return;
        // Swallows the byte that names the set, or "ESC ( B" would print a B.
        case State::charset: state_ = State::ground; return;
        }
    }
    void ground(unsigned char b) {
        if (!utf8_.empty() || b >= 0x80) {
            // A character of several bytes is one cell.
            if (b >= 0xC0 || utf8_.empty()) {
                utf8_.assign(1, static_cast<char>(b));
                // The lead byte tells the length: E2 94 80 waits for three bytes and then makes
                // one put. A stray continuation byte gets 1 and takes a cell itself.
                need_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            } else {
                utf8_ += static_cast<char>(b);
            }
            if (static_cast<int>(utf8_.size()) >= need_) {
                put(utf8_);
                utf8_.clear();
            }
            return;
        }
        switch (b) {
        case 0x1B: state_ = State::escape; return;
        case '\r': column_ = 0, wrapPending_ = false; return;
        case '\n': case 0x0B: case 0x0C: lineFeed(), wrapPending_ = false; return;
        case '\b': if (column_ > 0) --column_; wrapPending_ = false; return;
        // Tab stops are every 8 columns: column 3 goes to 8, and column 75 would go to 80 but is
        // held at 79.
        case '\t': moveTo(row_, std::min(columns_ - 1, (column_ / 8 + 1) * 8)); return;
        default:
            if (b >= 0x20 && b < 0x7F) put(std::string(1, static_cast<char>(b)));
            return;
        }
    }
    void escape(unsigned char b) {
        // Ground is the default outcome; only the cases that expect more bytes set another state.
        state_ = State::ground;
        switch (b) {
        // The list starts with one 0, so params_.back() and params_[0] are valid even when no
        // digit comes.
        case '[': state_ = State::csi, params_.assign(1, 0), privateMode_ = false; return;
        case ']': state_ = State::osc; return;
        case '(': case ')': case '*': case '+': state_ = State::charset; return;
        case '7': savedRow_ = row_, savedColumn_ = column_; return;
        case '8': moveTo(savedRow_, savedColumn_); return;
        case 'D': lineFeed(); return;
        case 'E': column_ = 0, lineFeed(); return;
        case 'M':
            if (row_ == top_) scroll(top_, bottom_, -1);
            else if (row_ > 0) --row_;
            return;
        case 'c': clearCells(0, rows_ * columns_), moveTo(0, 0), top_ = 0, bottom_ = rows_ - 1; return;
        default: return;  // keypad modes and the like
        }
    }
    void csi(unsigned char b) {
        if (b >= '0' && b <= '9') {
            // Digits build up the last number and a separator opens the next: "12;5H" gives 12 and
            // 5, which moves to row 11, column 4.
            params_.back() = params_.back() * 10 + (b - '0');
            return;
        }
        if (b == ';' || b == ':') return params_.push_back(0);
        if (b == '?' || b == '>' || b == '=' || b == '<') {
            privateMode_ = true;
            return;
        }
        // The state stays csi, so the final byte after an intermediate is consumed too and not
        // printed.
        if (b >= 0x20 && b < 0x30) return;  // intermediates: the cursor style's " q" and others
        state_ = State::ground;
        const int n = param(0, 1);
        switch (b) {
        case 'H': case 'f': moveTo(param(0, 1) - 1, param(1, 1) - 1); return;
        case 'A': moveTo(row_ - n, column_); return;
        case 'B': case 'e': moveTo(row_ + n, column_); return;
        case 'C': case 'a': moveTo(row_, column_ + n); return;
        case 'D': moveTo(row_, column_ - n); return;
        case 'E': moveTo(row_ + n, 0); return;
        case 'F': moveTo(row_ - n, 0); return;
        case 'G': case '`': moveTo(row_, n - 1); return;
        case 'd': moveTo(n - 1, column_); return;
        case 'J': {
            // Here 0 is a mode of its own, from the cursor to the end, so it is read without a
            // fallback of 1. The end index is exclusive; at + 1 includes the cursor's cell.
            const int at = row_ * columns_ + column_, mode = params_[0];
            if (mode == 0) clearCells(at, rows_ * columns_);
            else if (mode == 1) clearCells(0, at + 1);
            else clearCells(0, rows_ * columns_);
            return;
        }
        case 'K': {
            const int start = row_ * columns_, mode = params_[0];
            if (mode == 0) clearCells(start + column_, start + columns_);
            else if (mode == 1) clearCells(start, start + column_ + 1);
            else clearCells(start, start + columns_);
            return;
        }
        // Cut at the row's end, or the erasing would run into the next row: at column 75 of 80, n
        // = 10 clears 75 to 79.
        case 'X': clearCells(row_ * columns_ + column_, row_ * columns_ + std::min(columns_, column_ + n)); return;
        case 'P': case '@': {
            // Works on a copy of the row whose length stays columns_. With "abcd" and the cursor
            // at column 1, P with n = 2 leaves "ad" and blanks at the end; @ gives "a", two blanks
            // and "bcd", losing the last two cells.
            std::vector<std::string> line(cells_.begin() + row_ * columns_, cells_.begin() + (row_ + 1) * columns_);
            for (int k = 0; k < n && column_ < columns_; ++k) {
                if (b == 'P') line.erase(line.begin() + column_), line.push_back(" ");
                else line.insert(line.begin() + column_, " "), line.pop_back();
            }
            std::copy(line.begin(), line.end(), cells_.begin() + row_ * columns_);
            return;
        }
        case 'L': case 'M':
            // The cursor's row acts as the top of the region, so lines above it stay; outside the
            // region nothing happens.
            if (row_ >= top_ && row_ <= bottom_) scroll(row_, bottom_, b == 'M' ? n : -n);
            return;
        case 'S': scroll(top_, bottom_, n); return;
        case 'T': scroll(top_, bottom_, -n); return;
        case 'r':
            top_ = param(0, 1) - 1;
            bottom_ = std::min(rows_, param(1, rows_)) - 1;
            // "5;20r" sets rows 4 to 19. A region of one line or an inverted one becomes the whole
            // screen.
            if (top_ >= bottom_) top_ = 0, bottom_ = rows_ - 1;
            moveTo(0, 0);
            return;
        case 'h': case 'l':
            // Switching to or from the alternate screen shows a cleared one here.
            if (privateMode_)
                for (int p : params_)
                    if (p == 1049 || p == 47 || p == 1047) clearCells(0, rows_ * columns_);
            return;
        default: return;  // colours, cursor style, reports
        }
    }

    int rows_, columns_;
    // A blank cell is one space and not an empty string, so that a row's text keeps its columns.
    std::vector<std::string> cells_;  // each the UTF-8 text of one cell
    int row_ = 0, column_ = 0, savedRow_ = 0, savedColumn_ = 0;
    // rows_ must stay declared above, as the initializer of bottom_ reads it.
    int top_ = 0, bottom_ = rows_ - 1;  // the scrolling region
    bool wrapPending_ = false, privateMode_ = false;
    State state_ = State::ground;
    std::vector<int> params_;
    std::string utf8_;
    int need_ = 1;
};
