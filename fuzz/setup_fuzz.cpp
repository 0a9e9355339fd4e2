// Arbitrary bytes as a setup file: read, loaded, exported again, written and freed.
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
#include "viewer/settings.h"
#include "viewer/setup.h"

namespace {

class QuietSink : public MessageSink {
public:
    int putLine(const char*) override { return 1; }
    int putEntry(const KeywordEntry&) override { return 1; }
    int show() override { return 1; }
};

std::string scratchDirectory() {
    static std::string name;
    if (name.empty()) {
        char pattern[] = "/tmp/vxsetupfuzz.XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        name = pattern;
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

    const std::string in = scratchDirectory() + "/in.ini", out = scratchDirectory() + "/out.ini";
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    auto* set = new LibrarySet;
    auto* app = new ViewerApp(set);
    SetupSection* chain = readSetup(in.c_str());
    findSection("Setup project", chain);
    setupValue(chain, "Setup project", "Project");
    loadFromSetup(*set, chain);
    loadViewFromSetup(*app, chain);
    SetupSection* exported = addSection("Setup project", nullptr);
    addKey("Project", "C:\\FUZZ.VXP", exported);
    saveToSetup(*set, exported);
    saveViewToSetup(*app, exported);
    writeSetup(exported, out.c_str());
    freeSetup(exported);
    freeSetup(chain);
    delete set;
    delete app;
    std::remove(in.c_str());
    std::remove(out.c_str());
    return 0;
}
