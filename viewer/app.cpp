// The viewer's application object: every message becomes a pane line; the key loop acts on keys.
#include "viewer/app.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

#include "common/inputs.h"
#include "common/paths.h"
#include "common/texts.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/files/dosfs.h"
#include "platform/host/editor.h"
#include "platform/host/filelock.h"
#include "platform/host/locale.h"
#include "platform/text/cp866.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/video.h"
#include "tui/lineedit.h"
#include "tui/window.h"
#include "viewer/helppane.h"
#include "viewer/listinglines.h"
#include "viewer/searchlist.h"
#include "viewer/settings.h"

namespace {

constexpr std::size_t typedSize = 65;  // 64 characters and the NUL
constexpr std::uint16_t underlineCursor = 0x0607;

std::uint16_t clamp16(std::uint32_t v) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF)); }

// The last row an inner rectangle may use, counted from 1: the frame takes one row above and one
// below. With 25 screen rows the inner rows are 1 to 23. A smaller screen counts as minScreenRows,
// so the result does not follow it below that.
int innerRows() { return std::max<int>(screenRows, minScreenRows) - 2; }
int innerColumns() { return std::max<int>(screenColumns, minScreenColumns) - 2; }

}  // namespace

ViewerApp::ViewerApp(LibrarySet* set) : libraries(set) {
    // A Unix user reading English texts knows the files by their host names.
    nameForm = NameForm::hostWhereEnglish;
    // The video has to be up first, as the screen size is read for the descriptor and for
    // fullInner just below.
    if (!videoInitialized()) initVideo();
    WindowDescriptor descriptor{0, 0, screenRows, screenColumns, &settings.areaColors};
    zoom_ = given(fullInner());
    editor = new LineEditor(1, 1);
    auto* window = new FramedWindow(descriptor, true, 0);
    pane = new HelpPane(settings, window, editor, 1, 256, 128);
    raw = 0;
    editor->modeFlags = 0;
    replaceText(&titleText, "Reference Book");
    f1Word = nullptr;
    // Both rectangles start as the full screen, so zoom has no visible effect until one of them is
    // changed.
    own_ = zoom_;
    // Registered last: followScreenSize uses pane, own_ and zoom_, which must all be set before a
    // resize can call it.
    setResizeHandler([this] { followScreenSize(); });
}

ViewerApp::~ViewerApp() {
    // The handler holds this object's address and works on the pane, so it is removed before the
    // pane is deleted.
    setResizeHandler(nullptr);
    delete pane;
    delete[] titleText;
    delete[] f1Word;
}

// The cast holds because the constructor gives the pane a FramedWindow.
FramedWindow* ViewerApp::window() const { return static_cast<FramedWindow*>(pane->window()); }

AreaColors& ViewerApp::colors() const { return *pane->window()->colors; }

// The rectangle on the screen now, already fitted. It can be smaller than own_.rect, which keeps
// what was asked for.
ViewRect ViewerApp::innerRect() const {
    const Window* w = pane->window();
    return ViewRect{w->top, w->left, w->bottom, w->right};
}

// Marks a rectangle that spans the whole height or width of the present screen, so that
// followScreenSize can let it grow later. With 23 inner rows, 1 to 23 is full height and 2 to 23
// is not. The two directions are judged separately.
ViewerApp::OwnRect ViewerApp::given(const ViewRect& r) {
    OwnRect own;
    own.rect = r;
    own.fullHeight = r.top <= 1 && r.bottom >= innerRows();
    own.fullWidth = r.left <= 1 && r.right >= innerColumns();
    return own;
}

// Keeps the rectangle as asked for and shows a fitted copy, so a larger screen can later give back
// what a smaller one cut off. Nothing is drawn here: dragTo and moveAndResize uncover the old
// place before the call and draw afterwards.
void ViewerApp::setInnerRect(const ViewRect& r) {
    own_ = given(r);
    showRect(fitToScreen(r));
}

void ViewerApp::setZoomRect(const ViewRect& r) { zoom_ = given(r); }

// Changes the edges of the window and draws nothing; the caller has to lay the pane out again.
void ViewerApp::showRect(const ViewRect& r) {
    Window* w = pane->window();
    w->top = r.top;
    w->left = r.left;
    w->bottom = r.bottom;
    w->right = r.right;
}

ViewRect ViewerApp::fullInner() {
    return ViewRect{1, 1, static_cast<std::int16_t>(innerRows()), static_cast<std::int16_t>(innerColumns())};
}

