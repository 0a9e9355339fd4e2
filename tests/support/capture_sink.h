// Message sinks that keep every reported line, for tests that check what was reported.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "common/messages.h"

namespace vxtest {

// Keeps the lines; index entries are accepted and dropped unless a test overrides putEntry.
class LineRecorder : public MessageSink {
public:
    int putLine(const char* text) override {
        lines.emplace_back(text);
        return 1;
    }
    int putEntry(const KeywordEntry&) override { return 1; }
    int show() override { return 1; }
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    std::vector<std::string> lines;
};

}  // namespace vxtest
