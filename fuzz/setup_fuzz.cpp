// Arbitrary bytes as a setup file: read, loaded, exported again, written and freed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/libraryset.h"
#include "fuzz/viewer_fuzz.h"
#include "viewer/app.h"
#include "viewer/setup.h"

// Turns the input into a section chain, loads the set and the viewer from it, then has both fill a
// second chain that goes to another scratch file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in = viewerfuzz::scratch("in.ini"), out = viewerfuzz::scratch("out.ini");
    viewerfuzz::prepare(in, data, size);
    fuzzsupport::QuietSink sink;
    auto* set = new LibrarySet(sink);
    auto* app = new ViewerApp(set);
    SetupSection* chain = readSetup(sink, in.c_str());
    // The result is dropped: the call is here to run the lookup over a chain of arbitrary content.
    setupValue(chain, "Setup project", "Project");
    loadFromSetup(*set, chain);
    loadViewFromSetup(*app, chain);
    // A chain separate from the one read, so each is freed on its own below.
    SetupSection* exported = addSection("Setup project", nullptr);
    addKey(sink, "Project", "C:\\FUZZ.VXP", exported);
    saveToSetup(*set, exported);
    saveViewToSetup(*app, exported);
    writeSetup(sink, exported, out.c_str());
    freeSetup(exported);
    freeSetup(chain);
    delete set;
    delete app;
    std::remove(in.c_str());
    std::remove(out.c_str());
    return 0;
}
