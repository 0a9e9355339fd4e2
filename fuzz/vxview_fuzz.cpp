// Arbitrary words as vxview's command line, run in-process in a directory of its own on the
// headless screen, where the key loop reads Esc as soon as no key is scripted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_place.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/viewer_fuzz.h"
#include "platform/terminal/keyboard.h"
#include "viewer/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::Place place("vxfuzzview");
    place.reset();
    viewerfuzz::resetViewer();
    keyboardClear();
    std::vector<std::string> words = fuzzsupport::confinedWords(data, size);
    std::vector<char*> argv = fuzzsupport::argumentVector("vxview", words);
    runViewer(static_cast<int>(argv.size() - 1), argv.data());
    // A project's directory is current only while the viewer runs, and the viewer never
    // moves standard output.
    place.space().checkCurrent();
    if (!fuzzsupport::Workspace::outputDiscarded()) std::abort();
    return 0;
}