// Turns any rectangle into one that can be shown, moving it before cutting it. An empty one, with
// an edge past its opposite, becomes the full screen. The steps run in order: too low or too far
// right, then too high or too far left, then too small.
ViewRect ViewerApp::fitToScreen(ViewRect r) {
    const int rows = innerRows(), columns = innerColumns();
    if (r.top > r.bottom || r.left > r.right) return fullInner();
    if (r.bottom > rows) {
        // The top rises by as much as the bottom overshoots, which keeps the height while there is
        // room. With 23 rows, 10 to 30 becomes 3 to 23, still 21 lines; 5 to 40 becomes 1 to 23
        // and loses lines.
        r.top = static_cast<std::int16_t>(std::max(1, r.top - (r.bottom - rows)));
        r.bottom = static_cast<std::int16_t>(rows);
    }
    if (r.right > columns) {
        r.left = static_cast<std::int16_t>(std::max(1, r.left - (r.right - columns)));
        r.right = static_cast<std::int16_t>(columns);
    }
    // A rectangle above or left of the frame's room moves down or right into it.
    if (r.top < 1) {
        r.bottom = static_cast<std::int16_t>(std::min(rows, r.bottom + (1 - r.top)));
        r.top = 1;
    }
    if (r.left < 1) {
        r.right = static_cast<std::int16_t>(std::min(columns, r.right + (1 - r.left)));
        r.left = 1;
    }
    // Never smaller than resizing allows: 15 columns and 2 lines.
    if (r.right - r.left < 14) {
        // Widens to the right first, then to the left if the screen ends too soon. With 78
        // columns, 70 to 75 first becomes 70 to 78 and then 64 to 78, which is 15 columns.
        r.right = static_cast<std::int16_t>(std::min(columns, r.left + 14));
        r.left = static_cast<std::int16_t>(std::max(1, r.right - 14));
    }
    if (r.bottom - r.top < 1) {
        r.bottom = static_cast<std::int16_t>(std::min(rows, r.top + 1));
        r.top = static_cast<std::int16_t>(std::max(1, r.bottom - 1));
    }
    return r;
}

void ViewerApp::setF1Word(const char* word) { assignText(&f1Word, word); }

void ViewerApp::setTitle(const char* text) { replaceText(&titleText, text); }

int ViewerApp::putLine(const char* text) {
    std::uint32_t n = pane->text().appendLine(text);
    // The count is unsigned; capping it keeps a huge value from turning negative as an int.
    return static_cast<int>(std::min<std::uint32_t>(n, 0x7FFFFFFF));
}

// Like putLine, but the line also carries characters made from its source form. Without a Unicode
// locale, without a source form or without memory for them, the line goes out by putLine alone, so
// the text is not lost.
int ViewerApp::putSourceLine(const char* text, const char* sourceForm) {
    if (!localeShowsUnicode() || !sourceForm) return putLine(text);
    std::shared_ptr<const OwnCharacters> own;
    try {
        own = makeOwnCharacters(text, sourceForm);
    } catch (const std::bad_alloc&) {
        return putLine(text);  // shown in its CP866 form
    }
    std::uint32_t n = pane->text().appendLine(text, std::move(own));
    return static_cast<int>(std::min<std::uint32_t>(n, 0x7FFFFFFF));
}

// Returns 1 whether or not the entry gave a line: a formatted result below 1 puts nothing into the
// pane.
int ViewerApp::putEntry(const KeywordEntry& entry) {
    char line[256];
    if (formatEntryLine(line, static_cast<char>(settings.Char), entry) >= 1) putText(*this, line);
    return 1;
}

bool ViewerApp::takesListing() const {
    // The headings of an index go to the set's messages, its entries to this sink: the
    // listing stands for both only when they are the same.
    return libraries && &libraries->messages() == this && pane->text().canAppendSource(ListingLines::longestLine);
}

void ViewerApp::putListing(KeywordListing& listing) {
    const char mark = static_cast<char>(settings.Char);
    if (!ListingLines::fits(listing, mark)) {
        // Some entry would give more than one line: the pane takes them one by one.
        std::size_t h = 0;
        // Merges two lists: h moves on through the headings while e walks the entries, and a
        // heading comes out just ahead of the entry its before field names. With headings before
        // entries 0 and 3 the order is heading, entries 0 to 2, heading, entry 3. This relies on
        // the headings being sorted by before.
        for (std::size_t e = 0; e < listing.entries.size(); ++e) {
            for (; h < listing.headings.size() && listing.headings[h].before == e; ++h)
                printMessage(*this, "%c", listing.headings[h].letter);
            putEntry(*listing.entries[e]);
        }
        return;
    }
    std::shared_ptr<const LineSource> lines;
    try {
        // The listing is moved from here, so the caller must not expect its entries afterwards.
        // Too little memory marks the pane's text as failed rather than letting the exception out.
        lines = std::make_shared<ListingLines>(std::move(listing), mark);
    } catch (const std::bad_alloc&) {
        pane->text().fail();
        return;
    }
    pane->text().appendSource(std::move(lines));
}

