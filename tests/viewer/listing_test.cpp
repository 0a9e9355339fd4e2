// The index and the history list drawn from the collection as they are needed, against the
// same listings put into the pane line by line: the same lines, searches and screens.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/inputs.h"
#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/text/cp866.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/video.h"
#include "viewer/app.h"
#include "viewer/helppane.h"
#include "viewer/settings.h"
#include "viewer/viewer_fixture.h"  // tests/viewer

using namespace viewertest;

namespace {

// The viewer as it would be if it put every line of a listing into the pane one by one.
class LineByLineApp : public ViewerApp {
public:
    using ViewerApp::ViewerApp;
    bool takesListing() const override { return false; }
};

// Keywords of one library: case variants and texts that other libraries hold too, initials
// that are letters, digits and signs, Cyrillic ones, keywords that begin others, and random
// short ones from a few letters, so that equal texts (ignoring case) are many.
std::vector<std::string> keywordsOf(int library) {
    std::vector<std::string> words = {"str", "strcat", "STRCPY", "Strlen", "alpha", "ALPHA", "a", "A",
                                      "_start", "9lives", "x$y", "zz", "ZZtop", "b", "Beta"};
    for (const char* cyrillic : {"мама", "МАМА", "ёж", "Я"}) words.push_back(cp866::fromUtf8(cyrillic));
    std::mt19937 random(static_cast<unsigned>(17 + library));
    const std::string letters = "abAB_1s";
    for (int i = 0; i < 60; ++i) {
        std::string w;
        for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) w += letters[random() % letters.size()];
        words.push_back(w);
    }
    std::set<std::string> seen;
    std::vector<std::string> out;
    for (const std::string& w : words)
        if (seen.insert(w).second) out.push_back(w);
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

std::string sourceOf(const std::vector<std::string>& keywords) {
    std::string text;
    for (const std::string& k : keywords)
        text += "; <!-- ~" + k + "~\r\n; " + k + ": see @str@ and @ALPHA@.\r\n; <!-- #" + k + "#\r\n";
    return text;
}

// What a step leaves: the screen with its colours, the pane's place and the set's state.
std::string observe() {
    std::ostringstream out;
    for (int r = 0; r < screenBufferRows(); ++r) {
        out << screenRowText(r) << '\n';
        for (int c = 0; c < screenBufferColumns(); ++c) out << static_cast<int>(screenAttribute(r, c)) << ' ';
        out << '\n';
    }
    return out.str();
}

struct Step {
    const char* name;
    std::vector<KeyCode> keys;  // one run of the key loop, so typed text goes on from key to key
    std::uint8_t shift = 0;     // held for the last key
};

std::vector<KeyCode> typed(const std::string& text) {
    std::vector<KeyCode> keys;
    for (char c : text) keys.push_back(static_cast<KeyCode>(static_cast<unsigned char>(c)));
    return keys;
}

std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own display: a new headless screen, no keys waiting.
        screenUseHeadless(25, 80);
        videoReset();
        keyboardClear();
        std::string list;
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            list += makeLibrary(dir, "lib" + n + ".qz", "src" + n + ".asm", sourceOf(keywordsOf(i))) + "\r\n";
        }
        dir.write("libs.lst", list);
    }

    // A viewer over the libraries: the one under test or the line-by-line one.
    struct Viewer {
        Viewer(const TempDir& dir, bool lineByLine, const char* list = "libs.lst") {
            set = std::make_unique<LibrarySet>(unshown);
            openLibraryList(dir.file(list).c_str(), *set);
            set->loadAll();
            app = lineByLine ? std::make_unique<LineByLineApp>(set.get()) : std::make_unique<ViewerApp>(set.get());
            set->setMessages(*app);
            app->redrawFrame();
        }
        ~Viewer() {
            set->setMessages(unshown);
            keyboardClear();
        }
        HelpPane& pane() { return *app->pane; }
        void press(const Step& s) {
            for (std::size_t i = 0; i < s.keys.size(); ++i)
                keyboardPush(s.keys[i], i + 1 == s.keys.size() ? s.shift : 0);
            app->show();
        }
        // Every line of the pane.
        std::vector<std::string> lines() {
            std::vector<std::string> out;
            for (std::uint32_t n = 1; n <= pane().text().lineCount(); ++n) out.emplace_back(pane().text().lineAt(n).chars());
            return out;
        }

        SilentSink unshown;  // what the set reports while the application is not there
        std::unique_ptr<LibrarySet> set;
        std::unique_ptr<ViewerApp> app;
    };

    // The observations of each step, from the index at its top.
    std::vector<std::string> run(bool lineByLine, const std::vector<Step>& steps) {
        Viewer v(dir, lineByLine);
        v.app->showIndexAt("");
        EXPECT_EQ(v.pane().text().lines().runAt(1).has_value(), !lineByLine);  // the lines drawn from the collection
        std::vector<std::string> seen;
        for (const Step& s : steps) {
            v.press(s);
            std::ostringstream state;
            state << s.name << ": line " << v.pane().text().lineNo() << " of " << v.pane().text().lineCount() << ", index "
                  << v.pane().text().col() << ", row " << v.pane().cursorRow() << ", flags " << v.set->flags << ", current '"
                  << v.set->currentText() << "', history " << v.set->history.count() << '\n';
            // The whole text as the pane holds it, not only what the window shows.
            for (std::uint32_t i = 0; i < v.pane().text().lines().size(); ++i) state << v.pane().text().lines()[i].chars() << '\n';
            seen.push_back(state.str() + observe());
        }
        return seen;
    }

    TempDir dir;
};

