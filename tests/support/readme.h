// The README's code blocks, for the tests that run its snippets as they are written there.
#pragma once
#include <filesystem>
#include <regex>
#include <string>

#include "support/files.h"

namespace vxtest {

// The code blocks of one language in the README that hold marker, in their order.
inline std::string readmeBlocks(const std::string& language, const std::string& marker) {
    const std::string readme = readFile(std::filesystem::path(VX_SOURCE_DIR) / "README.md");
    // A block ends at the first line that is only the fence (the Emacs snippets hold backquotes).
    const std::regex block("```" + language + "\n([\\s\\S]*?\n)```\n");
    std::string code;
    for (std::sregex_iterator it(readme.begin(), readme.end(), block), end; it != end; ++it)
        if ((*it)[1].str().find(marker) != std::string::npos) code += (*it)[1].str();
    return code;
}

}  // namespace vxtest