// Goes to the keyword if the libraries have it; otherwise opens the index at the word, so an
// unknown word still leads somewhere. With skipIfCurrent, a word equal to the current text does
// nothing, which saves a reload of the same page.
void ViewerApp::showWord(const char* word, int force) {
    if (force == skipIfCurrent && std::strcmp(word, libraries->currentText()) == 0) return;
    if (libraries->goToKeyword(word))
        reloadCurrent();
    else
        showIndexAt(word);
}

// Fills the pane again from the current record and returns to its stored position. A record with
// no entry but with a search stands for a list of search results, which showSearch writes;
// anything else is left to the libraries.
void ViewerApp::reloadCurrent() {
    pane->reset(TextPane::resetText);
    if (!libraries->current.entry && libraries->current.search)
        showSearch(*libraries->current.search);
    else
        libraries->showCurrent(*this, raw != 0);
    restoreView();
    // restoreView has just put the current text in the prompt; for a search list the pattern
    // replaces it, so this has to come second.
    if (!libraries->current.entry && libraries->current.search)
        pane->showPrompt(libraries->current.search->pattern->text().c_str());
}

// The index must be in the pane before searchMark can look for the text among its marks. The text
// need not be a keyword and may be empty, as when Shift+F1 is pressed with nothing typed.
void ViewerApp::showIndexAt(const char* text) {
    pane->reset(TextPane::resetText);
    libraries->showIndex(*this);
    pane->goTop();
    pane->searchMark(text);
    pane->showPrompt(text);
}

void ViewerApp::restoreView() {
    std::uint16_t top = 0, line = 0, column = 0;
    libraries->getViewState(top, line, column);
    pane->text().gotoLine(top);
    pane->gotoPos(static_cast<std::uint32_t>(line) + 1, column);
    pane->showPrompt(libraries->currentText());
}

void ViewerApp::redrawFrame() {
    // Without colour the other attributes are told apart from the text's own.
    screenSetNormalAttribute(colors().normal);
    pane->relayout();
    window()->drawTitle(titleText ? titleText : "", AreaColors::frameIndex);
}

void ViewerApp::redrawWindow() {
    redrawFrame();
    pane->showPrompt(libraries->currentText());
}

void ViewerApp::goBackInHistory() {
    // At home there is no earlier record to go back to, so the key does nothing.
    if (libraries->isAtHome()) return;
    libraries->popHistory();
    reloadCurrent();
}

// The raw view and the editor's editable flag change together. The reload is needed because
// showCurrent is told of raw and writes the text accordingly.
void ViewerApp::toggleRaw() {
    raw = raw ? 0 : 1;
    if (raw)
        editor->modeFlags |= editEditable;
    else
        editor->modeFlags &= static_cast<std::uint8_t>(~editEditable);
    reloadCurrent();
}

void ViewerApp::showHistoryOnce() {
    // While the history is on show, a further F10 leaves it and the cursor as they are.
    if (libraries->flags & LibrarySet::historyShown) return;
    pane->reset(TextPane::resetText);
    libraries->showHistory(*this, true);
    restoreView();
}

void ViewerApp::uncoverUntilKey() {
    pane->reset(TextPane::resetUncover);
    // Set before the wait, because a resize during readKey calls followScreenSize, which in this
    // state draws nothing over the uncovered screen. The state goes back to text before the window
    // is drawn again. The key that ends the wait is dropped.
    showing_ = Showing::uncovered;
    showMainScreen(true);
    readKey();
    showMainScreen(false);
    showing_ = Showing::text;
    redrawWindow();
}

namespace {

// The line (from 1) that begins at byte position of the file; 0 when it cannot be read.
long lineAtPosition(const std::string& hostPath, std::uint32_t position) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return 0;
    long line = 1;
    char buffer[65536];
    for (std::uint32_t left = position; left > 0 && in;) {
        in.read(buffer, std::min<std::streamsize>(left, sizeof buffer));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        line += std::count(buffer, buffer + got, '\n');
        left -= static_cast<std::uint32_t>(got);
    }
    return line;
}

}  // namespace

