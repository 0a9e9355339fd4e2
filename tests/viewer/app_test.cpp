// The key loop headless: every key of the table, going back, history, typing, zoom, moving.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/inputs.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/terminal/clipboard.h"
#include "platform/text/cp866.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/screen.h"
#include "tui/lineedit.h"
#include "tui/window.h"
#include "viewer/app.h"
#include "viewer/helppane.h"
#include "viewer/settings.h"
#include "viewer/viewer_fixture.h"  // tests/viewer

using namespace viewertest;

namespace {

// One scripted key press. The shift state defaults to 0, so a plain key can be written as
// {key::Tab}.
struct Key {
    KeyCode code;
    std::uint8_t shift = 0;
};

constexpr std::uint8_t S = shiftLeft;

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
        viewer.makeViewer();
        set().openLibrary(lib.c_str(), nullptr);
        set().loadAll();
        set().setMessages(app());
        app().redrawFrame();
    }
    void TearDown() override {
        set().setMessages(viewer.sink);
        clearTermination();
        keyboardClear();
    }

    ViewerApp& app() { return *viewer.app; }
    LibrarySet& set() { return *viewer.set; }
    HelpPane& pane() { return *viewer.app->pane; }

    // Queues the keys and runs the loop; an empty headless queue delivers Esc at the end.
    void press(std::initializer_list<Key> keys) {
        // The keys are queued before the loop starts, and show runs until it reads Esc, so each
        // press is one complete run. The pane and the history keep their state from run to run.
        // The empty queue afterwards proves that the loop took each key.
        for (const Key& k : keys) keyboardPush(k.code, k.shift);
        EXPECT_EQ(app().show(), 1);
        EXPECT_EQ(keyboardPending(), 0u);
    }
    void typeText(const std::string& text) {
        // The step through unsigned char keeps codes above 0x7F from being sign-extended into
        // other key codes.
        for (char c : text) keyboardPush(static_cast<KeyCode>(static_cast<unsigned char>(c)));
    }

    std::string row(int r) { return screenRowText(r); }
    bool screenHolds(const std::string& text) {
        for (int r = 0; r < screenBufferRows(); ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
    // The prompt field: what stands between the brackets on the bottom frame line.
    std::string prompt(int bottomRow = 24) {
        std::string bottom = row(bottomRow);
        std::size_t open = bottom.find('[', 11), close = bottom.rfind(']');
        if (open == std::string::npos || close == std::string::npos) return "?";
        std::string inside = bottom.substr(open + 1, close - open - 1);
        return inside.substr(0, inside.find_last_not_of(' ') + 1);
    }
    std::pair<std::uint32_t, std::uint32_t> cursor() { return {pane().text().lineNo(), pane().text().col()}; }

    // Declared before the viewer and therefore destroyed after it, so the directory with the
    // library outlives the viewer that opened it.
    TempDir dir;
    ViewerFixture viewer;
};

TEST_F(AppTest, PutEntryIsABlankAndTheKeywordBetweenMarks) {
    pane().reset(TextPane::resetText);
    const KeywordEntry* beta = set().findKeyword("BETA");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(app().putEntry(*beta), 1);
    app().settings.Char = '#';
    EXPECT_EQ(app().putEntry(*beta), 1);
    EXPECT_STREQ(pane().text().lineAt(1).chars(), " @BETA@");
    EXPECT_STREQ(pane().text().lineAt(2).chars(), " #BETA#");
    EXPECT_EQ(app().putLine("next"), 4);
}

TEST_F(AppTest, EscLeavesTheLoopAtOnce) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    keyboardPush(key::Esc);
    keyboardPush(key::Tab);
    EXPECT_EQ(app().show(), 1);
    EXPECT_EQ(keyboardPending(), 1u);  // the Tab after Esc is never read
    EXPECT_EQ(cursor(), std::make_pair(1u, 0u));
}

TEST_F(AppTest, TabAndShiftTabStepFromMarkToMark) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::Tab}});
    EXPECT_EQ(cursor(), std::make_pair(5u, 14u));  // "; ALPHA: see @BETA@ ..."
    press({{key::Tab}});
    EXPECT_EQ(cursor(), std::make_pair(5u, 25u));  // "@the third@"
    press({{key::ShiftTab, S}});
    EXPECT_EQ(cursor(), std::make_pair(5u, 14u));
}

