// Fuzz target: arbitrary bytes as a library file, through open, repair, load, lookup, update and close.
#include <fcntl.h>
#include <sys/file.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/collection.h"
#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "fuzz/fuzz_support.h"
#include "platform/dosfs.h"

namespace {

// A fixed directory, so that inputs can name its sources: C:\TMP\VXFUZZLIB\A.SRC and B.SRC.
struct Place {
    Place() {
        root = "/tmp/vxfuzzlib";
        // Inputs name sources in this fixed directory, so two runs at once would write each
        // other's library: the second waits for the first to end.
        const int lock = ::open("/tmp/vxfuzzlib.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock >= 0) ::flock(lock, LOCK_EX);
        std::filesystem::create_directories(root);
        std::ofstream(root / "a.src", std::ios::binary)
            << "<!-- ~alpha~ ~beta~\r\ntext\r\n<!-- #alpha#\r\n; <!-- ~gamma~\n<!-- #gamma#\n";
        std::ofstream(root / "b.src", std::ios::binary) << "<!-- ~delta~\n<!-- #delta#\n";
        library = dosFormOf((root / "lib.qz").string());
        source = dosFormOf((root / "a.src").string());
        currentSink = &sink;
    }
    std::filesystem::path root;
    std::string library, source;
    fuzzsupport::CheckingSink sink;
};

Place& place() {
    static Place p;
    return p;
}

// One run of a program over the file: returns the status open gave.
ErrorCode run(Place& p, bool update) {
    LibrarySet set;
    Library* library = set.openLibrary(p.library.c_str(), nullptr);
    if (!library) return ErrNotFound;
    ErrorCode opened = library->status;
    library->status = 0;
    set.loadAll();
    library->status = 0;
    if (set.keywords.count() > 0) {
        auto* first = static_cast<KeywordEntry*>(set.keywords.itemAt(1));
        std::string word = first->text;
        if (set.goToKeyword(word.c_str())) set.showCurrent(p.sink, false);
        library->status = 0;
    }
    if (set.goToKeyword("alpha")) set.showCurrent(p.sink, true);
    library->status = 0;
    set.showIndex(p.sink);
    if (update) {
        SourceEntry record;
        for (std::uint16_t k = 0; k < library->header.sourceCount && k < 8; ++k) library->sourceAt(k, record);
        library->status = 0;
        library->updateSource(p.source.c_str());
        library->status = 0;
    }
    return opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Place& p = place();
    std::string input(reinterpret_cast<const char*>(data), size);
    fuzzsupport::writeInput((p.root / "lib.qz").string(), data, size);
    ErrorCode opened = run(p, true);
    // A file whose header is not that of a library is never written.
    if ((opened == ErrBadParameter || opened == ErrBadFormat) && fuzzsupport::contents(p.root / "lib.qz") != input) std::abort();
    // What the first run left must load again in a second one.
    run(p, false);
    return 0;
}
