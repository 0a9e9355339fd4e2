// Arbitrary words as vxbuild's command line, run in-process in a directory of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/frame.h"
#include "fuzz/fuzz_place.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::Place place("vxfuzzbuild");
    place.reset();
    std::vector<std::string> words = fuzzsupport::confinedWords(data, size);
    std::vector<char*> argv = fuzzsupport::argumentVector("vxbuild", words);
    runBuilder(static_cast<int>(argv.size() - 1), argv.data());
    place.space().checkCurrent();
    // -f leaves standard output on its file, as the program ends there.
    fuzzsupport::Workspace::discardOutput();
    return 0;
}