TEST_F(AppTest, EnterAndCtrlF1FollowTheReferenceUnderTheCursor) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::Tab}, {key::Enter}});
    EXPECT_STREQ(set().currentText(), "BETA");
    EXPECT_TRUE(screenHolds("; BETA: back to ALPHA."));
    EXPECT_EQ(prompt(), "BETA");
    // A reference part names the keyword to follow instead of the text shown.
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::Tab}, {key::Tab}, {key::CtrlF1}});
    EXPECT_STREQ(set().currentText(), "GAMMA");
}

TEST_F(AppTest, EnterOnTheKeywordAlreadyShownDoesNothing) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::Down}, {key::Down}, {key::Down}, {key::Down}, {key::Right}, {key::Right}});
    std::uint16_t records = set().history.count();
    press({{key::Enter}});
    EXPECT_STREQ(set().currentText(), "ALPHA");
    EXPECT_EQ(set().history.count(), records);
    EXPECT_EQ(cursor(), std::make_pair(5u, 2u));  // not shown again: the cursor stays
}

TEST_F(AppTest, CtrlEnterShowsTheIndexAtTheWord) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::Tab}, {key::CtrlEnter}});
    EXPECT_TRUE(set().flags & LibrarySet::indexShown);
    EXPECT_STREQ(pane().text().lineAt(pane().text().lineNo()).chars(), " @BETA@");
    EXPECT_EQ(prompt(), "BETA");
}

TEST_F(AppTest, BackspaceGoesBack) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::Tab}, {key::Enter}});
    ASSERT_STREQ(set().currentText(), "BETA");
    press({{key::Backspace}});
    EXPECT_STREQ(set().currentText(), "ALPHA");
    EXPECT_TRUE(screenHolds("; ALPHA: see BETA and the third."));
    // The place in ALPHA is where the user left it.
    EXPECT_EQ(cursor(), std::make_pair(5u, 14u));
    press({{key::AltF1}});  // Alt-F1 goes back as well: one record left, no home word
    EXPECT_STREQ(set().currentText(), "ALPHA");
}

TEST_F(AppTest, BackWithOneRecordDoesNothingWithoutAHomeWord) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    ASSERT_EQ(set().history.count(), 1);
    press({{key::Down}, {key::Backspace}});
    EXPECT_STREQ(set().currentText(), "ALPHA");
    EXPECT_EQ(cursor(), std::make_pair(2u, 0u));
}

TEST_F(AppTest, BackWithOneRecordShowsAHomeWordThatDiffers) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    set().setHomeWord("GAMMA");
    press({{key::Backspace}});
    EXPECT_STREQ(set().currentText(), "GAMMA");
    EXPECT_TRUE(screenHolds("; GAMMA: the last one."));
}

TEST_F(AppTest, ShiftBackspaceMakesTheCurrentKeywordTheHomeWord) {
    app().showWord("BETA", ViewerApp::forceShow);
    press({{key::Backspace, S}});
    EXPECT_STREQ(set().homeWord, "BETA");
    EXPECT_STREQ(set().currentText(), "BETA");
}

TEST_F(AppTest, ShiftAltF1KeepsTheF1WordAndF1ShowsIt) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::AltF1, S}});
    ASSERT_NE(app().f1Word, nullptr);
    EXPECT_STREQ(app().f1Word, "ALPHA");
    press({{key::Tab}, {key::Enter}});
    ASSERT_STREQ(set().currentText(), "BETA");
    press({{key::F1}});
    EXPECT_STREQ(set().currentText(), "ALPHA");
}

TEST_F(AppTest, F1WithoutAWordDoesNothing) {
    app().showWord("BETA", ViewerApp::forceShow);
    press({{key::F1}});
    EXPECT_STREQ(set().currentText(), "BETA");
}

TEST_F(AppTest, F4SwitchesToTheRawEditableTextAndBack) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::F4}});
    EXPECT_EQ(app().raw, 1);
    EXPECT_TRUE(app().editor->modeFlags & editEditable);
    EXPECT_TRUE(screenHolds("; ALPHA: see @BETA@ and @the third@$GAMMA$."));
    // The raw text is editable on the screen: typing goes into the line.
    press({{key::Down}, {key::End}});
    typeText("!!");
    press({});
    EXPECT_TRUE(screenHolds("@the third@$GAMMA$.!!"));
    press({{key::F4}});
    EXPECT_EQ(app().raw, 0);
    EXPECT_FALSE(app().editor->modeFlags & editEditable);
    EXPECT_TRUE(screenHolds("; ALPHA: see BETA and the third."));
}

