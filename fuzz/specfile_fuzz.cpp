// Arbitrary bytes as a specification file: read over the default marking, then the marking
// read made a library's, with a source in it, and read back from the library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builder/specfile.h"
#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "fuzz/fuzz_support.h"

namespace {

// A declaration and its closing line in the marking.
std::string sourceIn(const Specification& spec) {
    const std::string mark(spec.BeginMark, beginMarkLength(spec));
    return mark + " " + spec.KeyWordON + "alpha" + spec.KeyWordON + "\r\ntext\r\n" + mark + " " + spec.KeyWordOFF +
           "alpha" + spec.KeyWordOFF + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::Workspace space("vxfuzzspec");
    static fuzzsupport::CheckingSink sink;
    space.clear();
    fuzzsupport::writeInput((space.root() / "f.spc").string(), data, size);
    Specification spec = defaultSpecification;
    if (readSpecification(sink, space.dos("f.spc").c_str(), spec) != &spec) std::abort();
    // The texts keep their NUL inside their fields.
    if (!std::memchr(spec.BeginMark, 0, sizeof spec.BeginMark) || !std::memchr(spec.RefComment, 0, sizeof spec.RefComment))
        std::abort();

    space.write("a.src", sourceIn(spec));
    unsigned char made[specificationSize];
    packSpecification(spec, made);
    bool created = false;
    {
        LibrarySet set(sink);
        if (Library* library = set.openLibrary(space.dos("lib.qz").c_str(), &spec)) {
            created = library->takeStatus() == 0;
            updateSource(*library, space.dos("a.src").c_str());
            library->status = 0;
        }
    }
    if (created) {
        LibrarySet set(sink);
        Library* library = set.openLibrary(space.dos("lib.qz").c_str(), nullptr);
        if (!library || library->status) std::abort();
        // The library keeps the marking byte for byte.
        unsigned char kept[specificationSize];
        packSpecification(library->header.spec, kept);
        if (std::memcmp(made, kept, sizeof made) != 0) std::abort();
        set.loadAll();
        if (set.goToKeyword("alpha")) set.showCurrent(sink, false);
    }
    return 0;
}