// Opens the source of the current entry in the editor at the entry's own line, then rescans the
// source if the file changed and returns to the same keyword and view. An index, a history or a
// search list has no single source, so there the key does nothing.
void ViewerApp::editSource() {
    if ((libraries->flags & (LibrarySet::indexShown | LibrarySet::historyShown)) || !libraries->current.entry) return;
    const KeywordEntry& entry = *libraries->current.entry;
    Library* library = libraries->libraryByNumber(entry.libraryNumber);
    SourceEntry record{};
    if (!library || !library->readSource(entry.sourceIndex, record)) return;
    // Copied into strings of their own, because both are needed again after the loading and
    // rescanning below, when entry and record are no longer consulted.
    const std::string source = library->sourceName(record), word(entry.text);
    std::string host;
    if (!dosResolve(source.c_str(), host)) return;
    const long line = lineAtPosition(host, entry.position);
    FileIdentity before, after;
    // If the state before editing cannot be read, a change cannot be ruled out and the rescan goes
    // ahead.
    const bool known = nameIdentity(source.c_str(), before);
    if (runEditor(line, host) < 0) return;
    // The library's record tells a change only to two seconds: the file's own state is asked.
    if (known && nameIdentity(source.c_str(), after) && after == before) return;
    // Taken before the rescan and put back after goToKeyword, so that the reload shows the place
    // the reader left.
    std::uint16_t top = 0, at = 0, column = 0;
    libraries->getViewState(top, at, column);
    if (libraries->partialLoad() && !libraries->loadAll()) return;
    if (!libraries->rescanFor(*library, source, word)) {
        pane->reset(TextPane::resetText);  // what the rescan said
        pane->goTop();
        return;
    }
    // The edit may have removed or renamed the keyword; the index then opens near where it would
    // stand.
    if (!libraries->goToKeyword(word.c_str())) return showIndexAt(word.c_str());
    libraries->setViewState(top, at, column);
    reloadCurrent();
}

// Called on a change of screen size, also in the middle of a key wait, so what is drawn depends on
// showing_.
void ViewerApp::followScreenSize() {
    // A smaller screen only fits the rectangles when they are shown: they stay the user's.
    const int rows = innerRows(), columns = innerColumns();
    for (OwnRect* own : {&own_, &zoom_}) {
        ViewRect& r = own->rect;
        // A full-height rectangle grows with the screen and is not cut when the screen shrinks.
        // From 23 to 48 inner rows its bottom becomes 48; back at 23 it stays 48 here, and
        // fitToScreen shows 1 to 23. The same holds for the width.
        if (own->fullHeight) r.bottom = static_cast<std::int16_t>(std::max<int>(r.bottom, rows));
        if (own->fullWidth) r.right = static_cast<std::int16_t>(std::max<int>(r.right, columns));
    }
    // The window is uncovered while it still has its old edges, as its saved background belongs to
    // that place; the new edges come after. zoom, dragTo and moveAndResize keep the same order.
    pane->reset(TextPane::resetUncover);
    showRect(fitToScreen(own_.rect));
    switch (showing_) {
    case Showing::text:
        redrawFrame();
        pane->redrawPrompt();  // the typed text, when that is what it showed
        pane->showPosition();
        break;
    case Showing::moving:
        pane->relayout();
        window()->drawTitle(titleText ? titleText : "", AreaColors::altFrameIndex);
        break;
    case Showing::uncovered:
        break;  // drawn when the key comes
    }
}

void ViewerApp::zoom() {
    pane->reset(TextPane::resetUncover);
    // The two rectangles trade places, so a second press brings the first one back. Later moves
    // and resizes change the one that is in own_ at the time.
    std::swap(own_, zoom_);
    showRect(fitToScreen(own_.rect));
    redrawWindow();
}

namespace {

// One edge pair of the inner rectangle: lo..hi within 1..last, at least span cells long.
struct Axis {
    // lo and hi refer to two edges of the caller's rectangle, so a change here changes it at once.
    // shift checks no limits; moveKey does that first.
    std::int16_t& lo;
    std::int16_t& hi;
    int last;
    int span;

    void shift(int d) {
        lo = static_cast<std::int16_t>(lo + d);
        hi = static_cast<std::int16_t>(hi + d);
    }
};

enum class MoveStep { back, forward, toStart, toEnd };

struct MoveRow {
    KeyCode key;
    bool columns;  // the key works on left and right, otherwise on top and bottom
    MoveStep step;
};

// Without Shift a key moves the window, with Shift it resizes it (Home and PgUp only move).
constexpr MoveRow moveRows[] = {
    {key::Left, true, MoveStep::back},     {key::Right, true, MoveStep::forward},
    {key::Up, false, MoveStep::back},      {key::Down, false, MoveStep::forward},
    {key::Home, true, MoveStep::toStart},  {key::End, true, MoveStep::toEnd},
    {key::PgUp, false, MoveStep::toStart}, {key::PgDn, false, MoveStep::toEnd},
};

}  // namespace

