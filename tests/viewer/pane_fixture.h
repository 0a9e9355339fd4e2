// Shared start of the pane tests: a pane in a framed window on the headless screen.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/inputs.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/video.h"
#include "tui/lineedit.h"
#include "tui/window.h"
#include "viewer/helppane.h"
#include "viewer/settings.h"

namespace viewertest {

// Rows x Cols of text inside the frame at the top left; default marks, no keys waiting and
// '@' '$' as the delimiters, in settings of the test's own.
template <class Pane, int Rows, int Cols>
class PaneTest : public ::testing::Test {
protected:
    static constexpr int rows = Rows, cols = Cols;  // inner size; the frame is around it

    void makePane(AreaColors* colors) {
        if (!videoInitialized()) {
            screenUseHeadless(25, 80);
            initVideo();
        }
        keyboardClear();
        settings.wordDelimiters[0] = '@';
        settings.wordDelimiters[1] = '$';
        editor = new LineEditor(1, 0);
        auto* w = new FramedWindow(0, 0, rows + 2, cols + 2, colors, true, 0);
        pane = new Pane(settings, w, editor, 1, 256, 128);
        w->refresh(false, refreshClear | refreshFrame);
    }
    void TearDown() override {
        delete pane;
        keyboardClear();
    }

    // The pane holding exactly these lines, cursor at the top.
    void loadLines(const std::vector<std::string>& text, bool edit) {
        editor->modeFlags = edit ? editEditable : 0;
        pane->reset(TextPane::resetText);
        for (const std::string& s : text) pane->text().appendLine(s.c_str());
        if (pane->text().lineCount() > 1) pane->text().joinPrevious();  // the empty line appendLine starts
        pane->goTop();
        pane->redrawAll(0);
    }
    // A row of the text area, trailing blanks cut.
    static std::string row(int r) {
        std::string s = screenRowText(1 + r).substr(1, cols);
        return s.erase(s.find_last_not_of(' ') + 1);
    }

    ViewerSettings settings;
    LineEditor* editor = nullptr;
    Pane* pane = nullptr;
};

}  // namespace viewertest