TEST_F(AppTest, F5ChangesNothingAtStartAndThenTogglesTheMovedWindow) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::F5}});
    ViewRect w = app().innerRect();
    EXPECT_EQ(w.top * 1000000 + w.left * 10000 + w.bottom * 100 + w.right, 1012378);
    app().setInnerRect(ViewRect{3, 5, 20, 60});
    app().redrawFrame();
    press({{key::F5}});
    w = app().innerRect();
    EXPECT_EQ(w.top * 1000000 + w.left * 10000 + w.bottom * 100 + w.right, 1012378);
    press({{key::F5}});
    w = app().innerRect();
    EXPECT_EQ(w.top * 1000000 + w.left * 10000 + w.bottom * 100 + w.right, 3052060);
    EXPECT_EQ(static_cast<unsigned char>(row(2)[4]), 0xC9);  // the frame moved with it
}

TEST_F(AppTest, F5FitsAZoomRectangleThatNoLongerFitsTheScreen) {
    app().setZoomRect(ViewRect{5, 40, 60, 200});
    press({{key::F5}});
    ViewRect w = app().innerRect();
    EXPECT_EQ(w.top * 1000000 + w.left * 10000 + w.bottom * 100 + w.right, 1012378);
}

TEST_F(AppTest, F9ShowsTheClipboardWord) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    setMemoryClipboard("GAMMA");
    press({{key::F9}});
    EXPECT_STREQ(set().currentText(), "GAMMA");
    setMemoryClipboard(nullptr);  // no clipboard service: nothing happens
    press({{key::F9}});
    EXPECT_STREQ(set().currentText(), "GAMMA");
}

TEST_F(AppTest, F10ShowsTheHistoryOnceAndASecondF10DoesNothing) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::Tab}, {key::Enter}, {key::F10}});
    EXPECT_TRUE(set().flags & LibrarySet::historyShown);
    EXPECT_TRUE(screenHolds("История просмотренных справок"_866));
    EXPECT_TRUE(screenHolds(" ALPHA"));
    EXPECT_TRUE(screenHolds(" BETA"));
    std::uint32_t lines = pane().text().lineCount();
    std::uint16_t records = set().history.count();
    press({{key::Down}, {key::F10}});
    EXPECT_EQ(pane().text().lineCount(), lines);
    EXPECT_EQ(set().history.count(), records);
    EXPECT_EQ(pane().text().lineNo(), 2u);
    // A reference of the history list is followed like any other.
    press({{key::Tab}, {key::Enter}});
    EXPECT_STREQ(set().currentText(), "ALPHA");  // the oldest record is listed first
    EXPECT_FALSE(set().flags & LibrarySet::historyShown);
}

TEST_F(AppTest, HistoryAndIndexTakeTurnsInThePane) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::F10}});
    typeText("ga");
    press({{key::ShiftF1}});
    EXPECT_EQ(set().flags & (LibrarySet::indexShown | LibrarySet::historyShown), LibrarySet::indexShown);
    EXPECT_STREQ(pane().text().lineAt(pane().text().lineNo()).chars(), " @GAMMA@");
    // Left in the index, F10 lists the history again, and Shift-F1 goes back to the index.
    press({{key::F10}});
    EXPECT_EQ(set().flags & (LibrarySet::indexShown | LibrarySet::historyShown), LibrarySet::historyShown);
    EXPECT_TRUE(screenHolds("История просмотренных справок"_866));
    typeText("be");
    press({{key::ShiftF1}});
    EXPECT_EQ(set().flags & (LibrarySet::indexShown | LibrarySet::historyShown), LibrarySet::indexShown);
    EXPECT_STREQ(pane().text().lineAt(pane().text().lineNo()).chars(), " @BETA@");
}

TEST_F(AppTest, TypedTextSearchesTheIndexAndShiftF1ShowsItThere) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    typeText("ga");
    press({{key::ShiftF1}});
    EXPECT_TRUE(set().flags & LibrarySet::indexShown);
    EXPECT_STREQ(pane().text().lineAt(pane().text().lineNo()).chars(), " @GAMMA@");
    EXPECT_EQ(prompt(), "ga");
    // While the index is shown Shift-F1 does nothing; typing searches incrementally.
    typeText("be");
    press({{key::ShiftF1}});
    EXPECT_STREQ(pane().text().lineAt(pane().text().lineNo()).chars(), " @BETA@");
    EXPECT_EQ(prompt(), "be");
}

