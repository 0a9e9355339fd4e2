// vxview on a terminal of the benchmark's own: the time to its first screen beside less on
// the same index text, and the time each key in the index takes until its screen is shown.
// Readiness is read from the screen: less has drawn its window when its last text row and its
// prompt are there; vxview has finished a screen when its one write for it has come, which
// ends by showing the cursor.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/terminal_screen.h"
#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "platform/text/cp866.h"
#include "support/process.h"

namespace viewerprobe {

constexpr int rows = 25, columns = 80;
constexpr const char* cursorShown = "\x1b[?25h";
constexpr double deadline = 30;  // seconds: a screen that never comes is a failed run

inline std::vector<std::string> terminalEnvironment() {
    return {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "LANG=C.UTF-8", "LESSHISTFILE=-", "LESS=", "LESSOPEN=",
            "LESSCLOSE="};
}

// The index as the viewer's window shows it (marks hidden), one line each, in UTF-8: the
// text less is given.
inline void writeIndexText(const std::string& listFile, const std::string& out) {
    struct Lines : MessageSink {
        std::string text;
        int putLine(const char* line) override {
            text += cp866::toUtf8(line);
            text += '\n';
            return 1;
        }
        int putEntry(const KeywordEntry& entry) override {
            text += ' ';
            return putLine(keywordText(entry));
        }
        int show() override { return 1; }
    } lines;
    {
        LibrarySet set(lines);
        openLibraryList(listFile.c_str(), set);
        set.loadAll();
        set.showIndex(lines);
        set.flags = 0;  // nothing of the run is kept
    }
    std::ofstream(out, std::ios::binary) << lines.text;
}

inline double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A program on a fresh terminal: reads until ready(screen, everything written) holds.
struct Session {
    TerminalChild child;
    TerminalScreen screen{rows, columns};
    std::string written;
    std::chrono::steady_clock::time_point started;

