// Opening the user's editor on a file at a line.
#include "platform/host/editor.h"

#include <cstdlib>

#include "platform/terminal/terminal.h"

namespace {

// Builds a shell command line from the first usable editor name, a line number of at least 1 and
// the quoted path, then runs it through the terminal code.
std::string quoted(const std::string& word) {
    std::string q = "'";
    // A quote inside the word closes the string, adds an escaped quote and reopens it.
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string editorCommand(const char* visual, const char* editor, long line, const std::string& hostPath) {
    const char* chosen = visual && *visual ? visual : editor && *editor ? editor : "vi";
    return std::string(chosen) + " +" + std::to_string(line < 1 ? 1 : line) + " " + quoted(hostPath);
}

int runEditor(long line, const std::string& hostPath) {
    return terminalRunCommand(editorCommand(std::getenv("VISUAL"), std::getenv("EDITOR"), line, hostPath).c_str());
}