TEST_F(ListingTest, KeysShowTheSameScreensAsTheLinesPutOneByOne) {
    const std::vector<KeyCode> down3{key::Down, key::Down, key::Down};
    const std::vector<Step> steps = {
        {"typing a beginning", typed("str")},
        {"typing in another case", typed("STRC")},
        {"typing what no keyword begins with", typed("xyz")},
        {"typing after paging down", std::vector<KeyCode>{key::PgDn, key::PgDn, key::PgDn} + typed("a")},
        {"typing a whole keyword and more", typed("alphabet")},
        {"typing at the end", std::vector<KeyCode>{key::CtrlPgDn} + typed("zz")},
        {"typing Cyrillic in the other case", typed(cp866::fromUtf8("МА"))},
        {"typing a blank", typed(" b")},
        {"marks", {key::Tab, key::Tab, key::ShiftTab}, shiftLeft},
        {"a description", {key::Enter}},
        {"the index at typed text", typed("Al") + std::vector<KeyCode>{key::ShiftF1}, shiftLeft},
        {"a description and back", down3 + std::vector<KeyCode>{key::Tab, key::Enter, key::Backspace}},
        {"more descriptions", {key::PgDn, key::Tab, key::Enter, key::ShiftF1, key::PgDn, key::PgDn, key::Tab, key::Enter}},
        {"the history list, searched", std::vector<KeyCode>{key::F10} + typed("s")},
        {"a description from it", {key::Down, key::Tab, key::Enter}},
        {"the index again", {key::ShiftF1}, shiftLeft},
        {"the raw index, edited", std::vector<KeyCode>{key::F4} + down3 + typed("q") + std::vector<KeyCode>{key::CtrlY}},
        {"the edited index searched", std::vector<KeyCode>{key::F4, key::F4, key::Down, key::CtrlEnter}},
        {"the bottom and up", {key::CtrlPgDn, key::PgUp, key::Up, key::CtrlW}},
        {"back to the top, a tab typed", {key::CtrlPgUp, key::Down, key::Tab}},
        {"the index in view again, searched", std::vector<KeyCode>{key::F4} + typed("b")},
    };
    const std::vector<std::string> full = run(true, steps), drawn = run(false, steps);
    ASSERT_EQ(drawn.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i) EXPECT_EQ(drawn[i], full[i]);
}