// Applies one key to w through the axis its table row names. A key without a row, such as Esc or
// Enter, leaves w as it was.
void ViewerApp::moveKey(ViewRect& w, KeyCode k, bool shift) {
    for (const MoveRow& row : moveRows) {
        if (row.key != k) continue;
        Axis a = row.columns ? Axis{w.left, w.right, innerColumns(), 15} : Axis{w.top, w.bottom, innerRows(), 2};
        switch (row.step) {
        case MoveStep::back:
            if (!shift && a.lo > 1) a.shift(-1);
            // With Shift the near edge stays and the far one comes in, down to span cells: a width
            // of 16 goes to 15 and then stops.
            if (shift && a.hi - a.lo + 1 > a.span) --a.hi;
            break;
        case MoveStep::forward:
            if (a.hi < a.last) {
                if (shift) ++a.hi;
                else a.shift(1);
            }
            break;
        case MoveStep::toStart:
            a.shift(1 - a.lo);
            break;
        case MoveStep::toEnd:
            // With the last column 78 and a window at 30 to 50, End moves it by 28 to 58 to 78,
            // while Shift+End stretches it to 30 to 78.
            if (shift) a.hi = static_cast<std::int16_t>(std::max<int>(a.hi, a.last));
            else if (a.hi < a.last) a.shift(a.last - a.hi);
            break;
        }
        return;
    }
}

void ViewerApp::moveAndResize() {
    // Tells followScreenSize to keep the moving colours if the screen changes size during the wait
    // for a key.
    showing_ = Showing::moving;
    for (;;) {
        pane->relayout();
        // The alternate frame colour shows for as long as the window is being moved.
        window()->drawTitle(titleText ? titleText : "", AreaColors::altFrameIndex);
        KeyCode k = readKey();
        while (peekKey() != 0) k = readKey();
        bool shift = (shiftState() & shiftEither) != 0;
        pane->reset(TextPane::resetUncover);
        // Read after the key, because a resize during the wait may have given the window other
        // edges.
        ViewRect w = innerRect();
        moveKey(w, k, shift);
        // A key that moved nothing leaves the window its own rectangle, fitted or not.
        if (w != innerRect()) setInnerRect(w);
        if (k == key::Esc || k == key::Enter) break;
    }
    showing_ = Showing::text;
    redrawWindow();
}

namespace {

// The attribute of the search's matches: bright white on green.
constexpr std::uint8_t searchMatchAttr = 0x2F;
constexpr std::size_t searchPatternMax = 255;

}  // namespace

// Edits the pattern in the prompt line, starting from the last search. Enter returns true, even
// for an empty pattern, and Esc false. typed may hold edits after Esc too; lastSearch_ is left for
// the caller to set.
bool ViewerApp::readSearchPattern(std::string& typed) {
    const std::string label = std::string(localText("Поиск в описаниях:"_866)) + " ";
    typed = lastSearch_;
    for (;;) {
        // The end of a long pattern shows, the cursor after it.
        const std::size_t room = pane->width() > 14 + label.size() + 1 ? pane->width() - 14 - label.size() - 1 : 1;
        const std::string shown = label + (typed.size() > room ? typed.substr(typed.size() - room) : typed);
        pane->showPrompt(shown.c_str());
        Window* w = pane->window();
        // The text starts 13 columns into the prompt line. At width 78 with a label of 19
        // characters, room is 78 - 14 - 19 - 1 = 44, so the cursor stands at most at 13 + 19 + 44
        // = 76, inside the last column, 77.
        setCursor(w->top + pane->lastRow() + 1, w->left + std::min<int>(13 + static_cast<int>(shown.size()), pane->width() - 1));
        const KeyCode k = readKey();
        hideCursor();
        if (k == key::Esc) return false;
        if (k == key::Enter) return true;
        if (k == key::Backspace) {
            if (!typed.empty()) typed.pop_back();
        } else if ((k & 0xFF) >= 0x20 && typed.size() < searchPatternMax) {
            typed += static_cast<char>(k & 0xFF);
        }
    }
}

