// Fuzz target: arbitrary bytes as a library file, through open, repair, load, lookup, update and close.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "common/collection.h"
#include "common/messages.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/dosfs.h"

namespace {

// The directory the inputs name their sources in: C:\TMP\VXFUZZLIB\A.SRC and B.SRC.
constexpr std::string_view namedDirectory = "C:\\TMP\\VXFUZZLIB";

// A directory of this process's own in place of the named one. Its DOS name has the named
// one's length and name hash, so that an input with the name replaced keeps its layout and
// its links stay those of their source.
std::filesystem::path makeOwnDirectory() {
    const std::uint16_t wanted = nameHash(namedDirectory.data(), namedDirectory.size());
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (;;) {
        std::string leaf = "vxf";
        while (leaf.size() < 9) leaf += letters[pick(random)];
        const std::string path = "/tmp/" + leaf;
        const std::string dos = dosFormOf(path);
        if (dos.size() != namedDirectory.size() || nameHash(dos.data(), dos.size()) != wanted) continue;
        if (::mkdir(path.c_str(), 0700) == 0) return path;
        if (errno != EEXIST) std::abort();
    }
}

struct Place {
    Place() : root(makeOwnDirectory()), own(dosFormOf(root.string())) {
        std::ofstream(root / "a.src", std::ios::binary)
            << "<!-- ~alpha~ ~beta~\r\ntext\r\n<!-- #alpha#\r\n; <!-- ~gamma~\n<!-- #gamma#\n";
        std::ofstream(root / "b.src", std::ios::binary) << "<!-- ~delta~\n<!-- #delta#\n";
        library = dosFormOf((root / "lib.qz").string());
        source = dosFormOf((root / "a.src").string());
    }
    ~Place() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The input with every copy of the named directory's name made this one's.
    std::string ownInput(const std::uint8_t* data, std::size_t size) const {
        std::string input(reinterpret_cast<const char*>(data), size);
        for (std::size_t at = input.find(namedDirectory); at != std::string::npos;
             at = input.find(namedDirectory, at + own.size()))
            input.replace(at, own.size(), own);
        return input;
    }
    std::filesystem::path root;
    std::string own, library, source;
    fuzzsupport::CheckingSink sink;
};

Place& place() {
    static Place p;
    return p;
}

// One run of a program over the file: returns the status open gave.
ErrorCode run(Place& p, bool update) {
    LibrarySet set(p.sink);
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
        updateSource(*library, p.source.c_str());
        library->status = 0;
    }
    return opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Place& p = place();
    const std::string input = p.ownInput(data, size);
    fuzzsupport::writeInput((p.root / "lib.qz").string(), reinterpret_cast<const std::uint8_t*>(input.data()),
                            input.size());
    ErrorCode opened = run(p, true);
    // A file whose header is not that of a library is never written.
    if ((opened == ErrBadParameter || opened == ErrBadFormat) && fuzzsupport::contents(p.root / "lib.qz") != input) std::abort();
    // What the first run left must load again in a second one.
    run(p, false);
    return 0;
}
