// Arbitrary bytes as a project file: opened, loaded, saved again and closed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/inputs.h"
#include "common/messages.h"
#include "engine/libraryset.h"
#include "platform/screen.h"
#include "tui/lineedit.h"
#include "tui/window.h"
#include "viewer/app.h"
#include "viewer/project.h"
#include "viewer/settings.h"

namespace {

class QuietSink : public MessageSink {
public:
    int putLine(const char*) override { return 1; }
    int putEntry(const KeywordEntry&) override { return 1; }
    int show() override { return 1; }
};

std::string scratchFile() {
    static std::string name;
    if (name.empty()) {
        char pattern[] = "/tmp/vxprojfuzz.XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        name = std::string(pattern) + "/f.vxp";
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietSink sink;
    static bool ready = false;
    if (!ready) {
        screenUseHeadless(25, 80);
        ready = true;
    }
    currentSink = &sink;
    resetMarkSettings();
    defaultAreaColors = AreaColors{};
    wordDelimiters[0] = wordDelimiters[1] = ' ';
    setDelimiters(wordDelimiters);

    const std::string name = scratchFile();
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    auto* set = new LibrarySet;
    auto* app = new ViewerApp(set);
    if (ProjectFile* project = openProject(name.c_str())) {
        project->status = 0;
        loadViewFromProject(*app, *project);
        project->status = 0;
        loadFromProject(*set, *project);
        project->status = 0;
        project->clearSections(0);
        saveToProject(*set, *project);
        saveViewToProject(*app, *project);
        delete project;
    }
    delete set;
    delete app;
    std::remove(name.c_str());
    return 0;
}