void ViewerApp::searchDescriptions() {
    std::string typed;
    const bool entered = readSearchPattern(typed);
    if (!entered || typed.empty()) {
        pane->showPrompt(libraries->currentText());
        return;
    }
    // Remembered before the search runs, so a pattern that fails is offered again for correction.
    lastSearch_ = typed;
    std::string error;
    pane->reset(TextPane::resetText);
    // The rescan of changed sources reports into the pane, above the list.
    std::shared_ptr<const HistorySearch> search = runViewerSearch(*libraries, typed, error);
    if (!search) {
        // The pane was emptied for the search, so the earlier page is loaded again. The error
        // comes after that, since the reload writes the prompt itself.
        reloadCurrent();
        pane->showPrompt(error.c_str());
        return;
    }
    // The page being left is recorded first, so that going back from the list returns to it.
    libraries->pushHistory();
    libraries->current.search = search;
    showSearch(*search);
    pane->goTop();
    // The cursor on the first keyword listed.
    // The list ends before the empty last line.
    const auto listed = static_cast<std::uint32_t>(search->entries.size());
    // Counting from the end skips the messages and notes above the list. One note and three
    // entries make four lines, five with the empty last one: 5 - 3 = 2, the line of the first
    // entry.
    if (listed) pane->gotoPos(pane->text().lineCount() - listed, 2);
    pane->showPrompt(search->pattern->text().c_str());
}

void ViewerApp::showSearch(const HistorySearch& search) {
    for (const std::string& note : search.notes) putLine(note.c_str());
    // A source handed to the pane outlives this call, so it may be used only when the search can
    // be shared. That is the case when search is the current record's own; otherwise kept stays
    // null and the lines are copied one by one, through a pointer that does not own the search.
    std::shared_ptr<const HistorySearch> kept;
    if (libraries->current.search.get() == &search) kept = libraries->current.search;
    const char mark = static_cast<char>(settings.markByte()), reference = static_cast<char>(settings.refByte());
    if (kept && pane->text().canAppendSource(SearchLines::longestLine)) {
        try {
            pane->text().appendSource(std::make_shared<SearchLines>(kept, mark, reference));
            return;
        } catch (const std::bad_alloc&) {
            pane->text().fail();
            return;
        }
    }
    // One by one, when the pane cannot take the lines as a source.
    SearchLines lines(kept ? kept : std::shared_ptr<const HistorySearch>(std::shared_ptr<const HistorySearch>(), &search),
                      mark, reference);
    std::string line;
    for (std::uint32_t i = 0; i < lines.count(); ++i) {
        lines.line(i, line);
        putLine(line.c_str());
    }
}

// Chooses the pattern whose matches are marked, or none, which clears the marking. The pane gets a
// plain pointer to a pattern the current or the newest history record holds, so nextKey calls this
// again before each wait for a key.
void ViewerApp::followSearchHighlight() {
    // The list itself, or a description opened from it (the list the newest record).
    const HistorySearch* search = nullptr;
    if (!libraries->current.entry && libraries->current.search) {
        search = libraries->current.search.get();
    } else if (libraries->current.entry && libraries->history.count() > 0) {
        auto* last = static_cast<const HistoryRecord*>(libraries->history.itemAt(libraries->history.count() - 1));
        if (!last->entry && last->search) search = last->search.get();
    }
    pane->setHighlight(search ? search->pattern.get() : nullptr, searchMatchAttr);
}

void ViewerApp::nextMatch(int direction) {
    if (pane->highlight()) pane->gotoMatch(direction);
}

// Handles one report, with word as room for the keyword under the pointer. Presses and drags count
// for button 0 alone. Since the rectangle is the inner area, the frame lies one cell outside it:
// for rows 1 to 23 and columns 1 to 78 the lower right corner is row 24, column 79.
void ViewerApp::mouseEvent(const MouseReport& m, char* word) {
    if (!mouse) return;  // a report the terminal was not asked for
    const ViewRect w = innerRect();
    switch (m.action) {
    case MouseAction::wheelUp:
    case MouseAction::wheelDown:
        // The wheel moves three lines a step; wheeling up shows earlier text, so the text itself
        // moves down.
        for (int i = 0; i < 3; ++i) m.action == MouseAction::wheelUp ? pane->scrollTextDown() : pane->scrollTextUp();
        return;
    case MouseAction::release:
        drag_.kind = Drag::Kind::none;
        return;
    case MouseAction::drag:
        if (m.button == 0 && drag_.kind != Drag::Kind::none) dragTo(m.row, m.column);
        return;
    case MouseAction::press: break;
    case MouseAction::none: return;
    }
    if (m.button != 0) return;
    const int r = m.row, c = m.column;
    if (r == w.bottom + 1 && c == w.right + 1) {
        // The press point and the rectangle at that moment are kept; dragTo measures every later
        // report against them.
        drag_ = Drag{Drag::Kind::resize, r, c, w};
    } else if (r == w.top - 1 && c >= w.left - 1 && c <= w.right + 1) {
        drag_ = Drag{Drag::Kind::move, r, c, w};
    } else if (r >= w.top && r <= w.bottom && c >= w.left && c <= w.right) {
        // A press in the text places the cursor first, as the mark is then looked up there. While
        // the text is being edited, that is all it does.
        if (!pane->pointAt(r - w.top, c - w.left) || pane->editMode()) return;
        // In a listing the line's keyword is meant wherever the line is hit.
        const bool listing = (libraries->flags & (LibrarySet::indexShown | LibrarySet::historyShown)) != 0;
        if (listing ? pane->toFirstMark() : pane->cursorOnMark()) {
            pane->wordAtCursor(word);
            showWord(word, skipIfCurrent);
        }
    }
}

