// What the viewer fuzzers share: a scratch directory and the headless screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/inputs.h"
#include "common/messages.h"
#include "fuzz/fuzz_support.h"
#include "platform/terminal/screen.h"
#include "tui/lineedit.h"
#include "tui/window.h"
#include "viewer/settings.h"

namespace viewerfuzz {

inline std::string& scratchDirectory() {
    static std::string directory;
    return directory;
}

// A file of the fuzzer's own scratch directory, made once per process and removed at exit
// (each input removes its files itself).
inline std::string scratch(const char* leaf) {
    std::string& directory = scratchDirectory();
    if (directory.empty()) {
        char pattern[] = "/tmp/vxviewfuzz.XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        directory = pattern;
        std::atexit([] { std::remove(scratchDirectory().c_str()); });
    }
    return directory + "/" + leaf;
}

// The headless screen, set up once.
inline void resetViewer() {
    static bool ready = false;
    if (!ready) {
        screenUseHeadless(25, 80);
        ready = true;
    }
}

// The viewer reset; the input's bytes into the file.
inline void prepare(const std::string& file, const std::uint8_t* data, std::size_t size) {
    resetViewer();
    fuzzsupport::writeInput(file, data, size);
}

}  // namespace viewerfuzz