TEST_F(AppTest, SixtyFourTypedCharactersAreKeptAndTheNextEmptiesThem) {
    app().showIndexAt("");
    typeText(std::string(64, 'x'));
    press({});
    EXPECT_EQ(prompt(), std::string(64, 'x'));
    typeText(std::string(64, 'x') + "y" + "b");
    press({});
    EXPECT_EQ(prompt(), "b");
    EXPECT_STREQ(pane().text().lineAt(pane().text().lineNo()).chars(), " @BETA@");
}

TEST_F(AppTest, AnOtherKeyEmptiesTheTypedText) {
    app().showIndexAt("");
    typeText("g");
    // F2 stands between the letters: the g is discarded, so the prompt shows "b" instead of "gb".
    keyboardPush(key::F2);
    typeText("b");
    press({});
    EXPECT_EQ(prompt(), "b");
}

TEST_F(AppTest, AWordLookedUpIsNotKeptAsTypedText) {
    // After each lookup the history and then the index at the typed text: the index opens
    // with an empty prompt, on its first keyword.
    const struct {
        const char* name;
        std::vector<Key> keys;
    } cases[] = {
        {"Enter", {{key::Tab}, {key::Enter}}},
        {"Ctrl-Enter", {{key::Tab}, {key::CtrlEnter}}},
        {"F9", {{key::F9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app().showWord("ALPHA", ViewerApp::forceShow);
        setMemoryClipboard("GAMMA");
        for (const Key& k : c.keys) keyboardPush(k.code, k.shift);
        press({{key::F10}, {key::ShiftF1}});
        setMemoryClipboard(nullptr);
        EXPECT_TRUE(set().flags & LibrarySet::indexShown);
        EXPECT_EQ(prompt(), "");
        EXPECT_STREQ(pane().text().lineAt(pane().text().lineNo()).chars(), " @ALPHA@");
    }
}

TEST_F(AppTest, AltF5UncoversTheScreenUntilAKeyAndDrawsTheWindowAgain) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::AltF5}, {static_cast<KeyCode>('q')}});
    EXPECT_EQ(prompt(), "ALPHA");  // the key that ended the wait is not typed text
    EXPECT_TRUE(screenHolds("Reference Book"));
}