// The frame follows the pointer as far as the screen lets it: the whole window moved, or its
// lower right corner, the inner area no smaller than 15 columns and 2 lines.
void ViewerApp::dragTo(int row, int column) {
    ViewRect w = drag_.from;
    // Distances are taken from the press, not from the last report, so a pointer that went past
    // the limit and came back finds the window where it should be.
    const int dy = row - drag_.row, dx = column - drag_.column;
    const int rows = innerRows(), columns = innerColumns();
    if (drag_.kind == Drag::Kind::move) {
        // For rows 5 to 15 of 23, dy is held between -4 and 8, which keeps both edges on the
        // screen and the size unchanged.
        const int y = std::clamp(dy, 1 - w.top, rows - w.bottom), x = std::clamp(dx, 1 - w.left, columns - w.right);
        w = ViewRect{static_cast<std::int16_t>(w.top + y), static_cast<std::int16_t>(w.left + x),
                     static_cast<std::int16_t>(w.bottom + y), static_cast<std::int16_t>(w.right + x)};
    } else {
        // The lower limit is itself capped at the last row, because std::clamp needs its lower
        // bound not to exceed the upper.
        w.bottom = static_cast<std::int16_t>(std::clamp(w.bottom + dy, std::min<int>(w.top + 1, rows), rows));
        w.right = static_cast<std::int16_t>(std::clamp(w.right + dx, std::min<int>(w.left + 14, columns), columns));
    }
    // Many reports change nothing, for instance at the edge of the screen; they cause no redraw.
    if (w == innerRect()) return;
    pane->reset(TextPane::resetUncover);
    setInnerRect(w);
    redrawWindow();
}

// The buffers of one run of show: typed lives on from key to key, while word is room for a single
// handler.
struct ViewerApp::KeyLoopText {
    char typed[typedSize] = "";
    char word[HelpPane::wordSize] = "";
};

// Returns the next key the pane did not deal with itself. Before returning it stores the view, so
// a handler that leaves the page can later come back to this position through restoreView.
KeyCode ViewerApp::nextKey() {
    followSearchHighlight();
    pane->redrawAll(0);
    KeyCode k;
    do {
        k = pane->runKeys(TextPane::showPositionFirst);
        // Out of memory in the pane: the document is loaded again rather than leaving every
        // further key (Esc included) unanswered.
        if (k == TextPane::keysFailed && pane->text().error()) reloadCurrent();
    } while (k == TextPane::keysFailed || k == TextPane::keyHandled);
    const TextBuffer& text = pane->text();
    libraries->setViewState(clamp16(text.lineNo() - pane->cursorRow()), clamp16(text.lineNo() - 1),
                            clamp16(text.col()));
    return k;
}

// One row for each key the application acts on. Handlers are plain function pointers, so the
// lambdas can capture nothing and get everything through their arguments.
struct ViewerApp::Keys {
    using Handler = void (*)(ViewerApp&, bool shift, KeyLoopText&);
    struct Binding {
        KeyCode key;
        Handler act;
    };

    static void lookUpWordAtCursor(ViewerApp& a, bool, KeyLoopText& t) {
        a.pane->wordAtCursor(t.word);
        a.showWord(t.word, skipIfCurrent);
    }

    static const Binding table[];
};

