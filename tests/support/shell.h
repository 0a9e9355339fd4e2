// Words for the shell command lines that the process and terminal tests build.
#pragma once
#include <string>

namespace vxtest {

// s in single quotes, for sh to take as one word whatever it holds.
inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace vxtest