std::string rectText(const ViewRect& r) {
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

// A terminal resized while the loop waits: the window is fitted to the new screen at once and
// drawn whole (frame edges, title, position and prompt); its own rectangle stays the one
// given and comes back when the screen grows again, and one that filled the screen keeps
// filling it: it grows with the screen, and a smaller screen only fits it.
TEST_F(AppTest, AResizedScreenFitsTheWindowAndGrowsItBack) {
    struct Step {
        int rows, columns;
        const char* shown;  // inner rectangle top,left,bottom,right
        const char* own;    // the window's own rectangle after the step
    };
    struct Case {
        const char* what;
        ViewRect own;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the full screen follows", ViewRect{1, 1, 23, 78},
         {{12, 50, "1,1,10,48", "1,1,23,78"},
          {25, 80, "1,1,23,78", "1,1,23,78"},
          {40, 120, "1,1,38,118", "1,1,38,118"},
          {30, 90, "1,1,28,88", "1,1,38,118"}}},
        {"a moved window is fitted and comes back", ViewRect{3, 5, 20, 60},
         {{12, 40, "1,1,10,38", "3,5,20,60"},
          {25, 80, "3,5,20,60", "3,5,20,60"},
          {50, 200, "3,5,20,60", "3,5,20,60"},
          {22, 70, "3,5,20,60", "3,5,20,60"}}},
        {"never below 15 x 2 inside", ViewRect{3, 5, 20, 60},
         {{2, 8, "1,1,2,15", "3,5,20,60"}, {4, 17, "1,1,2,15", "3,5,20,60"}, {25, 80, "3,5,20,60", "3,5,20,60"}}},
        {"at most 255 x 255", ViewRect{1, 1, 23, 78}, {{300, 400, "1,1,253,253", "1,1,253,253"}}},
        // Filling the height alone: only the bottom follows, and only as the screen grows.
        {"the full height follows", ViewRect{1, 5, 23, 60},
         {{10, 80, "1,5,8,60", "1,5,23,60"}, {40, 100, "1,5,38,60", "1,5,38,60"}, {25, 80, "1,5,23,60", "1,5,38,60"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboardPushResize(25, 80);
        press({});
        app().setInnerRect(c.own);
        app().showWord("ALPHA", ViewerApp::forceShow);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(std::to_string(step.rows) + " x " + std::to_string(step.columns));
            keyboardPushResize(step.rows, step.columns);
            press({});
            const ViewRect w = app().innerRect();
            ASSERT_EQ(rectText(w), step.shown);
            EXPECT_EQ(rectText(app().ownRect()), step.own);
            // The frame on the rectangle's border, the title at the top, the prompt at the bottom.
            EXPECT_EQ(static_cast<unsigned char>(row(w.top - 1)[w.left - 1]), 0xC9);
            EXPECT_EQ(static_cast<unsigned char>(row(w.top - 1)[w.right + 1]), 0xBB);
            EXPECT_EQ(static_cast<unsigned char>(row(w.bottom + 1)[w.right + 1]), 0xBC);
            if (w.right - w.left >= 20) {
                EXPECT_NE(row(w.top - 1).find(" Reference Book "), std::string::npos);
                EXPECT_NE(row(w.bottom + 1).find("  1:  1 "), std::string::npos) << row(w.bottom + 1);
                EXPECT_EQ(prompt(w.bottom + 1), "ALPHA");
            }
        }
    }
}

TEST_F(AppTest, TheZoomRectangleFollowsAndIsFittedTheSameWay) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    app().setInnerRect(ViewRect{3, 5, 20, 60});  // the zoom rectangle is the full screen
    keyboardPushResize(40, 120);
    press({{key::F5}});
    EXPECT_EQ(rectText(app().innerRect()), "1,1,38,118");
    EXPECT_EQ(rectText(app().zoomRect()), "3,5,20,60");
    keyboardPushResize(12, 40);
    press({{key::F5}});
    EXPECT_EQ(rectText(app().innerRect()), "1,1,10,38");   // 3,5,20,60 fitted
    EXPECT_EQ(rectText(app().zoomRect()), "1,1,38,118");   // the full screen as it grew
    keyboardPushResize(25, 80);
    press({});
    EXPECT_EQ(rectText(app().innerRect()), "3,5,20,60");   // F5 gave back the own one, not the fitted one
    EXPECT_EQ(rectText(app().ownRect()), "3,5,20,60");
    press({{key::F5}});
    EXPECT_EQ(rectText(app().innerRect()), "1,1,23,78");
    EXPECT_EQ(rectText(app().zoomRect()), "3,5,20,60");
}

// Ctrl-F5 and Enter on a terminal too small for the window move nothing: the window keeps its
// own rectangle, and comes back to it when the terminal grows.
TEST_F(AppTest, AMoveModeThatMovesNothingKeepsTheOwnRectangle) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    app().setInnerRect(ViewRect{3, 5, 20, 60});
    keyboardPushResize(12, 40);
    press({{key::CtrlF5}, {key::Enter}});
    EXPECT_EQ(rectText(app().innerRect()), "1,1,10,38");
    EXPECT_EQ(rectText(app().ownRect()), "3,5,20,60");
    // The mode takes the last key of a burst; the headless Esc ends it.
    press({{key::CtrlF5}, {key::Right, S}});  // at the right edge: nothing moves
    EXPECT_EQ(rectText(app().ownRect()), "3,5,20,60");
    press({{key::CtrlF5}, {key::Up, S}});
    EXPECT_EQ(rectText(app().ownRect()), "1,1,9,38");
}

TEST_F(AppTest, AResizeKeepsTheTypedTextAndTheMovingColours) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    typeText("BE");
    keyboardPushResize(15, 60);
    press({});
    EXPECT_EQ(prompt(14), "BE");
    // While the window is moved the frame keeps the alternate colour after a resize.
    keyboardPush(key::CtrlF5);
    keyboardPushResize(20, 70);
    keyboardPush(key::Left);  // ends in the loop's Esc
    EXPECT_EQ(app().show(), 1);
    EXPECT_EQ(rectText(app().innerRect()), "1,1,18,68");
    EXPECT_EQ(static_cast<unsigned char>(row(19)[69]), 0xBC);
    EXPECT_EQ(prompt(19), "ALPHA");
    keyboardPush(key::CtrlF5);
    keyboardPushResize(22, 75);
    EXPECT_EQ(keyboardRead(false), key::CtrlF5);
    app().moveAndResize();  // the resize comes at its first wait; the headless Esc ends it
    EXPECT_EQ(rectText(app().innerRect()), "1,1,20,73");
}

