// The viewer's application object: the message sink that fills the help pane, and the key loop.
#pragma once
#include <cstdint>
#include <string>

#include "common/messages.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/keys.h"
#include "viewer/settings.h"

class LibrarySet;
class HelpPane;
class LineEditor;
class FramedWindow;
struct HistorySearch;

// An inner window rectangle, edges inclusive.
struct ViewRect {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;
    bool operator==(const ViewRect&) const = default;
};

class ViewerApp : public MessageSink {
public:
    explicit ViewerApp(LibrarySet* set);
    ~ViewerApp() override;

    int putLine(const char* text) override;
    // Where the locale shows Unicode, the line keeps the source's own characters to show.
    int putSourceLine(const char* text, const char* sourceForm) override;
    int putEntry(const KeywordEntry& entry) override;
    int show() override;
    // A listing becomes lines of the pane that are made only when they are drawn or searched.
    bool takesListing() const override;
    void putListing(KeywordListing& listing) override;

    // showWord's force: skipIfCurrent leaves the keyword already shown as it is.
    static constexpr int skipIfCurrent = 0;
    static constexpr int forceShow = 1;
    void showWord(const char* word, int force);
    void showIndexAt(const char* text);
    void restoreView();
    void redrawFrame();
    // The window as the key loop leaves it for the first key: the cursor's shape, the pane
    // drawn, the position shown and the cursor at its place.
    void drawForFirstKey();

    // Pieces of the key loop that its table binds to keys.
    void goBackInHistory();
    void zoom();
    void moveAndResize();
    void toggleRaw();
    void showHistoryOnce();
    void uncoverUntilKey();
    // F7: the full-text search, its pattern typed at the prompt; Alt-F7 and Ctrl-F7: the next
    // and the previous match in what is shown.
    void searchDescriptions();
    void nextMatch(int direction);
    // The search's list in the pane, and the history's search (the list, or a description
    // opened from it) highlighted.
    void showSearch(const HistorySearch& search);
    void followSearchHighlight();
    // The shown description's source opened at its declaration line in the user's editor,
    // the terminal given back meanwhile; a source the editor changed is rescanned and the
    // description shown as it is now.
    void editSource();
    // What the mouse did: the wheel scrolls three lines, a click on a reference or on a line of
    // the index or history shows that keyword, a click elsewhere in the text puts the cursor
    // there, a drag of the title line moves the window and one of its lower right corner
    // resizes it; outside the window nothing happens.
    void mouseEvent(const MouseReport& report, char* word);
    // One key of the move-and-resize mode applied to an inner rectangle: the frame never
    // leaves the screen and the inner area never gets below 15 columns or 2 lines.
    static void moveKey(ViewRect& w, KeyCode k, bool shift);

    FramedWindow* window() const;
    AreaColors& colors() const;
    // The window's inner rectangle as shown, and placing it there (redrawn by the caller);
    // the rectangle placed is the window's own from then on, shown fitted to the screen.
    ViewRect innerRect() const;
    void setInnerRect(const ViewRect& r);
    // The window's own rectangle and the zoom rectangle (F5 exchanges them): the ones the
    // user gave, which the window shows fitted into a terminal that became too small for
    // them. A terminal's size never changes them, except that one that filled the screen's
    // height or width when it was given grows with the screen. The project keeps these two.
    ViewRect ownRect() const { return own_.rect; }
    ViewRect zoomRect() const { return zoom_.rect; }
    void setZoomRect(const ViewRect& r);
    // After the terminal changed its size: the window shows its own rectangle fitted to the
    // new screen, and is drawn again.
    void followScreenSize();
    // Fits a rectangle into the screen: moved up and left (at least 1), bottom and right
    // within the screen, at least 15 columns and 2 lines; a rectangle turned inside out
    // becomes the full inner screen.
    static ViewRect fitToScreen(ViewRect r);
    static ViewRect fullInner();

    void setF1Word(const char* word);
    void setTitle(const char* text);

    // The run's marks, tab stops, delimiters and window colours: the pane, its editor and the
    // window follow them.
    ViewerSettings settings;
    char* titleText = nullptr;       // owned; shown centred in the top frame line
    std::int16_t raw = 0;
    HelpPane* pane = nullptr;        // owned
    LineEditor* editor = nullptr;    // the pane's
    LibrarySet* libraries = nullptr; // not owned
    char* f1Word = nullptr;          // owned, null when none
    // The mouse reports to the window (setup key Mouse; the project keeps it off).
    bool mouse = true;

private:
    // What the window shows while the key loop waits: redrawn after a resize accordingly.
    enum class Showing { text, moving, uncovered };
    Showing showing_ = Showing::text;
    // A rectangle as the user gave it, and whether it then filled the screen's height and
    // width: those edges follow the screen when it grows.
    struct OwnRect {
        ViewRect rect;
        bool fullHeight = false;
        bool fullWidth = false;
    };
    static OwnRect given(const ViewRect& r);
    OwnRect own_;
    OwnRect zoom_;
    // A drag of the frame under way: what it does, where it began and the rectangle then.
    struct Drag {
        enum class Kind { none, move, resize } kind = Kind::none;
        int row = 0, column = 0;
        ViewRect from;
    };
    Drag drag_;
    void dragTo(int row, int column);

    // What the key loop keeps from key to key: the typed search text, and the word a key
    // looks up (the word under the cursor, the clipboard's, the F1 word's copy).
    struct KeyLoopText;
    struct Keys;  // the key loop's table
    // The next key the pane leaves to the loop; its position is kept with the keyword first.
    KeyCode nextKey();
    // One key of the key loop's table (Esc aside); true when it extended the typed text,
    // which then stays for the next key.
    bool dispatchKey(KeyCode key, bool shift, KeyLoopText& text);
    bool typeKey(KeyCode key, KeyLoopText& text);
    // The current keyword from the start of the pane again, at its kept position.
    void reloadCurrent();
    // The frame and title drawn again, and the current keyword in the prompt.
    void redrawWindow();
    // Places the window at r without making r its own.
    void showRect(const ViewRect& r);
    // The pattern typed at the search prompt; false when Esc left it.
    bool readSearchPattern(std::string& typed);

    std::string lastSearch_;  // offered again at the next prompt
};