    bool start(const std::vector<std::string>& argv, const std::string& directory) {
        started = std::chrono::steady_clock::now();
        return child.start(argv, rows, columns, terminalEnvironment(), directory);
    }
    // Seconds from `from` until ready holds; a negative value when it never did.
    double waitFor(const std::function<bool()>& ready, std::chrono::steady_clock::time_point from) {
        const auto limit = from + std::chrono::duration<double>(deadline);
        while (!ready()) {
            const double left = std::chrono::duration<double>(limit - std::chrono::steady_clock::now()).count();
            std::string more;
            if (left <= 0 || !child.read(more, left)) return -1;
            screen.feed(more);
            written += more;
        }
        return seconds(from);
    }
    // The time a key takes: from its bytes to the end of the screen written after them.
    double key(const std::string& bytes) {
        const std::size_t mark = written.size();
        const auto from = std::chrono::steady_clock::now();
        if (!child.write(bytes)) return -1;
        return waitFor([&] { return written.find(cursorShown, mark) != std::string::npos; }, from);
    }
};

// less has drawn its first screen: the rows - 1 first lines of the text, then its prompt.
inline double lessStart(const std::string& textFile, const std::string& lastLine, const std::string& directory) {
    Session s;
    if (!s.start({"less", textFile}, directory)) return -1;
    const double t = s.waitFor(
        [&] { return s.screen.row(rows - 2) == lastLine && !s.screen.row(rows - 1).empty(); }, s.started);
    s.child.write("q");
    s.child.finish(5);
    return t;
}

// vxview has drawn its first screen: its first write has come whole.
inline double viewerStart(const std::vector<std::string>& argv, const std::string& directory) {
    Session s;
    if (!s.start(argv, directory)) return -1;
    const double t = s.waitFor([&] { return s.written.find(cursorShown) != std::string::npos; }, s.started);
    s.child.write("\x1b");
    s.child.finish(5);
    return t;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One kind of key and its times.
struct KeyFigures {
    std::string name;
    std::vector<double> times;
    bool apart = false;  // not among "every key"
    double median() const { return viewerprobe::median(times); }
    double max() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
};

struct KeyRun {
    std::vector<KeyFigures> kinds;  // in the order first met
    bool ok = true;
    std::string failure;  // the key after which no screen came
    KeyFigures all() const {
        KeyFigures a{"every key", {}};
        for (const auto& k : kinds)
            if (!k.apart) a.times.insert(a.times.end(), k.times.begin(), k.times.end());
        return a;
    }
};

// xterm's bytes for the keys of the run.
namespace keys {
inline const std::string down = "\x1b[B", up = "\x1b[A", pgDn = "\x1b[6~", pgUp = "\x1b[5~",
                         ctrlPgDn = "\x1b[6;5~", ctrlPgUp = "\x1b[5;5~", tab = "\t", shiftTab = "\x1b[Z",
                         enter = "\r", backspace = "\x7f", shiftF1 = "\x1b[1;2P", f4 = "\x1bOS", f10 = "\x1b[21~";
// SGR mouse reports at a screen cell from 0: button 0 pressed (M) or released (m), 32 a drag,
// 64 and 65 the wheel.
inline std::string mouse(int button, int row, int column, char final = 'M') {
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column + 1) + ";" + std::to_string(row + 1) + final;
}
inline std::string click(int row, int column) { return mouse(0, row, column) + mouse(0, row, column, 'm'); }
// A press, a drag to another cell and the release there, as one burst.
inline std::string drag(int row, int column, int toRow, int toColumn) {
    return mouse(0, row, column) + mouse(32, toRow, toColumn) + mouse(0, toRow, toColumn, 'm');
}
}

// vxview started on the index: keys that each change the screen, so that each ends with a
// write of its own. words are typed as the incremental search.
inline KeyRun viewerKeys(const std::vector<std::string>& argv, const std::string& directory,
                         const std::vector<std::string>& words) {
    KeyRun run;
    Session s;
    if (!s.start(argv, directory) ||
        s.waitFor([&] { return s.written.find(cursorShown) != std::string::npos; }, s.started) < 0) {
        run.ok = false;
        run.failure = "the first screen";
        return run;
    }
    auto press = [&](const std::string& kind, const std::string& bytes, int times = 1, bool apart = false) {
        for (int i = 0; i < times && run.ok; ++i) {
            const double t = s.key(bytes);
            if (t < 0) {
                run.ok = false;
                run.failure = kind;
                return;
            }
            auto it = std::find_if(run.kinds.begin(), run.kinds.end(), [&](const KeyFigures& k) { return k.name == kind; });
            if (it == run.kinds.end()) it = run.kinds.insert(run.kinds.end(), KeyFigures{kind, {}, apart});
            it->times.push_back(t);
        }
    };
    // The first screen comes before the whole index is loaded, and a key waits for the rest
    // of the load: the key at once after it is counted apart.
    press("first key, at once after the first screen", keys::down, 1, true);
    press("Down", keys::down, 30);
    press("Up", keys::up, 20);
    press("PgDn", keys::pgDn, 30);
    press("PgUp", keys::pgUp, 20);
    for (int i = 0; i < 5; ++i) {
        press("Ctrl-PgDn", keys::ctrlPgDn);
        press("Up", keys::up);
        press("Ctrl-PgUp", keys::ctrlPgUp);
        press("Down", keys::down);
    }
    press("Tab", keys::tab, 20);
    press("Shift-Tab", keys::shiftTab, 10);
    for (const std::string& w : words) {
        for (char c : w) press("typed search", std::string(1, c));
        press("Down", keys::down);
    }
    for (int i = 0; i < 5; ++i) {
        press("PgDn", keys::pgDn, 3);
        press("Tab", keys::tab);
        press("Enter: a description", keys::enter);
        press("Shift-F1: the index again", keys::shiftF1);
        press("PgDn", keys::pgDn, 2);
        press("Tab", keys::tab);
        press("Enter: a description", keys::enter);
        press("Backspace: back to the index", keys::backspace);
    }
    // The mouse, on the index: the wheel, a click on an index line and one in the description
    // it shows, and drags of the frame's corner and title and back.
    press("mouse: wheel down", keys::mouse(65, 10, 10), 10);
    press("mouse: wheel up", keys::mouse(64, 10, 10), 10);
    for (int i = 0; i < 5; ++i) {
        press("mouse: click on an index line", keys::click(5 + i, 3));
        press("mouse: click in the text", keys::click(3 + i, 2 + i));
        press("Backspace: back to the index", keys::backspace);
    }
    for (int i = 0; i < 3; ++i) {
        press("mouse: drag of the corner", keys::drag(rows - 1, columns - 1, rows - 6, columns - 10));
        press("mouse: drag of the title", keys::drag(0, 10, 2, 14));
        press("mouse: drag of the title", keys::drag(2, 14, 0, 10));
        press("mouse: drag of the corner", keys::drag(rows - 6, columns - 10, rows - 1, columns - 1));
    }
    press("F10: the history list", keys::f10);
    press("Shift-F1: the index again", keys::shiftF1);
    for (int i = 0; i < 3; ++i) press("F4: the index raw and back", keys::f4, 2);
    s.child.write("\x1b");
    s.child.finish(5);
    return run;
}

// vxview's full-text search on the index: F7, the word typed at the prompt, then the time from
// its Enter to the first screen of the results.
inline double viewerSearch(const std::vector<std::string>& argv, const std::string& directory, const std::string& word) {
    Session s;
    if (!s.start(argv, directory) ||
        s.waitFor([&] { return s.written.find(cursorShown) != std::string::npos; }, s.started) < 0)
        return -1;
    double t = s.key("\x1b[18~");  // F7
    for (std::size_t i = 0; i < word.size() && t >= 0; ++i) t = s.key(std::string(1, word[i]));
    if (t >= 0) t = s.key(keys::enter);
    s.child.write("\x1b");
    s.child.finish(5);
    return t;
}

inline double ms(double seconds) { return seconds * 1000; }

struct ViewerFigures {
    double viewerStart = 0, lessStart = 0;  // medians, seconds; negative when it failed
    KeyRun keys;
    bool keysMeasured = false;
};

// On the libraries of a list file (its DOS name): each start the median of runs, the keys once.
inline ViewerFigures measureViewer(const std::string& vxview, const std::string& dosList, const std::string& directory,
                                   int runs, const std::vector<std::string>& words, bool withKeys = true) {
    ViewerFigures f;
    const std::string text = directory + "/index_view.txt";
    writeIndexText(dosList, text);
    std::string lastLine;
    {
        std::ifstream in(text);
        for (int i = 0; i < rows - 1 && std::getline(in, lastLine); ++i) {
        }
        lastLine.erase(lastLine.find_last_not_of(' ') + 1);
    }
    const std::vector<std::string> argv{vxview, "-!" + dosList};
    std::vector<double> viewer, less;
    for (int r = 0; r < runs; ++r) {
        less.push_back(lessStart(text, lastLine, directory));
        viewer.push_back(viewerStart(argv, directory));
    }
    auto failed = [](const std::vector<double>& v) { return std::any_of(v.begin(), v.end(), [](double t) { return t < 0; }); };
    f.lessStart = failed(less) ? -1 : median(less);
    f.viewerStart = failed(viewer) ? -1 : median(viewer);
    if (withKeys) {
        f.keys = viewerKeys(argv, directory, words);
        f.keysMeasured = true;
    }
    return f;
}

inline void printViewerFigures(const ViewerFigures& f) {
    std::printf("vxview, start to the first screen             %7.1f ms  less            %7.1f ms    %5.2f  <= 2\n",
                ms(f.viewerStart), ms(f.lessStart), f.lessStart > 0 ? f.viewerStart / f.lessStart : 0.0);
    if (!f.keysMeasured) return;
    if (!f.keys.ok) {
        std::printf("vxview keys: no screen came after %s\n", f.keys.failure.c_str());
        return;
    }
    const KeyFigures all = f.keys.all();
    std::printf("vxview, a key in the index, median / max      %5.1f / %5.1f ms, %zu keys                 <= 10 ms\n",
                ms(all.median()), ms(all.max()), all.times.size());
    for (const KeyFigures& k : f.keys.kinds)
        std::printf("    %-44s %5.1f / %5.1f ms, %zu\n", k.name.c_str(), ms(k.median()), ms(k.max()), k.times.size());
}

}  // namespace viewerprobe