TEST_F(AppTest, CtrlF5MovesAndResizesWithTheArrowKeys) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    press({{key::CtrlF5}, {key::Left, S}});  // the loop then ends on Esc
    ViewRect w = app().innerRect();
    EXPECT_EQ(w.top * 1000000 + w.left * 10000 + w.bottom * 100 + w.right, 1012377);
    EXPECT_EQ(static_cast<unsigned char>(row(0)[78]), 0xBB);
    EXPECT_EQ(prompt(), "ALPHA");
    press({{key::CtrlF5}, {key::Right}});
    w = app().innerRect();
    EXPECT_EQ(w.left * 100 + w.right, 278);
}

TEST_F(AppTest, MoveAndResizeStayWithinTheirLimits) {
    // The key is applied the given number of times to the start rectangle. Counts such as 100 go
    // far past the limit, to show that the edge holds under repetition.
    struct Case {
        const char* what;
        ViewRect start;
        KeyCode key;
        bool shift;
        int times;
        ViewRect end;
    };
    // The limits are those of a 25 x 80 screen: inner rows 1..23 and columns 1..78. A move keeps
    // the size: columns 3..50 are 48 wide, so at the right edge they become 31..78. Resizing
    // leaves the top left corner in place and stops at 15 columns or 2 lines.
    const Case cases[] = {
        {"narrowed to 15 columns", {1, 1, 23, 78}, key::Left, true, 100, {1, 1, 23, 15}},
        {"lowered to 2 lines", {1, 1, 23, 78}, key::Up, true, 100, {1, 1, 2, 78}},
        {"left stops at column 1", {1, 3, 23, 50}, key::Left, false, 10, {1, 1, 23, 48}},
        {"right stops at the edge", {1, 3, 23, 50}, key::Right, false, 100, {1, 31, 23, 78}},
        {"up stops at row 1", {4, 1, 10, 50}, key::Up, false, 10, {1, 1, 7, 50}},
        {"down stops at the edge", {4, 1, 10, 50}, key::Down, false, 100, {17, 1, 23, 50}},
        {"widened to the edge", {4, 3, 10, 50}, key::Right, true, 100, {4, 3, 10, 78}},
        {"grown to the edge", {4, 3, 10, 50}, key::Down, true, 100, {4, 3, 23, 50}},
        {"Home", {4, 9, 10, 50}, key::Home, true, 1, {4, 1, 10, 42}},
        {"End", {4, 9, 10, 50}, key::End, false, 1, {4, 37, 10, 78}},
        {"Shift-End", {4, 9, 10, 50}, key::End, true, 1, {4, 9, 10, 78}},
        {"PgUp", {4, 9, 10, 50}, key::PgUp, false, 1, {1, 9, 7, 50}},
        {"PgDn", {4, 9, 10, 50}, key::PgDn, false, 1, {17, 9, 23, 50}},
        {"Shift-PgDn", {4, 9, 10, 50}, key::PgDn, true, 1, {4, 9, 23, 50}},
        {"another key", {4, 9, 10, 50}, key::F3, false, 1, {4, 9, 10, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewRect w = c.start;
        // moveKey changes just the rectangle passed to it, so the limits can be checked without a
        // window, each step starting from the result of the last.
        for (int i = 0; i < c.times; ++i) ViewerApp::moveKey(w, c.key, c.shift);
        EXPECT_EQ(w.top, c.end.top);
        EXPECT_EQ(w.left, c.end.left);
        EXPECT_EQ(w.bottom, c.end.bottom);
        EXPECT_EQ(w.right, c.end.right);
    }
}

TEST_F(AppTest, ATerminationSignalEndsTheLoopAsEscDoes) {
    app().showWord("ALPHA", ViewerApp::forceShow);
    keyboardPush(key::Tab);
    requestTermination();
    EXPECT_EQ(app().show(), 1);
    EXPECT_EQ(cursor(), std::make_pair(1u, 0u));
}

}  // namespace
