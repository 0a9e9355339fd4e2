// Fuzz target: arbitrary bytes as a source file, through scanning, the description reader and the word at a position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/inputs.h"
#include "common/messages.h"
#include "engine/description.h"
#include "engine/library.h"
#include "engine/libraryset.h"
#include "engine/links.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/dosfs.h"

namespace {

struct Place {
    Place() {
        char name[] = "/tmp/vxfuzzsrcXXXXXX";
        if (!::mkdtemp(name)) std::abort();
        root = name;
        source = dosFormOf((root / "src.asm").string());
        library = dosFormOf((root / "lib.qz").string());
    }
    ~Place() {
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    std::string source, library;
    fuzzsupport::CheckingSink sink;  // the reads must go through to the end
};

Place& place() {
    static Place p;
    return p;
}

// Scans the source into a new library under spec and reads every description it links.
void scanAndRead(Place& p, const Specification& spec) {
    std::filesystem::remove(p.root / "lib.qz");
    LibrarySet set(p.sink);
    Library* library = set.openLibrary(p.library.c_str(), &spec);
    if (!library) return;
    library->status = 0;
    updateSource(*library, p.source.c_str());
    library->status = 0;
    set.sortKeywords();
    int shown = 0;
    for (std::int32_t pos = 1; pos <= set.keywords.count() && shown < 64; ++pos, ++shown) {
        auto* entry = static_cast<KeywordEntry*>(set.keywords.itemAt(pos));
        for (bool raw : {false, true}) {
            readDescription(*library, p.source.c_str(), *entry, p.sink, raw);
            library->status = 0;
        }
        if (set.goToKeyword(entry->text)) set.showCurrent(p.sink, shown % 2 != 0);
    }
    set.showIndex(p.sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Place& p = place();
    fuzzsupport::writeInput((p.root / "src.asm").string(), data, size);
    scanAndRead(p, defaultSpecification);
    // The first bytes as a marking of their own: a short mark and the two characters.
    if (size >= 4) {
        Specification spec{};
        spec.BeginMark[0] = static_cast<char>(data[0]);
        spec.BeginMark[1] = static_cast<char>(data[1] & 1 ? data[1] : 0);
        spec.KeyWordON = static_cast<char>(data[2]);
        spec.KeyWordOFF = static_cast<char>(data[3]);
        scanAndRead(p, spec);
    }
    char word[65];
    std::int32_t line = size ? data[0] % 8 : 1, column = size > 1 ? data[1] * 3 - 60 : 1;
    wordAtPosition(p.sink, p.source.c_str(), line, column, word, sizeof word);
    wordAtPosition(p.sink, p.source.c_str(), 2, 256, word, sizeof word);
    return 0;
}