TEST_F(ListingTest, TheSameLinesAndSearchesWhateverTheMarksAndTheOrder) {
    // Keywords with no capital letter, so that a capital mark stands only in the headings.
    dir.write("plain.lst", makeLibrary(dir, "plain.qz", "plain.asm",
                                       sourceOf({"apple", "avocado", "banana", "blueberry", "cherry"})) +
                               "\r\n");
    struct Case {
        const char* name;
        std::string mark;
        const char* late = nullptr;  // a keyword linked after the load
        bool sortAgain = false;      // and the collection sorted again after it
        bool history = false;        // the history list instead of the index
        const char* list = "libs.lst";
        const char* before = nullptr;  // a line before the index
        char markAfter = 0;            // the mark the searches take, if it changed after
        std::uint32_t step = 5;        // searches from every step-th line
    };
    const std::vector<Case> cases = {
        {.name = "the index", .mark = "@", .step = 1},
        {.name = "a mark that keywords hold", .mark = "a"},
        {.name = "a mark that is a heading", .mark = "A"},
        {.name = "a mark that only headings hold", .mark = "A", .list = "plain.lst", .before = "no marks"},
        {.name = "a blank mark", .mark = " "},
        {.name = "a mark changed while shown", .mark = "@", .markAfter = '#'},
        {.name = "links added since the sort", .mark = "@", .late = "AAA"},
        {.name = "a keyword that begins with a blank", .mark = "@", .late = " sb", .sortAgain = true},
        {.name = "a keyword holding a line feed", .mark = "@", .late = "sa\nsb"},
        {.name = "the history list", .mark = "@", .history = true},
    };
    std::vector<std::string> queries = {"", "s", "STR", "strcpyx", "a", "A_", "1", "zz", "q",
                                        cp866::fromUtf8("мам"), cp866::fromUtf8("Ё")};
    // A keyword and more, and a keyword with its last letter lowered: the longest beginning
    // comes before or after where the query would stand, often at a keyword of its own kind.
    for (std::string w : keywordsOf(0))
        if (w.size() >= 2 && queries.size() < 25) {
            queries.push_back(w + "~");
            --w.back();
            queries.push_back(w);
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines[2], found[2];
        for (int lineByLine = 0; lineByLine < 2; ++lineByLine) {
            Viewer v(dir, lineByLine != 0, c.list);
            v.app->settings.Char = static_cast<unsigned char>(c.mark[0]);
            if (c.late) {
                KeywordEntry* late = newKeywordEntry(v.set->entryMaker, c.late, std::strlen(c.late));
                ASSERT_NE(late, nullptr);
                late->libraryNumber = 0;
                v.set->keywords.last();
                ASSERT_TRUE(v.set->keywords.insertAfter(late));
                if (c.sortAgain) v.set->sortKeywords();
            }
            v.pane().reset(TextPane::resetText);
            if (c.before) v.app->putLine(c.before);
            if (c.history) {
                for (const char* word : {"zz", "str", "b", "ALPHA", "zz", "Beta"}) v.app->showWord(word, ViewerApp::forceShow);
                v.pane().reset(TextPane::resetText);
                v.set->showHistory(*v.app, true);
            } else {
                v.set->showIndex(*v.app);
            }
            if (c.markAfter) v.app->settings.Char = static_cast<unsigned char>(c.markAfter);
            lines[lineByLine] = v.lines();
            const bool drawn = !lineByLine && !(c.late && std::strchr(c.late, '\n'));
            EXPECT_EQ(v.pane().text().lines().runAt(v.pane().text().lineCount() - 2).has_value(), drawn);
            // Each query from the start of lines all over the text.
            for (const std::string& q : queries)
                for (std::uint32_t from = 1; from <= v.pane().text().lineCount(); from += c.step) {
                    v.pane().gotoPos(from, 0);
                    v.pane().searchMark(q.c_str());
                    found[lineByLine].push_back(q + " from " + std::to_string(from) + ": " +
                                                std::to_string(v.pane().text().lineNo()) + "," + std::to_string(v.pane().text().col()));
                }
        }
        EXPECT_GT(lines[0].size(), c.history ? 5u : c.before ? 7u : 150u);
        EXPECT_EQ(lines[0], lines[1]);
        EXPECT_EQ(found[0], found[1]);
    }
}

}  // namespace
