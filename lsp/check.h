// The checks of a marked source: what would keep a description from being found or followed.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library.h"

struct Finding {
    enum Severity { error = 1, warning = 2 };
    long line;            // from 0
    long column;          // from 0, in characters of the source
    Severity severity;
    std::string message;  // CP866
};

// text: the source in CP866, lines ending in LF or CR LF. isKeyword tells whether a word is
// a keyword of the open libraries. Findings come in line order.
std::vector<Finding> checkSource(std::string_view text, const Specification& spec,
                                 const std::function<bool(const std::string&)>& isKeyword);
