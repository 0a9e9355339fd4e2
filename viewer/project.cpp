// The viewer's sections of the project file: marks, colours, window, zoom, title and F1 word.
#include "viewer/project.h"

#include <array>
#include <cstdint>

#include "common/inputs.h"
#include "engine/project.h"
#include "tui/window.h"
#include "viewer/app.h"
#include "viewer/settings.h"

namespace {

// Section 7, the viewer's options, is written only when one differs from its default: a
// project of the defaults has the sections it always had, and a build that knows no section 7
// reads the others as ever (and leaves it out when it writes the project again).
constexpr std::uint16_t optionsSection = 7;
constexpr std::uint16_t optionsId = 10;
constexpr std::uint16_t mouseOff = 0x0001;

}  // namespace

int saveViewToProject(ViewerApp& app, ProjectFile& project) {
    const ViewerSettings& s = app.settings;
    if (project.selectSection(3, SectionMode::write)) {
        if (!addWord(project, 1, static_cast<std::uint16_t>(s.Char)) ||
            !addWord(project, 7, static_cast<std::uint16_t>(s.RefChar)) || !addWord(project, 5, s.Color) ||
            !addWord(project, 5, s.HiColor) || !addWord(project, 8, s.text.tabMask))
            return 0;
    }
    if (project.selectSection(4, SectionMode::write)) {
        const ViewRect w = app.ownRect(), z = app.zoomRect();
        unsigned char six[6];
        for (int i = 0; i < 6; ++i) six[i] = app.colors()[i];
        if (!addBytes(project, 2, six, 6) ||
            !addRect(project, 4, w.top, w.bottom, w.left, w.right) ||
            !addRect(project, 9, z.top, z.left, z.bottom, z.right))
            return 0;
    }
    if (project.selectSection(5, SectionMode::write) && !addText(project, 3, app.titleText ? app.titleText : ""))
        return 0;
    if (project.selectSection(6, SectionMode::write) && app.f1Word && !addText(project, 6, app.f1Word)) return 0;
    if (!app.mouse && project.selectSection(optionsSection, SectionMode::write) &&
        !addWord(project, optionsId, mouseOff))
        return 0;
    return 1;
}

namespace {

// A section of one text record: absent is fine, a failed read or a damaged text is not.
template <class Use>
bool loadOneText(ProjectFile& project, std::uint16_t tag, std::uint16_t id, Use use) {
    if (!project.selectSection(tag, SectionMode::read)) return project.status == 0;
    RecordRef r;
    if (!project.readRecord(r)) return false;
    if (r.id != id) return true;
    const char* text = recordText(project, r);
    if (!text) return false;
    use(text);
    return true;
}

// Section 3: the mark characters, the text colours and the tab mask; false on a failed read.
bool loadSettings(ViewerSettings& s, ProjectFile& project) {
    if (!project.selectSection(3, SectionMode::read)) return true;
    RecordRef r;
    for (int k = 0; k < 5; ++k) {
        if (!project.readRecord(r)) return false;
        bool word = r.n == 2;
        switch (k) {
        case 0:
            if (word && r.id == 1) s.Char = recordSigned(r, 0);
            s.wordDelimiters[0] = static_cast<char>(s.Char);
            break;
        case 1:
            if (word && r.id == 7) s.RefChar = recordSigned(r, 0);
            s.wordDelimiters[1] = static_cast<char>(s.RefChar);
            break;
        case 2:
            if (word && r.id == 5) s.Color = recordWord(r, 0);
            break;
        case 3:
            if (word && r.id == 5) s.HiColor = recordWord(r, 0);
            break;
        default:
            if (word && r.id == 8) s.text.tabMask = recordBytes(r)[0];
        }
    }
    return true;
}

// A rectangle of four signed words, its sides in the order they were written (the window's
// and the zoomed one's differ).
ViewRect rectOfRecord(const RecordRef& r, const std::array<std::int16_t ViewRect::*, 4>& sides) {
    ViewRect rect;
    for (int i = 0; i < 4; ++i) rect.*sides[static_cast<std::size_t>(i)] = recordSigned(r, i);
    return rect;
}

// Section 4: the window's colours, its rectangle and its zoomed one; false on a failed read.
// The rectangles are read only after the colours' record.
bool loadWindow(ViewerApp& app, ProjectFile& project) {
    if (!project.selectSection(4, SectionMode::read)) return true;
    RecordRef r;
    if (!project.readRecord(r)) return false;
    if (r.id != 2) return true;
    if (r.n == 6) {
        AreaColors& colors = app.colors();
        for (int i = 0; i < 6; ++i) colors[i] = recordBytes(r)[i];
        if (colors[1] > 3) colors[1] = 3;
        app.window()->applyColors();
    }
    // The window is shown fitted to the screen and kept as it was saved.
    if (project.readRecord(r) && r.id == 4 && r.n == 8)
        app.setInnerRect(rectOfRecord(r, {&ViewRect::top, &ViewRect::bottom, &ViewRect::left, &ViewRect::right}));
    if (project.readRecord(r) && r.id == 9 && r.n == 8)
        app.setZoomRect(rectOfRecord(r, {&ViewRect::top, &ViewRect::left, &ViewRect::bottom, &ViewRect::right}));
    return true;
}

}  // namespace

// Each record is taken at its place in the written order and used only when its id and
// its length are the ones written.
int loadViewFromProject(ViewerApp& app, ProjectFile& project) {
    if (!loadSettings(app.settings, project) || project.status) return 0;
    if (!loadWindow(app, project) || project.status) return 0;
    // Sections 5 and 6 hold one text each: the title and the F1 word.
    if (!loadOneText(project, 5, 3, [&](const char* text) { app.setTitle(text); })) return 0;
    if (!loadOneText(project, 6, 6, [&](const char* text) { app.setF1Word(text); })) return 0;
    if (project.selectSection(optionsSection, SectionMode::read)) {
        RecordRef r;
        if (!project.readRecord(r)) return 0;
        if (r.id == optionsId && r.n == 2) app.mouse = (recordWord(r, 0) & mouseOff) == 0;
    } else if (project.status) {
        return 0;
    }
    return project.status == 0 ? 1 : 0;
}
