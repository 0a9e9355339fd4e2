// Command-line conventions both programs share: options against names, --help and --version.
#include "common/cmdline.h"

#include <cstring>

#include "platform/files/dosfs.h"
#include "vx_version.h"

bool isOptionArgument(const char* arg) {
    if (arg[0] == '-') return true;
    // "/" alone stays the empty option, though it names the root.
    return arg[0] == '/' && (arg[1] == '\0' || !hostPathExists(arg));
}

LongOption longOption(const char* arg) {
    if (std::strcmp(arg, "--help") == 0) return LongOption::help;
    if (std::strcmp(arg, "--version") == 0) return LongOption::version;
    return LongOption::none;
}

std::string versionLine(const char* program) {
    std::string line = std::string(program) + " " VX_VERSION;
    const char* id = VX_VCS_ID;
    if (*id) line += std::string(" (") + id + ")";
    return line;
}
