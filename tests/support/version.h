// The line --version must print, built from the generated version header on its own.
#pragma once
#include <string>

#include "vx_version.h"

namespace vxtest {

// "vxview 1.04 (373804e)", or "vxview 1.04" when the build had no version-control id.
inline std::string expectedVersionLine(const char* program) {
    const std::string id = VX_VCS_ID;
    return std::string(program) + " " + VX_VERSION + (id.empty() ? "" : " (" + id + ")");
}

}  // namespace vxtest
