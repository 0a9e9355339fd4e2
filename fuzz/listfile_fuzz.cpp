// Arbitrary bytes as a list file: read as a list of names, then as a list of libraries that
// are opened and loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/collection.h"
#include "common/fmgr/filemgr.h"
#include "common/inputs.h"
#include "common/messages.h"
#include "common/paths.h"
#include "engine/libraryset.h"
#include "fuzz/fuzz_place.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/dosfs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::Place place("vxfuzzlist");
    static fuzzsupport::CheckingSink sink;
    place.reset();
    // The names stay inside the directory; relative ones are found there, PATH is empty.
    std::string input(reinterpret_cast<const char*>(data), size);
    fuzzsupport::confine(input);
    place.space().write("in.lst", input);
    const std::string list = place.space().dos("in.lst");
    const std::string directory = dosFormOf(place.space().root().string());

    PtrList names(freeItem, true);
    readListFile(sink, list.c_str(), names);
    PtrListIterator next(names);
    for (std::uint16_t i = 0; i < names.count(); ++i) {
        const char* name = static_cast<const char*>(next.next());
        // Every name taken is the full name of something that exists here ("." names the
        // directory itself).
        if (std::strncmp(name, directory.c_str(), directory.size()) != 0 || !fileExists(name))
            std::abort();
    }
    {
        LibrarySet set(sink);
        openLibraryList(list.c_str(), set);
        if (set.libraries.count() > names.count()) std::abort();
        set.loadAll();
    }
    // Files named in the list that are not libraries are never written.
    place.checkTextsUntouched();
    if (fuzzsupport::contents(place.space().root() / "in.lst") != input) std::abort();
    return 0;
}
