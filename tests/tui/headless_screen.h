// A fresh headless screen and an empty key queue for each toolkit test.
#pragma once
#include <gtest/gtest.h>

#include "platform/text/cp866.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/video.h"

class HeadlessScreen : public ::testing::Test {
protected:
    void SetUp() override { start(25, 80); }
    void TearDown() override {
        keyboardClear();
        clearTermination();
    }
    static void start(int rows, int columns) {
        screenUseHeadless(rows, columns);
        videoReset();
        initVideo();
        keyboardClear();
        clearTermination();
    }
    // Row text as the terminal shows it, from column `from`, n columns (all when n < 0).
    static std::string row(int r, int from = 0, int n = -1) {
        std::string text = screenRowText(r);
        std::string part = n < 0 ? text.substr(from) : text.substr(from, n);
        std::string out;
        for (char ch : part) out += cp866::glyphs[static_cast<unsigned char>(ch)];
        return out;
    }
    static std::uint8_t attr(int r, int c) { return screenAttribute(r, c); }
    static unsigned char ch(int r, int c) { return getCell(r, c).byte(); }
    // Fills the screen with a pattern that tells every cell apart.
    static void pattern() {
        for (int r = 0; r < screenRows; ++r)
            for (int c = 0; c < screenColumns; ++c)
                putCell(r, c, static_cast<Cell>(((r * 7 + c) % 0x7F) << 8 | ('a' + (r + c) % 26)));
    }
};