const ViewerApp::Keys::Binding ViewerApp::Keys::table[] = {
    {key::Backspace,
     [](ViewerApp& a, bool shift, KeyLoopText&) {
         if (shift)
             a.libraries->setHomeWord(a.libraries->currentText());
         else
             a.goBackInHistory();
     }},
    {key::AltF1,
     [](ViewerApp& a, bool shift, KeyLoopText&) {
         if (shift)
             a.setF1Word(a.libraries->currentText());
         else
             a.goBackInHistory();
     }},
    {key::Tab, [](ViewerApp& a, bool, KeyLoopText&) { a.pane->nextMark(); }},
    {key::ShiftTab, [](ViewerApp& a, bool, KeyLoopText&) { a.pane->previousMark(); }},
    {key::Enter, lookUpWordAtCursor},
    {key::CtrlF1, lookUpWordAtCursor},
    {key::CtrlEnter,
     [](ViewerApp& a, bool, KeyLoopText& t) {
         // Unlike Enter, this opens the index at the word even if the word is a keyword of its
         // own.
         a.pane->wordAtCursor(t.word);
         a.showIndexAt(t.word);
     }},
    {key::F1,
     [](ViewerApp& a, bool, KeyLoopText& t) {
         // showWord may replace f1Word's text through the sink; look up a copy.
         if (!a.f1Word) return;
         copyBounded(t.word, a.f1Word, sizeof t.word - 1);
         a.showWord(t.word, skipIfCurrent);
     }},
    {key::F2, [](ViewerApp& a, bool, KeyLoopText&) { a.editSource(); }},
    {key::F4, [](ViewerApp& a, bool, KeyLoopText&) { a.toggleRaw(); }},
    {key::F5, [](ViewerApp& a, bool, KeyLoopText&) { a.zoom(); }},
    {key::F9,
     [](ViewerApp& a, bool, KeyLoopText& t) {
         if (clipboardWord(t.word, static_cast<int>(sizeof t.word)))
             a.showWord(t.word, skipIfCurrent);
     }},
    {key::F10, [](ViewerApp& a, bool, KeyLoopText&) { a.showHistoryOnce(); }},
    {key::ShiftF1,
     [](ViewerApp& a, bool, KeyLoopText& t) {
         // typed still holds its text here; show empties it after the handler returns.
         if (!(a.libraries->flags & LibrarySet::indexShown)) a.showIndexAt(t.typed);
     }},
    {key::CtrlF5, [](ViewerApp& a, bool, KeyLoopText&) { a.moveAndResize(); }},
    {key::Mouse, [](ViewerApp& a, bool, KeyLoopText& t) { a.mouseEvent(mouseReport(), t.word); }},
    {key::AltF5, [](ViewerApp& a, bool, KeyLoopText&) { a.uncoverUntilKey(); }},
    {key::F7, [](ViewerApp& a, bool, KeyLoopText&) { a.searchDescriptions(); }},
    {key::AltF7, [](ViewerApp& a, bool, KeyLoopText&) { a.nextMatch(+1); }},
    {key::CtrlF7, [](ViewerApp& a, bool, KeyLoopText&) { a.nextMatch(-1); }},
};

// True means that the key extended the typed text. A key in the table gives false whatever its
// handler did, and show then empties the text. The table is searched first, so a bound key is not
// taken as typing.
bool ViewerApp::dispatchKey(KeyCode k, bool shift, KeyLoopText& text) {
    for (const Keys::Binding& b : Keys::table) {
        if (b.key != k) continue;
        b.act(*this, shift, text);
        return false;
    }
    return typeKey(k, text);
}

// A character extends the typed text, up to 64 of them, and searches the marks for it.
bool ViewerApp::typeKey(KeyCode k, KeyLoopText& text) {
    if ((k & 0xFF) < 0x20) return false;
    const std::size_t n = std::strlen(text.typed);
    // One place stays for the NUL. With 64 characters held, the next one gives false, and show
    // starts over with an empty text.
    if (n >= typedSize - 1) return false;
    text.typed[n] = static_cast<char>(k & 0xFF);
    text.typed[n + 1] = 0;
    pane->searchMark(text.typed);
    pane->showPrompt(text.typed);
    return true;
}

void ViewerApp::drawForFirstKey() {
    setCursorShape(underlineCursor);
    followSearchHighlight();
    pane->redrawAll(0);
    pane->showPosition();
}

// Runs until Esc and then returns 1. Each round waits in nextKey, reads the Shift state for that
// key and passes both on.
int ViewerApp::show() {
    setMouseReporting(mouse);
    drawForFirstKey();
    KeyLoopText text;
    for (;;) {
        const KeyCode k = nextKey();
        const bool shift = (shiftState() & shiftEither) != 0;
        if (k == key::Esc) return 1;
        // Any key but one that extends it empties the typed text.
        if (!dispatchKey(k, shift, text)) text.typed[0] = 0;
    }
}
