// Arbitrary bytes as a project file: opened, loaded, saved again and closed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/libraryset.h"
#include "fuzz/viewer_fuzz.h"
#include "viewer/app.h"
#include "viewer/project.h"

// Takes one input through opening, both load paths and both save paths of a single project object,
// with a set and a viewer built for that input alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = viewerfuzz::scratch("f.vxp");
    viewerfuzz::prepare(name, data, size);
    fuzzsupport::QuietSink sink;
    auto* set = new LibrarySet(sink);
    auto* app = new ViewerApp(set);
    if (ProjectFile* project = openProject(sink, name.c_str())) {
        // Zeroed before each load and again before the saves, so that a status left by one stage
        // is not carried into the next.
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
